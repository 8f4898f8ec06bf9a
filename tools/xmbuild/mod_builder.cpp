/*
 * Turns a module description into the bytes of a ProTracker-style MOD file. BuildMod checks the
 * counts, converts the samples, then writes title, sample headers, order table, channel tag,
 * patterns and sample data in that order. The file has no offsets: a reader finds each part from
 * the fixed header size, the channel count and the sample lengths, so the order and size of the
 * parts must hold exactly. Notes become periods through ModPeriod on their way into the 4-byte
 * cells. ModNote and EmptyModPattern help callers prepare the cells.
 */
#include "xmbuild/mod_builder.h"

#include "xmbuild/bytes_out.h"

#include <array>
#include <stdexcept>

namespace kovax::xmbuild {

namespace {

using detail::Bytes;
using detail::Put8;
using detail::PutBe16;
using detail::PutText;

// The module header: offsets from the start of the file, sizes in bytes.
constexpr std::size_t kTitleSize = 20;          // offset 0
constexpr std::size_t kSampleNameSize = 22;     // each sample header begins with it
constexpr std::size_t kOrderTableEntries = 128; // offset 952
constexpr std::size_t kTagSize = 4;             // offset 1080
constexpr std::size_t kSampleHeaderSize = 30;   // name, length, finetune, volume, loop
constexpr std::size_t kPatternsBegin = 1084;
static_assert(kTitleSize + kModSampleSlots * kSampleHeaderSize + 2 + kOrderTableEntries +
                  kTagSize ==
              kPatternsBegin);

// Cell bits: byte 0 holds the sample number's high nibble and the period's top
// 4 bits, byte 1 the period's low 8, byte 2 the sample's low nibble and the effect.
constexpr std::uint16_t kPeriodMask = 0x0FFF;
constexpr std::uint8_t kNibble = 0x0F;

constexpr std::size_t kTableNotes = 36; // C-1 to B-3
constexpr int kFirstOctave = 1;

// ProTracker's periods at finetune 0, C-1 to B-3: the periods the patterns store
// (finetune is applied when the note plays).
constexpr std::array<std::uint16_t, kTableNotes> kPeriods = {
    856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453, // C-1 .. B-1
    428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226, // C-2 .. B-2
    214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113, // C-3 .. B-3
};

// Gives exactly 4 characters in each accepted case: 8 channels are "8CHN", 12 are "12CH". Four
// channels are tested first because they would otherwise become "4CHN".
std::string DefaultTag(std::uint16_t channels) {
    if (channels == 4) {
        return "M.K.";
    }
    if (channels >= 1 && channels <= 9) {
        return std::to_string(channels) + "CHN";
    }
    if (channels >= 10 && channels <= 99) {
        return std::to_string(channels) + "CH";
    }
    throw std::invalid_argument("no channel tag for " + std::to_string(channels) +
                                " channels; give the tag");
}

// An explicit period wins over the note, which is then not looked at. Without one, note 0 gives
// period 0, an empty note.
std::uint16_t CellPeriod(const ModCell& cell) {
    if (cell.period) {
        if (*cell.period > kPeriodMask) {
            throw std::invalid_argument("a period of " + std::to_string(*cell.period) +
                                        " does not fit in 12 bits");
        }
        return *cell.period;
    }
    // Checked here so that a bad cell is reported as std::invalid_argument, like the others, and
    // not as the out_of_range of ModPeriod.
    if (cell.note > kTableNotes) {
        throw std::invalid_argument("note " + std::to_string(cell.note) +
                                    " has no ProTracker period; give the period");
    }
    return cell.note == 0 ? 0 : ModPeriod(cell.note);
}

void PutCell(Bytes& out, const ModCell& cell) {
    // A larger effect would spill into the sample's low nibble in byte 2.
    if (cell.effect > kNibble) {
        throw std::invalid_argument("effect " + std::to_string(cell.effect) +
                                    " does not fit in 4 bits");
    }
    const std::uint16_t period = CellPeriod(cell);
    // Sample 18 (hex 12) with period 428 (hex 1AC), effect C and parameter 40 is stored as 11 AC
    // 2C 40. CellPeriod keeps the period within 12 bits, so its high part fits the low nibble
    // here.
    Put8(out, static_cast<std::uint8_t>((cell.sample & 0xF0) | (period >> 8)));
    Put8(out, static_cast<std::uint8_t>(period & 0xFF));
    Put8(out, static_cast<std::uint8_t>((cell.sample & kNibble) << 4 | cell.effect));
    Put8(out, cell.param);
}

void PutPattern(Bytes& out, const ModPattern& pattern, std::size_t index, std::uint16_t channels) {
    const std::size_t wanted = std::size_t{kModRows} * channels;
    // The channel count is stated once for the whole file, so a pattern of another width would
    // shift everything after it.
    if (pattern.channels != channels || pattern.cells.size() != wanted) {
        throw std::invalid_argument(
            "pattern " + std::to_string(index) + " holds " + std::to_string(pattern.cells.size()) +
            " cells of " + std::to_string(pattern.channels) + " per row; 64 rows of the module's " +
            std::to_string(channels) + " channels need " + std::to_string(wanted));
    }
    for (const ModCell& cell : pattern.cells) {
        PutCell(out, cell);
    }
}

// The stored sample bytes: the values, and a zero byte more for an odd count
// (lengths count 16-bit words).
Bytes SampleBytes(const ModSample& sample) {
    Bytes data;
    for (std::int8_t value : sample.pcm) {
        data.push_back(static_cast<std::uint8_t>(value));
    }
    // Five values become 6 bytes, which the header then states as 3 words.
    if (data.size() % 2 != 0) {
        data.push_back(0);
    }
    return data;
}

// `dataSize` is in bytes with the padding included, so it is even and halves exactly.
void PutSampleHeader(Bytes& out, const ModSample& sample, std::size_t dataSize) {
    // A signed nibble holds -8 to 7; -1, for example, is stored as 15.
    if (sample.finetune < -8 || sample.finetune > 7) {
        throw std::invalid_argument("finetune " + std::to_string(sample.finetune) +
                                    " does not fit in 4 bits");
    }
    // The length field has 16 bits, so 131070 bytes is the most it can state. A length given
    // explicitly lifts the check, as the computed one is then not used.
    if (dataSize / 2 > 0xFFFF && !sample.lengthField) {
        throw std::invalid_argument("sample data longer than 65535 words");
    }
    PutText(out, sample.name, kSampleNameSize, "sample name");
    PutBe16(out, sample.lengthField.value_or(static_cast<std::uint16_t>(dataSize / 2)));
    // The signed finetune as a two's-complement nibble.
    Put8(out, static_cast<std::uint8_t>(sample.finetune) & kNibble);
    Put8(out, sample.volume);
    PutBe16(out, sample.loopStart);
    PutBe16(out, sample.loopLength);
}

std::size_t CellIndex(const ModPattern& pattern, std::size_t row, std::size_t channel) {
    return detail::CellIndex(kModRows, pattern.channels, pattern.cells.size(), row, channel);
}

} // namespace

ModCell& ModPattern::At(std::size_t row, std::size_t channel) {
    return cells[CellIndex(*this, row, channel)];
}

const ModCell& ModPattern::At(std::size_t row, std::size_t channel) const {
    return cells[CellIndex(*this, row, channel)];
}

// Throws std::invalid_argument for input that does not fit the fixed tables; the layout may then
// be only partly filled.
std::vector<std::uint8_t> BuildMod(const ModModule& module, ModLayout* layout) {
    ModLayout local;
    ModLayout& where = layout != nullptr ? *layout : local;
    where = ModLayout{};
    if (module.samples.size() > kModSampleSlots) {
        throw std::invalid_argument("a module holds at most 31 samples");
    }
    if (module.orders.size() > kOrderTableEntries) {
        throw std::invalid_argument("an order table holds at most 128 entries");
    }
    const std::string tag = module.tag.value_or(DefaultTag(module.channels));
    // Any other length would move the patterns away from kPatternsBegin.
    if (tag.size() != kTagSize) {
        throw std::invalid_argument("the channel tag \"" + tag + "\" is not 4 bytes");
    }

    // Done before the headers are written, as they need the padded sizes.
    std::vector<Bytes> data;
    for (const ModSample& sample : module.samples) {
        data.push_back(SampleBytes(sample));
    }

    Bytes out;
    PutText(out, module.title, kTitleSize, "title");
    ModSample emptySlot; // an unused slot: no name, no data, volume 0, no loop
    emptySlot.volume = 0;
    // All slots are written, used or not, because the order table must begin at offset 952.
    for (std::size_t i = 0; i < kModSampleSlots; ++i) {
        const bool given = i < module.samples.size();
        PutSampleHeader(out, given ? module.samples[i] : emptySlot, given ? data[i].size() : 0);
    }
    // By default the number of orders, at most 128 after the check above, so it fits the byte.
    Put8(out, module.songLength.value_or(static_cast<std::uint8_t>(module.orders.size())));
    Put8(out, module.restart);
    out.insert(out.end(), module.orders.begin(), module.orders.end());
    out.resize(out.size() + (kOrderTableEntries - module.orders.size()), 0);
    out.insert(out.end(), tag.begin(), tag.end());

    for (std::size_t i = 0; i < module.patterns.size(); ++i) {
        where.pattern.push_back(out.size());
        PutPattern(out, module.patterns[i], i, module.channels);
    }
    // Data follow in slot order without gaps. Each slot gets a layout entry; an unused one gets
    // the end of the data before it.
    for (std::size_t i = 0; i < kModSampleSlots; ++i) {
        where.sampleData.push_back(out.size());
        if (i < data.size()) {
            detail::Append(out, data[i]);
        }
    }
    where.totalSize = out.size();
    return out;
}

ModPattern EmptyModPattern(std::uint16_t channels) {
    ModPattern pattern;
    pattern.channels = channels;
    pattern.cells.assign(std::size_t{kModRows} * channels, ModCell{});
    return pattern;
}

std::uint8_t ModNote(std::string_view name) {
    constexpr int kTopOctave = 3;
    const std::optional<int> semitone = detail::NoteSemitone(name, kTopOctave);
    // Octave 0 parses as a note but has no entry in the period table, so it is refused as well.
    if (!semitone || *semitone < kFirstOctave * 12) {
        detail::NotANote(name);
    }
    // Shifted so that 0 stays free for "no note": C-1 is 12 - 12 + 1 = 1 and B-3 is 47 - 12 + 1 =
    // 36.
    return static_cast<std::uint8_t>(*semitone - kFirstOctave * 12 + 1);
}

std::uint16_t ModPeriod(std::uint8_t note) {
    if (note < 1 || note > kTableNotes) {
        throw std::out_of_range("no ProTracker period for note " + std::to_string(note));
    }
    // Notes count from 1 and the table from 0: note 13, C-2, reads entry 12, which is 428.
    return kPeriods[note - 1];
}

} // namespace kovax::xmbuild
