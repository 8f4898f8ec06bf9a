// The switches: arguments 3 and on, tested against the keyword table in order.
// The first character of an argument is never looked at, and a keyword is
// compared over its own length only, so "-NoPack", "/nopack" and "-nopackage"
// all mean NOPACK.
#include "driver/driver.h"
#include "platform/text.h"

#include <algorithm>
#include <optional>
#include <string_view>

namespace kovax::driver {

namespace {

using platform::UpperCase;

enum class Switch {
    NoPack,
    Ym3b,
    Author,
    OldModVib,
    PromptAuthor,
    PromptTitle,
    FreqTorvik,
    DdChnXm,
    DdChnYm,
    NoDigi,
    LogVol,
    Report,
    Channels,
};

struct Keyword {
    std::string_view text; // compared, upper-cased, from the argument's second character
    Switch id;
};

// In the order of the tests: any argument whose second character is "a" is the author.
constexpr Keyword kKeywords[] = {
    {"NOPACK", Switch::NoPack},
    {"YM3B", Switch::Ym3b},
    {"A", Switch::Author},
    {"OLDMODVIB", Switch::OldModVib},
    {"PROMPTAUTHOR", Switch::PromptAuthor},
    {"PROMPTTITLE", Switch::PromptTitle},
    {"FREQTORVIK", Switch::FreqTorvik},
    {"DDCHNXM", Switch::DdChnXm},
    {"DDCHNYM", Switch::DdChnYm},
    {"NODIGI", Switch::NoDigi},
    {"LOGVOL", Switch::LogVol},
    {"REPORT", Switch::Report},
    {"CHANNELS", Switch::Channels},
};

constexpr std::size_t kChannelDigitIndex = 8; // the ninth character of -ddchnxm<chn>
constexpr std::size_t kChannelListIndex = 9;  // where the list of -channels<list> begins
constexpr std::uint8_t kLastXmChannel = 3;
constexpr std::uint8_t kLastYmVoice = 2;

bool Matches(const std::string& arg, std::string_view keyword) {
    if (arg.size() < keyword.size() + 1) {
        return false;
    }
    return UpperCase(arg.substr(1, keyword.size())) == keyword;
}

// Keeps at most kMaxTextLength bytes of `text`, as a song text holds.
std::string ShortText(std::string text) {
    if (text.size() > kMaxTextLength) {
        text.resize(kMaxTextLength);
    }
    return text;
}

std::string PromptForText(platform::Console& console, std::string_view prompt) {
    platform::Prompt(console, prompt);
    return ShortText(platform::ReadLine(console));
}

// The channel of a DDCHNXM or DDCHNYM switch, or false when its digit names a
// channel or voice that does not exist (nothing is changed then).
bool TakeDrumChannel(platform::Console& console, const std::string& arg, std::uint8_t last,
                     std::uint8_t& channel) {
    std::string digit = arg.size() > kChannelDigitIndex ? arg.substr(kChannelDigitIndex, 1) : "";
    auto value = static_cast<std::uint8_t>(StringToNumber(digit)); // the low 8 bits
    if (value > last) {
        platform::PrintLine(console, "  *** No such channel as " + UpperCase(arg) + ".");
        return false;
    }
    channel = value;
    return true;
}

// The tracker channels of a CHANNELS switch: 1 to 4 distinct decimal numbers,
// separated by commas, each below `trackerChannels`; nullopt for anything else.
std::optional<ChannelChoice> ParseChannelList(std::string_view list,
                                              std::uint16_t trackerChannels) {
    ChannelChoice choice;
    choice.trackerChannel.fill(ChannelChoice::kNone);
    std::size_t given = 0;
    std::size_t at = 0;
    while (true) {
        const std::size_t comma = std::min(list.find(',', at), list.size());
        const std::string_view number = list.substr(at, comma - at);
        if (number.empty() || given == kConvertedChannels ||
            number.find_first_not_of("0123456789") != std::string_view::npos) {
            return std::nullopt;
        }
        const std::int32_t value = StringToNumber(std::string(number));
        const auto known = choice.trackerChannel.begin() + static_cast<std::ptrdiff_t>(given);
        if (number.size() > 5 || value >= trackerChannels ||
            std::find(choice.trackerChannel.begin(), known, value) != known) {
            return std::nullopt;
        }
        choice.trackerChannel[given++] = value; // below the channel count: 0..65534
        if (comma == list.size()) {
            return choice;
        }
        at = comma + 1;
    }
}

void Apply(Switch id, const std::string& arg, std::uint16_t trackerChannels, RunSettings& s,
           platform::Console& console) {
    engine::ReplaySettings& replay = s.replay;
    switch (id) {
    case Switch::NoPack:
        s.packOutput = false;
        break;
    case Switch::Ym3b:
        s.writeYm3b = true;
        break;
    case Switch::Author:
        s.texts.author = ShortText(arg.substr(2)); // letter case kept
        break;
    case Switch::OldModVib:
        replay.modVibrato = true;
        break;
    case Switch::PromptAuthor:
        s.texts.author = PromptForText(console, " Author:");
        break;
    case Switch::PromptTitle:
        s.texts.title = PromptForText(console, " Title :");
        break;
    case Switch::FreqTorvik:
        replay.useAltPitchTable = true;
        break;
    case Switch::DdChnXm:
        if (TakeDrumChannel(console, arg, kLastXmChannel, replay.xmDrumChannel)) {
            replay.useDigidrums = true;
        }
        break;
    case Switch::DdChnYm:
        if (TakeDrumChannel(console, arg, kLastYmVoice, replay.ymDrumChannel)) {
            replay.useDigidrums = true;
        }
        break;
    case Switch::NoDigi:
        replay.useDigidrums = false;
        break;
    case Switch::LogVol:
        replay.logVolume = true;
        s.texts.comment = "Converted from a mod by KOVAX.";
        break;
    case Switch::Report:
        s.report = true;
        break;
    case Switch::Channels:
        if (std::optional<ChannelChoice> choice = ParseChannelList(
                std::string_view(arg).substr(kChannelListIndex), trackerChannels)) {
            s.channels = choice;
        } else {
            platform::PrintLine(console, "  *** No such channel list as " + UpperCase(arg) + ".");
        }
        break;
    }
}

} // namespace

std::int32_t StringToNumber(const std::string& text) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i == text.size()) {
        return 0; // empty, or a sign alone
    }
    std::int64_t value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return 0; // not a number in full
        }
        value = value * 10 + (text[i] - '0');
        if (value > std::int64_t{INT32_MAX} + 1) {
            return 0; // does not fit in 32 bits
        }
    }
    value = negative ? -value : value;
    return (value > INT32_MAX) ? 0 : static_cast<std::int32_t>(value);
}

void ApplySwitches(std::span<const std::string> switches, std::uint16_t trackerChannels,
                   RunSettings& settings, platform::Console& console) {
    for (const std::string& arg : switches) {
        bool matched = false;
        for (const Keyword& keyword : kKeywords) {
            if (Matches(arg, keyword.text)) {
                Apply(keyword.id, arg, trackerChannels, settings, console);
                matched = true;
                break;
            }
        }
        if (!matched) {
            platform::PrintLine(console, "  *** No such parameter as " + UpperCase(arg) + ".");
        }
    }
}

bool NamesChannels(std::span<const std::string> switches) {
    return std::any_of(switches.begin(), switches.end(), [](const std::string& arg) {
        const auto first = std::find_if(std::begin(kKeywords), std::end(kKeywords),
                                        [&arg](const Keyword& k) { return Matches(arg, k.text); });
        return first != std::end(kKeywords) && first->id == Switch::Channels;
    });
}

} // namespace kovax::driver
