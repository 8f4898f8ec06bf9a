// Member names: what is stored for an added file, what extraction may write
// for a stored name, and how every message shows one.
#pragma once

#include <string>
#include <string_view>

namespace kovax::lha {

// The member name of a file added as `path`: its last component, 1 to 233
// bytes (what the one-byte header size leaves). Throws Failure otherwise.
std::string MemberNameForFile(const std::string& path);

// The file that extraction writes for a member: the name's last component,
// after the last '/' or '\\' (DOS archives store "DIR\\FILE"), in the target
// directory and nowhere else. Names without a usable last component ("", ".",
// "..", "dir/") or holding a zero byte throw Failure.
std::string ExtractionName(const std::string& memberName);

// A name (of a member, a file or the archive) as messages and listings show
// it: control characters, C1 included, as '?' (lzh::ShownName).
std::string Printable(std::string_view name);

} // namespace kovax::lha
