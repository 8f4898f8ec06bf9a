/*
 * Recognises modules by a few bytes at fixed offsets, without looking at what follows them. A span
 * too short to hold a tag fails that test alone, so short files can be passed as they are.
 * HasModuleTag joins the two narrower tests with the tags that need no test of their own.
 */
#include "tracker/module_tags.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace kovax::tracker {

namespace {

constexpr std::string_view kXmIdText = "extended module: "; // compared in lower case
// The tag ends at 1080 + 4 = 1084, which is kModuleTagBytes; a shorter span never matches a MOD.
constexpr std::size_t kModTagAt = 1080;
constexpr std::size_t kS3mTagAt = 44;
constexpr std::string_view kS3mTag = "SCRM";
constexpr std::string_view kItTag = "IMPM";

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

char LowerCase(std::uint8_t c) {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
}

// The 4 bytes at `at`, or "" when the file is shorter.
std::string_view TagAt(std::span<const std::uint8_t> start, std::size_t at) {
    if (start.size() < at + 4) {
        return {};
    }
    // The view points into the caller's bytes, so it must not outlive them.
    return {reinterpret_cast<const char*>(start.data() + at), 4};
}

} // namespace

bool HasXmIdText(std::span<const std::uint8_t> start) {
    // The size is checked first because std::equal reads as many bytes of `start` as the text has.
    return start.size() >= kXmIdText.size() &&
           std::equal(kXmIdText.begin(), kXmIdText.end(), start.begin(),
                      [](char a, std::uint8_t b) { return a == LowerCase(b); });
}

bool HasAmigaModTag(std::span<const std::uint8_t> start) {
    const std::string_view tag = TagAt(start, kModTagAt);
    if (tag.empty()) {
        return false;
    }
    static constexpr std::array<std::string_view, 7> kFixed{"M.K.", "M!K!", "M&K!", "N.T.",
                                                            "CD81", "OKTA", "OCTA"};
    if (std::find(kFixed.begin(), kFixed.end(), tag) != kFixed.end()) {
        return true;
    }
    // The last character is a channel digit: "FLT8" passes, "FLTx" does not.
    const std::string_view head = tag.substr(0, 3);
    return (head == "FLT" || head == "EXO" || head == "TDZ" || head == "FA0") && IsDigit(tag[3]);
}

bool HasModuleTag(std::span<const std::uint8_t> start) {
    if (HasXmIdText(start) || HasAmigaModTag(start) || TagAt(start, kS3mTagAt) == kS3mTag ||
        TagAt(start, 0) == kItTag) {
        return true;
    }
    // FastTracker's MODs of other channel counts: "6CHN", "12CH", "10CN".
    const std::string_view tag = TagAt(start, kModTagAt);
    // The empty test must come first, since tag[0] needs a character. "12CH" passes by its two
    // digits and "CH", "6CHN" by one digit and "CHN".
    return !tag.empty() && IsDigit(tag[0]) &&
           ((tag.substr(1) == "CHN") ||
            (IsDigit(tag[1]) && (tag.substr(2) == "CH" || tag.substr(2) == "CN")));
}

} // namespace kovax::tracker
