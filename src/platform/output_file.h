// The output of a run, replaced only by a complete new file: the new file is
// written beside the old one, in a folder of the run's own, and renamed over
// it once it is whole. The old output's name thus always holds the old file
// or the new one, whatever stops the run; a hard link to the old output keeps
// the old contents. What would make the rename fail is found before anything
// is written.
#pragma once

#include <string>

namespace kovax::platform {

// The output of one run.
struct OutputTarget {
    std::string given; // the name as the user gave it, the one every report shows
    std::string path;  // the file a write to it reaches: symbolic links followed
};

// Longest name the run gives a file in its own folder, with the folder's own
// ".kovax-XXXXXX/" before it (the archiver's temporary file is the longest).
inline constexpr std::size_t kPrivateNameRoom = 14 + 32;

// Follows the links of `given` and makes every check that can be made before
// the new output exists; a failure throws the IoError that writing it would
// have met, reported under `given`:
// - a loop of symbolic links: error 40 (ELOOP);
// - a name that ends in "/", so a directory (EISDIR, 5), or beyond a file (ENOTDIR, 3);
// - a last component longer than the folder allows, or a path (with the
//   run's folder and its files) beyond PATH_MAX: error 36 (ENAMETOOLONG);
// - an existing directory (EISDIR), something that is no regular file ("Not a
//   regular file"), a file this user may not write (EACCES): all error 5;
// - another user's file in a sticky folder (the rename would be refused): EPERM, 5.
// Whether the folder exists and may be written is found by making the run's
// folder there (PrivateDirectory).
OutputTarget CheckOutput(const std::string& given);

// Puts the complete file `complete`, which lies in the run's folder beside the
// output, in place of the output by one rename. When an old output is there,
// the new file first takes its permission bits and, where this user may give
// them, its owner and group (root may; another user keeps the group where he
// is a member of it). A failed rename throws IoError.
void ReplaceOutput(const std::string& complete, const OutputTarget& target);

} // namespace kovax::platform
