// The switches: arguments 3 and on, tested against the keyword table in order.
// A switch begins with '-' or '/', and a keyword is compared from the second
// character over its own length only, so "-NoPack", "/nopack" and
// "-nopackage" all mean NOPACK; any other argument is no switch.
#include "driver/driver.h"
#include "platform/text.h"
#include "tracker/tracker.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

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
    Tracker,
    Rate,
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
    {"TRACKER", Switch::Tracker},
    {"RATE", Switch::Rate},
};

constexpr std::size_t kChannelDigitIndex = 8; // the ninth character of -ddchnxm<chn>
constexpr std::size_t kChannelListIndex = 9;  // where the list of -channels<list> begins
constexpr std::size_t kRateIndex = 5;         // where the number of -rate<hz> begins
constexpr std::uint8_t kLastXmChannel = 3;
constexpr std::uint8_t kLastYmVoice = 2;

bool Matches(const std::string& arg, std::string_view keyword) {
    if (arg.size() < keyword.size() + 1) {
        return false;
    }
    return UpperCase(arg.substr(1, keyword.size())) == keyword;
}

// The keyword of a switch: the first in table order that matches; none for an
// argument that does not begin with '-' or '/'.
std::optional<Switch> KeywordOf(const std::string& arg) {
    if (arg.empty() || (arg[0] != '-' && arg[0] != '/')) {
        return std::nullopt;
    }
    for (const Keyword& keyword : kKeywords) {
        if (Matches(arg, keyword.text)) {
            return keyword.id;
        }
    }
    return std::nullopt;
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

// The frames per second of a RATE switch: a whole decimal number from
// kMinFrameRate to kMaxFrameRate; nullopt for anything else.
std::optional<std::uint16_t> ParseRate(const std::string& arg) {
    const std::string digits = arg.substr(std::min(arg.size(), kRateIndex));
    if (digits.empty() || digits.size() > 4 ||
        digits.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    const std::int32_t value = StringToNumber(digits);
    if (value < tracker::kMinFrameRate || value > tracker::kMaxFrameRate) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(value);
}

constexpr const char* kDefaultComment = "Converted from a mod by KOVAX. Use linear volume!";
constexpr const char* kLogVolumeComment = "Converted from a mod by KOVAX.";

// One argument as the keyword table reads it.
struct ParsedSwitch {
    const std::string* arg = nullptr;      // the argument as given
    std::optional<Switch> id;              // its keyword; nullopt when none matches
    std::optional<ChannelChoice> channels; // for CHANNELS: the list, when valid
};

// Each argument's keyword and, for CHANNELS, its list; nothing is printed or
// changed yet.
std::vector<ParsedSwitch> ParseSwitches(std::span<const std::string> switches,
                                        std::uint16_t trackerChannels) {
    std::vector<ParsedSwitch> parsed;
    for (const std::string& arg : switches) {
        ParsedSwitch one{&arg, KeywordOf(arg), std::nullopt};
        if (one.id == Switch::Channels) {
            one.channels =
                ParseChannelList(std::string_view(arg).substr(kChannelListIndex), trackerChannels);
        }
        parsed.push_back(one);
    }
    return parsed;
}

void Apply(const ParsedSwitch& parsed, RunConfig& c, platform::Console& console) {
    const std::string& arg = *parsed.arg;
    engine::ReplaySettings& replay = c.replay;
    switch (*parsed.id) {
    case Switch::NoPack:
        c.packOutput = false;
        break;
    case Switch::Ym3b:
        c.writeYm3b = true;
        break;
    case Switch::Author:
        c.texts.author = ShortText(arg.substr(2)); // letter case kept
        break;
    case Switch::OldModVib:
        replay.modVibrato = true;
        break;
    case Switch::PromptAuthor:
        c.texts.author = PromptForText(console, " Author:");
        break;
    case Switch::PromptTitle:
        c.texts.title = PromptForText(console, " Title :");
        break;
    case Switch::FreqTorvik:
        replay.useAltPitchTable = true;
        break;
    case Switch::DdChnXm:
        if (TakeDrumChannel(console, arg, kLastXmChannel, replay.xmDrumChannel)) {
            replay.useDigidrums = true;
            c.drumChannelGiven = true;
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
        c.texts.comment = kLogVolumeComment;
        break;
    case Switch::Report:
        c.report = true;
        break;
    case Switch::Tracker:
        c.trackerMode = true;
        break;
    case Switch::Rate:
        if (const std::optional<std::uint16_t> rate = ParseRate(arg)) {
            c.frameRate = *rate;
            c.rateGiven = true;
        } else {
            platform::PrintLine(console, "  *** No such frame rate as " + UpperCase(arg) + ".");
        }
        break;
    case Switch::Channels:
        if (parsed.channels) {
            c.channels = *parsed.channels;
            c.channelsGiven = true;
        } else {
            platform::PrintLine(console, "  *** No such channel list as " + UpperCase(arg) + ".");
        }
        break;
    }
}

// Carries out the switches in order: later ones override earlier ones.
void ApplyAll(const std::vector<ParsedSwitch>& parsed, RunConfig& config,
              platform::Console& console) {
    for (const ParsedSwitch& one : parsed) {
        if (one.id) {
            Apply(one, config, console);
        } else {
            platform::PrintLine(console, "  *** No such parameter as " + UpperCase(*one.arg) + ".");
        }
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

bool AsksForTracker(std::span<const std::string> switches) {
    const std::vector<ParsedSwitch> parsed = ParseSwitches(switches, 0);
    return std::any_of(parsed.begin(), parsed.end(),
                       [](const ParsedSwitch& one) { return one.id == Switch::Tracker; });
}

bool NamesASwitch(const std::string& name) {
    return name.starts_with('-') && KeywordOf(name).has_value();
}

std::optional<ChannelChoice> ImpliedChannels(std::uint16_t channelCount, bool cellsBeyondFour) {
    ChannelChoice choice;
    if (channelCount >= 1 && channelCount < kConvertedChannels) {
        for (std::uint16_t c = channelCount; c < kConvertedChannels; ++c) {
            choice.trackerChannel[c] = ChannelChoice::kNone;
        }
        return choice;
    }
    if (channelCount == kConvertedChannels ||
        (channelCount > kConvertedChannels && !cellsBeyondFour)) {
        return choice; // channels 0 to 3 as themselves
    }
    return std::nullopt;
}

std::optional<RunConfig> ResolveRun(std::span<const std::string> switches, const SongInfo& song,
                                    bool cellsBeyondFour, const std::string& archiverPath,
                                    platform::Console& console) {
    const std::vector<ParsedSwitch> parsed = ParseSwitches(switches, song.channelCount);
    // Without a valid list (the last one given counts) a module converts the
    // channels its channel count implies, if any.
    const auto lastList = std::find_if(parsed.rbegin(), parsed.rend(), [](const ParsedSwitch& one) {
        return one.channels.has_value();
    });
    const std::optional<ChannelChoice> implied =
        ImpliedChannels(song.channelCount, cellsBeyondFour);
    // The tracker replay gives its voices to whichever channels sound.
    const bool tracker = std::any_of(parsed.begin(), parsed.end(), [](const ParsedSwitch& one) {
        return one.id == Switch::Tracker;
    });
    const bool refused = !tracker && !implied && lastList == parsed.rend();
    const bool namesChannels =
        std::any_of(parsed.begin(), parsed.end(),
                    [](const ParsedSwitch& one) { return one.id == Switch::Channels; });

    RunConfig config;
    config.archiverPath = archiverPath;
    config.packOutput = !archiverPath.empty();
    config.texts = ym::SongTexts{song.moduleName, "", kDefaultComment};
    if (implied) {
        config.channels = *implied;
    }
    // Without CHANNELS a refused module hears nothing of its switches.
    if (!refused || namesChannels) {
        ApplyAll(parsed, config, console);
    }
    if (refused) {
        platform::PrintLine(console, "  *** Only 4-channel modules, please.");
        return std::nullopt;
    }
    return config;
}

void PrintChannelHint(std::span<const std::uint16_t> channels, platform::Console& console) {
    std::string list;
    for (const std::uint16_t channel : channels) {
        list += (list.empty() ? "" : ",") + std::to_string(channel);
    }
    platform::PrintLine(console, "  *** Choose up to four channels with -channels, e.g. -channels" +
                                     list + ".");
}

} // namespace kovax::driver
