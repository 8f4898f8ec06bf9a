/*
 * Goes through the archive twice, with a separate reader each time. The first run ticks off the
 * requested names and meets any header error; the second hands the wanted members to the callback,
 * so nothing has been called back when the first run throws.
 */
#include "member_walk.h"

#include "failure.h"
#include "member_name.h"

#include <algorithm>

namespace kovax::lha {

namespace {

bool Wanted(const lzh::MemberHeader& header, const ReadSettings& settings) {
    return settings.only.empty() || std::find(settings.only.begin(), settings.only.end(),
                                              header.name) != settings.only.end();
}

} // namespace

bool WalkMembers(lzh::ArchiveSource& archive, const ReadSettings& settings,
                 const std::function<void(const lzh::MemberEntry&)>& each) {
    // Runs parallel to settings.only. The loop below has no early exit, so a name asked for twice
    // gets both flags set.
    std::vector<bool> matched(settings.only.size(), false);
    lzh::ArchiveReader survey(archive);
    while (const std::optional<lzh::MemberEntry> entry = survey.Next()) {
        for (std::size_t k = 0; k < settings.only.size(); ++k) {
            matched[k] = matched[k] || settings.only[k] == entry->header.name;
        }
    }
    for (std::size_t k = 0; k < settings.only.size(); ++k) {
        if (!matched[k]) {
            throw Failure("no member named " + Printable(settings.only[k]));
        }
    }
    // A reader only moves forward, so the second run needs a new one.
    lzh::ArchiveReader reader(archive);
    while (const std::optional<lzh::MemberEntry> entry = reader.Next()) {
        if (Wanted(entry->header, settings)) {
            each(*entry);
        }
    }
    return reader.EndMarkerSeen();
}

bool IsDirectory(const lzh::MemberHeader& header) {
    return lzh::MethodFromId(header.methodId) == lzh::Method::Directory;
}

} // namespace kovax::lha
