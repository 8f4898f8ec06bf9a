/*
 * Reads the text of a song line by line into an XmModule. ParseSong strips the comment, splits the
 * line into tokens and passes it to ReadRow if it begins with a digit, else to ReadStatement; both
 * write to the module in one shared SongReader. Order matters: the channel count and the
 * instruments come before the first pattern, and a row belongs to the pattern begun last.
 * CheckWhole runs at the end, when the order table can be compared with the patterns. Mistakes go
 * through Fail, which throws a SongError and so ends the reading at the first one.
 */
#include "xmcompose/song_text.h"

#include "xmcompose/drum_synth.h"
#include "xmcompose/song_cells.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <optional>
#include <vector>

namespace kovax::xmcompose {

namespace {

// Limits of the song header, as the statements accept them.
constexpr std::uint32_t kMaxChannels = 32;
constexpr std::uint32_t kMaxTempo = 31; // ticks per row; 32 and more would be a BPM
constexpr std::uint32_t kMinBpm = 32;
constexpr std::uint32_t kMaxBpm = 255;
constexpr std::uint32_t kMaxOrders = 256;
// Pattern numbers run 0..255, so that each fits in the 8 bits of an order entry.
constexpr std::uint32_t kMaxPatterns = 256;
constexpr std::uint32_t kMaxRows = 256;
constexpr std::uint32_t kMaxInstruments = 128;
constexpr std::uint32_t kMaxVolume = 64;

// The flag is needed because the quotes themselves are dropped from the text: Number refuses a
// quoted 12, and QuotedText refuses a name without quotes.
struct Token {
    std::string text;    // the word, or what stood between the quotes
    bool quoted = false; // it was written in double quotes
};

// What the reader has gathered so far.
struct SongReader {
    xmbuild::XmModule module; // the song as read up to the current line
    int line = 0;             // number of the line being read, 1 is the first
    int lastRow = -1;         // last row given in the current pattern, -1 before its first row
    int orderLine = 0;        // line of the first order statement, 0 while there is none
    int restartLine = 0;      // line of the restart statement, 0 while there is none
};

// The error carries whatever `reader.line` holds, so a check that concerns an earlier line must
// set that field first, as CheckWhole does.
[[noreturn]] void Fail(const SongReader& reader, const std::string& message) {
    throw SongError(reader.line, message);
}

// The line without its comment. A '#' outside double quotes starts one when it begins
// the line or follows a blank; inside a word it is the sharp of a note (C#4).
std::string_view WithoutComment(std::string_view line) {
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const bool afterBlank = i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t';
        if (line[i] == '"') {
            quoted = !quoted;
        } else if (line[i] == '#' && !quoted && afterBlank) {
            return line.substr(0, i);
        }
    }
    // After an unclosed quote a later '#' stays in the line, and Tokens then reports the missing
    // quote.
    return line;
}

// Splits a line at blanks and at '\r', so lines ending in "\r\n" read the same as those ending in
// '\n'. A quote also ends a word: ab"c d" gives the tokens ab and c d. There is no escape for a
// quote inside a quoted text, and "" gives a token with empty text.
std::vector<Token> Tokens(const SongReader& reader, std::string_view line) {
    std::vector<Token> tokens;
    std::size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') {
            ++i;
        } else if (line[i] == '"') {
            const std::size_t end = line.find('"', i + 1);
            if (end == std::string_view::npos) {
                Fail(reader, "a quoted text has no closing quote");
            }
            tokens.push_back({std::string(line.substr(i + 1, end - i - 1)), true});
            i = end + 1;
        } else {
            std::size_t end = i;
            while (end < line.size() && line[end] != ' ' && line[end] != '\t' &&
                   line[end] != '\r' && line[end] != '"') {
                ++end;
            }
            tokens.push_back({std::string(line.substr(i, end - i)), false});
            i = end;
        }
    }
    return tokens;
}

// A decimal number within `low`..`high`. from_chars takes no sign for an unsigned value and stops
// at the first character that is no digit, so "-1", "12x" and a number too large for 32 bits all
// fail the first test, while "012" reads as 12. Callers narrow the result to 8 or 16 bits and rely
// on `high` for that, so a raised limit must still fit the field it goes to.
std::uint32_t Number(const SongReader& reader, const Token& token, std::uint32_t low,
                     std::uint32_t high, const char* what) {
    std::uint32_t value = 0;
    const char* end = token.text.data() + token.text.size();
    const auto [stop, error] = std::from_chars(token.text.data(), end, value);
    if (token.quoted || token.text.empty() || error != std::errc() || stop != end) {
        Fail(reader, std::string(what) + " must be a number, not \"" + token.text + "\"");
    }
    if (value < low || value > high) {
        Fail(reader, std::string(what) + " " + token.text + " is outside " + std::to_string(low) +
                         ".." + std::to_string(high));
    }
    return value;
}

// `count` includes the statement's own word: a title with its text makes 2.
void RequireCount(const SongReader& reader, const std::vector<Token>& tokens, std::size_t count,
                  const char* usage) {
    if (tokens.size() != count) {
        Fail(reader, std::string("expected ") + usage);
    }
}

// `width` counts bytes, so a character encoded in two bytes uses up two. A text of exactly `width`
// bytes is accepted, and so is an empty one.
std::string QuotedText(const SongReader& reader, const Token& token, std::size_t width,
                       const char* what) {
    if (!token.quoted) {
        Fail(reader, std::string(what) + " must be written in double quotes");
    }
    if (token.text.size() > width) {
        Fail(reader,
             std::string(what) + " is longer than " + std::to_string(width) + " characters");
    }
    return token.text;
}

// The key-value pairs after a sample kind; every key in `keys` must be given once.
std::map<std::string, std::uint32_t> Parameters(const SongReader& reader,
                                                const std::vector<Token>& tokens, std::size_t first,
                                                const std::vector<std::string>& keys) {
    std::map<std::string, std::uint32_t> values;
    for (std::size_t i = first; i < tokens.size(); i += 2) {
        const std::string& key = tokens[i].text;
        if (std::find(keys.begin(), keys.end(), key) == keys.end()) {
            Fail(reader, "unknown sample parameter \"" + key + "\"");
        }
        // Must come before the value is read, since tokens[i + 1] does not exist for a key that
        // ends the line.
        if (i + 1 == tokens.size()) {
            Fail(reader, "sample parameter \"" + key + "\" has no value");
        }
        // The whole 32-bit range is let through here, as the limits of each parameter are tested
        // by the function that makes the sample. emplace leaves an existing key alone and reports
        // it, which is how a repeated key is found.
        if (!values.emplace(key, Number(reader, tokens[i + 1], 0, 0xFFFFFFFF, key.c_str()))
                 .second) {
            Fail(reader, "sample parameter \"" + key + "\" is given twice");
        }
    }
    for (const std::string& key : keys) {
        if (values.count(key) == 0) {
            Fail(reader, "sample parameter \"" + key + "\" is missing");
        }
    }
    return values;
}

// The sample values of kind `kind` with the parameters from `tokens[first]` on.
xmbuild::XmSample SynthesisedSample(const SongReader& reader, const std::string& kind,
                                    const std::vector<Token>& tokens, std::size_t first) {
    xmbuild::XmSample sample;
    try {
        if (kind == "square") {
            // Parameters has made sure that each listed key is present, so the lookups with []
            // below cannot quietly add a 0. A key used here must therefore also stand in the list.
            auto p = Parameters(reader, tokens, first, {"length", "level"});
            sample.pcm8 = SquareWave({.length = p["length"], .level = p["level"]});
            // One period, looped: the instrument plays a steady tone in a tracker.
            sample.type = xmbuild::kXmForwardLoop;
            sample.loopLength = p["length"];
        } else if (kind == "sweep") {
            auto p = Parameters(reader, tokens, first,
                                {"length", "level", "from", "to", "glide", "decay"});
            sample.pcm8 = SineSweep({.length = p["length"],
                                     .level = p["level"],
                                     .fromHz = p["from"],
                                     .toHz = p["to"],
                                     .glide = p["glide"],
                                     .decay = p["decay"]});
        } else if (kind == "noise") {
            auto p = Parameters(reader, tokens, first, {"length", "level", "seed", "decay"});
            sample.pcm8 = DecayingNoise({.length = p["length"],
                                         .level = p["level"],
                                         .seed = p["seed"],
                                         .decay = p["decay"]});
        } else {
            Fail(reader, "unknown sample kind \"" + kind + "\" (square, sweep or noise)");
        }
    } catch (const std::invalid_argument& e) {
        // The sample functions know the parameter and its value but not the line. A level of 200
        // arrives as "level 200 is out of range" and leaves as "sample level 200 is out of range"
        // with the line number.
        Fail(reader, std::string("sample ") + e.what());
    }
    return sample;
}

// instrument <number> "<name>" [volume <0..64>] [<kind> <key> <value> ...]
void ReadInstrument(SongReader& reader, const std::vector<Token>& tokens) {
    if (tokens.size() < 3) {
        Fail(reader, "expected: instrument <number> \"<name>\" [volume <v>] [<sample>]");
    }
    const std::uint32_t number = Number(reader, tokens[1], 1, kMaxInstruments, "instrument");
    // Strict numbering rules out gaps and repeats, so instrument n is always element n - 1 and
    // ReadCell can check a number against the count alone.
    if (number != reader.module.instruments.size() + 1) {
        Fail(reader, "instrument " + std::to_string(number) + " should be number " +
                         std::to_string(reader.module.instruments.size() + 1) +
                         ": instruments are numbered in order from 1");
    }
    xmbuild::XmInstrument instrument;
    instrument.name = QuotedText(reader, tokens[2], 22, "instrument name");
    std::size_t next = 3;
    // Kept optional to tell "volume 0", which is stored as 0, from no volume at all, which becomes
    // 64 below.
    std::optional<std::uint8_t> volume;
    if (next < tokens.size() && tokens[next].text == "volume") {
        if (next + 1 == tokens.size()) {
            Fail(reader, "volume has no value");
        }
        volume =
            static_cast<std::uint8_t>(Number(reader, tokens[next + 1], 0, kMaxVolume, "volume"));
        next += 2;
    }
    // The word at `next` is the sample kind and its parameters follow. An instrument whose line
    // ends here is kept with a name and no sample.
    if (next < tokens.size()) {
        xmbuild::XmSample sample = SynthesisedSample(reader, tokens[next].text, tokens, next + 1);
        sample.volume = volume.value_or(kMaxVolume);
        sample.name = instrument.name;
        instrument.samples.push_back(std::move(sample));
    } else if (volume) {
        Fail(reader, "a volume needs a sample to belong to");
    }
    reader.module.instruments.push_back(std::move(instrument));
}

// pattern <number> rows <1..256>
void ReadPattern(SongReader& reader, const std::vector<Token>& tokens) {
    RequireCount(reader, tokens, 4, "pattern <number> rows <count>");
    const std::uint32_t number = Number(reader, tokens[1], 0, kMaxPatterns - 1, "pattern");
    // The number must equal the index the pattern is about to get, because order entries are used
    // as indices into this list.
    if (number != reader.module.patterns.size()) {
        Fail(reader, "pattern " + std::to_string(number) + " should be number " +
                         std::to_string(reader.module.patterns.size()) +
                         ": patterns are numbered in order from 0");
    }
    if (tokens[2].text != "rows") {
        Fail(reader, "expected: pattern <number> rows <count>");
    }
    const auto rows = static_cast<std::uint16_t>(Number(reader, tokens[3], 1, kMaxRows, "rows"));
    // The pattern takes the channel count as it stands now, which is why ReadStatement refuses to
    // change the count afterwards.
    reader.module.patterns.push_back(xmbuild::EmptyPattern(rows, reader.module.channels));
    // Lets the new pattern start again at row 0.
    reader.lastRow = -1;
}

// <row> | <cell> | <cell> ...
void ReadRow(SongReader& reader, std::string_view line) {
    if (reader.module.patterns.empty()) {
        Fail(reader, "a row before the first pattern statement");
    }
    xmbuild::XmPattern& pattern = reader.module.patterns.back();
    std::vector<std::string_view> parts;
    // Cuts the line at every '|'. A bar at the very end leaves an empty last part, which counts as
    // an empty cell: "0 | C-4 01 v48 A0F |" gives the row number and two cells.
    for (std::size_t start = 0;;) {
        const std::size_t bar = line.find('|', start);
        parts.push_back(line.substr(start, bar == std::string_view::npos ? bar : bar - start));
        if (bar == std::string_view::npos) {
            break;
        }
        start = bar + 1;
    }
    const std::vector<Token> rowNumber = Tokens(reader, parts[0]);
    RequireCount(reader, rowNumber, 1, "a row number before the first '|'");
    // A pattern has at least one row, so the subtraction cannot wrap; 64 rows allow the numbers
    // 0..63.
    const auto row =
        static_cast<int>(Number(reader, rowNumber[0], 0, pattern.rows - 1u, "row number"));
    // Rows may be left out but not repeated or given backwards. The starting value of -1 lets row
    // 0 pass.
    if (row <= reader.lastRow) {
        Fail(reader, "row " + std::to_string(row) + " comes after row " +
                         std::to_string(reader.lastRow) + "; rows go in increasing order");
    }
    reader.lastRow = row;
    // The first part is the row number, hence one less than the number of parts.
    if (parts.size() - 1 != pattern.channels) {
        Fail(reader, "a row has " + std::to_string(pattern.channels) + " cells, this one has " +
                         std::to_string(parts.size() - 1));
    }
    for (std::size_t channel = 0; channel < pattern.channels; ++channel) {
        const std::vector<Token> fields = Tokens(reader, parts[channel + 1]);
        std::vector<std::string> words;
        for (const Token& field : fields) {
            words.push_back(field.text);
        }
        try {
            // The instrument count is final by now, since no instrument statement is accepted once
            // a pattern exists.
            pattern.Set(static_cast<std::size_t>(row), channel,
                        ReadCell(words, reader.module.instruments.size()));
        } catch (const CellError& e) {
            Fail(reader, "channel " + std::to_string(channel) + ": " + e.what());
        }
    }
}

// Carries out one statement; `tokens` must hold at least its word, which ParseSong ensures by
// skipping blank lines. A repeated title, tracker, tempo, bpm or restart replaces the earlier
// value, while order statements add to the table.
void ReadStatement(SongReader& reader, const std::vector<Token>& tokens) {
    xmbuild::XmModule& module = reader.module;
    const std::string& word = tokens[0].text;
    if (word == "title") {
        RequireCount(reader, tokens, 2, "title \"<text>\"");
        module.name = QuotedText(reader, tokens[1], 20, "title");
    } else if (word == "tracker") {
        RequireCount(reader, tokens, 2, "tracker \"<text>\"");
        module.trackerName = QuotedText(reader, tokens[1], 20, "tracker name");
    } else if (word == "channels") {
        RequireCount(reader, tokens, 2, "channels <count>");
        if (!module.patterns.empty()) {
            Fail(reader, "the channel count must come before the first pattern");
        }
        module.channels =
            static_cast<std::uint16_t>(Number(reader, tokens[1], 1, kMaxChannels, "channels"));
    } else if (word == "tempo") {
        RequireCount(reader, tokens, 2, "tempo <ticks per row>");
        module.tempo = static_cast<std::uint16_t>(Number(reader, tokens[1], 1, kMaxTempo, "tempo"));
    } else if (word == "bpm") {
        RequireCount(reader, tokens, 2, "bpm <beats per minute>");
        module.bpm = static_cast<std::uint16_t>(Number(reader, tokens[1], kMinBpm, kMaxBpm, "bpm"));
    } else if (word == "order") {
        if (tokens.size() < 2) {
            Fail(reader, "expected: order <pattern> ...");
        }
        // The table may be spread over several order statements. The line of the first is kept,
        // and CheckWhole reports a missing pattern there.
        reader.orderLine = reader.orderLine != 0 ? reader.orderLine : reader.line;
        for (std::size_t i = 1; i < tokens.size(); ++i) {
            // Tested before each entry is added, so the 256th is accepted and the 257th refused,
            // whichever statement it stands in.
            if (module.orders.size() == kMaxOrders) {
                Fail(reader, "the order table holds at most 256 entries");
            }
            // An order may be written before the patterns it plays, so just the range is tested
            // here and CheckWhole looks for the pattern itself.
            module.orders.push_back(
                static_cast<std::uint8_t>(Number(reader, tokens[i], 0, kMaxPatterns - 1, "order")));
        }
    } else if (word == "restart") {
        RequireCount(reader, tokens, 2, "restart <order position>");
        module.restart =
            static_cast<std::uint16_t>(Number(reader, tokens[1], 0, kMaxOrders - 1, "restart"));
        // The position is compared with the table at the end, as more order entries may follow;
        // this line is kept for that message.
        reader.restartLine = reader.line;
    } else if (word == "instrument") {
        if (!module.patterns.empty()) {
            Fail(reader, "instruments must come before the patterns that play them");
        }
        ReadInstrument(reader, tokens);
    } else if (word == "pattern") {
        ReadPattern(reader, tokens);
    } else {
        Fail(reader, "unknown statement \"" + word + "\"");
    }
}

// What can only be checked once the whole text is read.
void CheckWhole(SongReader& reader) {
    const xmbuild::XmModule& module = reader.module;
    if (module.patterns.empty()) {
        Fail(reader, "the song has no pattern");
    }
    if (module.orders.empty()) {
        Fail(reader, "the song has no order statement");
    }
    // The reader has reached the end of the text, so the line is set back to the statement the
    // message is about.
    reader.line = reader.orderLine;
    for (std::uint8_t pattern : module.orders) {
        if (pattern >= module.patterns.size()) {
            Fail(reader, "the order plays pattern " + std::to_string(pattern) +
                             ", which the song " + "does not have");
        }
    }
    // Positions count from 0: with 4 entries, 3 is the last valid restart.
    if (module.restart >= module.orders.size()) {
        reader.line = reader.restartLine;
        Fail(reader, "the restart position is past the end of the order");
    }
}

} // namespace

xmbuild::XmModule ParseSong(std::string_view text) {
    SongReader reader;
    // Trackers write the word Module with a capital M, and some players accept nothing
    // else; the song is meant to be heard in them too.
    reader.module.idText = "Extended Module: ";
    // Stays unless a tracker statement replaces it.
    reader.module.trackerName = "xmcompose";
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // The last line may lack its '\n' and then runs to the end of the text.
        end = end == std::string_view::npos ? text.size() : end;
        // Counted before anything can be skipped, so blank and comment lines count too and
        // messages match the line numbers of an editor.
        ++reader.line;
        const std::string_view line = WithoutComment(text.substr(start, end - start));
        start = end + 1;
        const std::vector<Token> tokens = Tokens(reader, line);
        if (tokens.empty()) {
            continue;
        }
        const char first = tokens[0].text.empty() ? ' ' : tokens[0].text[0];
        // A leading digit marks a row, so a statement's word cannot begin with one. ReadRow gets
        // the line rather than the tokens because '|' does not end a token: "3|C-4" would be a
        // single word.
        if (!tokens[0].quoted && first >= '0' && first <= '9') {
            ReadRow(reader, line);
        } else {
            ReadStatement(reader, tokens);
        }
    }
    CheckWhole(reader);
    return reader.module;
}

} // namespace kovax::xmcompose
