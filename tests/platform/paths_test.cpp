/*
 * Checks how paths are split, joined and searched, mostly on plain strings; the search for sh and
 * the last test look at real files.
 */
#include "platform/paths.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kovax::platform {
namespace {

TEST(Paths, DirNameAndBaseName) {
    struct Case {
        const char* path;
        const char* dir;
        const char* base;
    } cases[] = {
        {"song.ym", ".", "song.ym"},   {"out/song.ym", "out", "song.ym"},
        {"/song.ym", "/", "song.ym"},  {"a//b", "a", "b"},
        {"/usr/bin/", "/usr/bin", ""},
    };
    // A name without a slash has "." as its folder, the root keeps its slash, and "a//b" loses
    // both of its slashes. A trailing slash leaves an empty base name.
    for (const Case& c : cases) {
        EXPECT_EQ(DirName(c.path), c.dir) << c.path;
        EXPECT_EQ(BaseName(c.path), c.base) << c.path;
    }
}

TEST(Paths, JoinAddsOneSlashOnly) {
    EXPECT_EQ(JoinPath("/usr/bin", "kovax-lha"), "/usr/bin/kovax-lha");
    EXPECT_EQ(JoinPath("/usr/bin/", "kovax-lha"), "/usr/bin/kovax-lha");
    // An empty folder adds no slash, as "/kovax-lha" would name a file in the root.
    EXPECT_EQ(JoinPath("", "kovax-lha"), "kovax-lha");
}

TEST(Paths, SearchPathEntriesTakeEmptyOnesAsTheCurrentDirectory) {
    // Three colons make four entries; the second and the last are empty.
    EXPECT_EQ(SearchPathEntries("/a::/b/:"), (std::vector<std::string>{"/a", ".", "/b/", "."}));
    EXPECT_EQ(SearchPathEntries(":/a"), (std::vector<std::string>{".", "/a"}));
    EXPECT_EQ(SearchPathEntries("/a"), (std::vector<std::string>{"/a"}));
    // An empty list has no entries at all, unlike an empty entry within a list.
    EXPECT_EQ(SearchPathEntries(""), std::vector<std::string>{});
    EXPECT_EQ(FindOnSearchPath("sh", "/nonexistent:/bin"), "/bin/sh");
    EXPECT_EQ(FindOnSearchPath("sh", "/nonexistent"), "");
}

TEST(Paths, ExecutableDirectoryHoldsThisTest) {
    std::string dir = ExecutableDirectory();
    ASSERT_FALSE(dir.empty());
    EXPECT_TRUE(IsRegularFile(JoinPath(dir, "platform_test")));
    EXPECT_TRUE(IsExecutableFile(JoinPath(dir, "platform_test")));
    // Folders usually have their execute bits set, so permissions alone would not tell them from
    // programs.
    EXPECT_FALSE(IsExecutableFile(dir)); // a directory never counts
}

} // namespace
} // namespace kovax::platform
