// Going through the members of an archive for l, v, t and x. A first pass
// over the headers alone finds a damaged or cut archive and a name that
// matches no member before anything is printed or written.
#pragma once

#include "commands.h"
#include "lzh/archive.h"

#include <functional>

namespace kovax::lha {

// Calls `each` for every member that `settings.only` asks for, in archive
// order, after the first pass; gives whether the archive ended with its end
// byte.
bool WalkMembers(lzh::ArchiveSource& archive, const ReadSettings& settings,
                 const std::function<void(const lzh::MemberEntry&)>& each);

// True for a directory entry, which has no data to unpack.
bool IsDirectory(const lzh::MemberHeader& header);

} // namespace kovax::lha
