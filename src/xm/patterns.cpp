// The pattern unpacker: reads every pattern, decodes the XM cell packing and
// stores each cell as a 5-byte RowCell in the PatternStore.
#include "model/effect_numbers.h"
#include "xm/module_parts.h"

#include <algorithm>
#include <vector>

namespace kovax::xm {

namespace {

constexpr std::uint8_t kPackedFlag = 0x80; // bit 7 of a cell's first byte: packed form
constexpr std::size_t kCellFields = 5;

// What each tracker channel of the module becomes.
struct ChannelRoles {
    std::vector<std::int16_t> converterChannel; // by tracker channel, or ChannelChoice::kNone
    bool leavesChannelsOut = false;             // some tracker channel has no converter channel
};

ChannelRoles RolesOf(const ChannelChoice& channels, std::uint16_t trackerChannels) {
    ChannelRoles roles;
    roles.converterChannel.assign(trackerChannels, ChannelChoice::kNone);
    for (std::size_t c = 0; c < kConvertedChannels; ++c) {
        const std::int32_t tracker = channels.trackerChannel[c];
        if (tracker >= 0 && tracker < trackerChannels) {
            roles.converterChannel[static_cast<std::size_t>(tracker)] =
                static_cast<std::int16_t>(c);
        }
    }
    roles.leavesChannelsOut =
        std::find(roles.converterChannel.begin(), roles.converterChannel.end(),
                  ChannelChoice::kNone) != roles.converterChannel.end();
    return roles;
}

// A cell of a channel left out matters for its note and its timing effects:
// speed and break act from every channel; jumps, pattern loops and delays
// are told in the report.
bool MattersLeftOut(const RowCell& cell) {
    const std::uint8_t sub = cell.param >> 4;
    return cell.note != 0 || cell.effect == effect::kPatternBreak ||
           cell.effect == effect::kSetSpeed || cell.effect == effect::kPositionJump ||
           (cell.effect == effect::kExtended &&
            (sub == effect::kPatternLoop || sub == effect::kPatternDelay));
}

// Decodes the cells of one row while the pattern's data last: each converter
// channel's cell into the store, and what matters of the others into
// `leftOut`. Gives the tracker channels decoded; the data end before the
// others, whose cells are empty, so a row costs no more than the bytes it has,
// however many channels the module states.
std::uint32_t DecodeRow(CellCursor& cells, const ChannelRoles& roles, std::uint16_t channelCount,
                        storage::PatternStore& store, std::uint32_t pattern, std::uint32_t row,
                        std::vector<LeftOutCell>* leftOut) {
    std::uint32_t channel = 0;
    for (; channel < channelCount && !cells.AtEnd(); ++channel) {
        const RowCell cell = DecodeCell(cells);
        const std::int16_t converter = roles.converterChannel[channel];
        if (converter != ChannelChoice::kNone) {
            StoreCell(store, pattern, row, static_cast<std::uint32_t>(converter), cell);
        } else if (MattersLeftOut(cell)) {
            leftOut->push_back(LeftOutCell{static_cast<std::uint16_t>(channel), cell.note,
                                           cell.effect, cell.param});
        }
    }
    return channel;
}

// The empty cells of the converter channels whose tracker channels lie at or
// beyond `decoded`, the channels of a row that the data did not reach.
void StoreEmptyCells(const ChannelChoice& channels, std::uint32_t decoded,
                     std::uint16_t channelCount, storage::PatternStore& store,
                     std::uint32_t pattern, std::uint32_t row) {
    for (std::size_t c = 0; c < kConvertedChannels; ++c) {
        const std::int32_t tracker = channels.trackerChannel[c];
        if (tracker >= 0 && tracker < channelCount &&
            static_cast<std::uint32_t>(tracker) >= decoded) {
            StoreCell(store, pattern, row, static_cast<std::uint32_t>(c), RowCell{});
        }
    }
}

} // namespace

RowCell DecodeCell(CellCursor& cursor) {
    std::uint8_t fields[kCellFields] = {};
    if (cursor.at < cursor.data.size()) {
        const std::uint8_t first = cursor.Take();
        if (first & kPackedFlag) {
            // One byte follows for each of bits 0 to 4; bits 5 and 6 mean nothing.
            for (std::size_t bit = 0; bit < kCellFields; ++bit) {
                if (first & (1u << bit)) {
                    fields[bit] = cursor.Take();
                }
            }
        } else {
            fields[0] = first;
            for (std::size_t f = 1; f < kCellFields; ++f) {
                fields[f] = cursor.Take();
            }
        }
    }
    return RowCell{fields[0], fields[1], fields[2], fields[3], fields[4]};
}

PatternHeader ReadPatternHeader(platform::ByteCursor& module) {
    PatternHeader header;
    header.headerLength = module.Le32();
    header.packingType = module.U8();
    header.rowCount = module.Le16();
    header.packedSize = module.Le16();
    return header;
}

bool UnpackPatterns(platform::ByteCursor& module, const SongInfo& song,
                    const ChannelChoice& channels, storage::PatternStore& store, Module& into) {
    if (song.patternCount > kMaxPatterns) {
        return false;
    }
    const ChannelRoles roles = RolesOf(channels, song.channelCount);
    if (roles.leavesChannelsOut) {
        into.leftOut.assign(song.patternCount, {});
    }
    const std::uint32_t packedLimit = std::max(
        kPackedBufferBytes, std::uint32_t{kMaxRows} * song.channelCount * kMaxPackedCellBytes);
    module.SeekTo(FirstPatternOffset(song));
    for (std::uint32_t p = 0; p < song.patternCount; ++p) {
        const std::uint64_t start = module.Offset();
        const PatternHeader header = ReadPatternHeader(module);
        if (header.rowCount > kMaxRows || header.packedSize > packedLimit) {
            return false;
        }
        // The packed data follow the header as long as it says it is.
        module.SeekTo(start + std::max(header.headerLength, kMinPatternHeaderBytes));
        CellCursor cells{module.Bytes(header.packedSize)};
        into.patterns[p] = header;
        if (roles.leavesChannelsOut) {
            into.leftOut[p].resize(header.rowCount);
        }
        for (std::uint32_t row = 0; row < header.rowCount; ++row) {
            const std::uint32_t decoded =
                DecodeRow(cells, roles, song.channelCount, store, p, row,
                          roles.leavesChannelsOut ? &into.leftOut[p][row] : nullptr);
            StoreEmptyCells(channels, decoded, song.channelCount, store, p, row);
        }
    }
    return true;
}

} // namespace kovax::xm
