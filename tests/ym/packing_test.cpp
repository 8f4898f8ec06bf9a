#include "support/run_command.h"
#include "support/test_run.h"
#include "ym/ym.h"

#include <filesystem>
#include <functional>
#include <unistd.h>

#include <gtest/gtest.h>

namespace kovax::ym {
namespace {

namespace fs = std::filesystem;
using kovax::test::TempDir;

// Runs LocateArchiver with the working directory in `cwd`.
std::string Locate(Run& run, const fs::path& cwd) {
    const fs::path before = fs::current_path();
    fs::current_path(cwd);
    LocateArchiver(run);
    fs::current_path(before);
    return run.archiverPath;
}

void Executable(const fs::path& file) {
    fs::create_directories(file.parent_path());
    kovax::test::WriteText(file, "#!/bin/sh\n");
    fs::permissions(file, fs::perms::owner_all);
}

TEST(LocateArchiver, SearchOrder) {
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> files; // in the root of the test directory
        std::string path;                           // PATH, with "@" for the test directory
        bool besideKovax;                           // an archiver beside the executable
        std::string found;                          // "@" for the test directory
    } cases[] = {
        {"current directory first",
         [](const fs::path& d) { Executable(d / "cwd/kovax-lha"), Executable(d / "b/kovax-lha"); },
         "@/b", true, "./kovax-lha"},
        {"beside kovax before PATH", [](const fs::path& d) { Executable(d / "b/kovax-lha"); },
         "@/b", true, "@/exe/kovax-lha"},
        {"PATH in order",
         [](const fs::path& d) { Executable(d / "b/kovax-lha"), Executable(d / "c/kovax-lha"); },
         "@/a:@/b:@/c", false, "@/b/kovax-lha"},
        {"an entry ending in a slash", [](const fs::path& d) { Executable(d / "b/kovax-lha"); },
         "@/b/", false, "@/b/kovax-lha"},
        {"empty entries are skipped", [](const fs::path& d) { Executable(d / "b/kovax-lha"); },
         "::@/b:", false, "@/b/kovax-lha"},
        {"a directory of that name does not count",
         [](const fs::path& d) {
             fs::create_directories(d / "cwd/kovax-lha");
             fs::create_directories(d / "a/kovax-lha");
             Executable(d / "b/kovax-lha");
         },
         "@/a:@/b", false, "@/b/kovax-lha"},
        {"a file that may not be executed does not count",
         [](const fs::path& d) {
             fs::create_directories(d / "cwd");
             kovax::test::WriteText(d / "cwd/kovax-lha", "#!/bin/sh\n");
             fs::permissions(d / "cwd/kovax-lha", fs::perms::owner_read | fs::perms::owner_write);
             Executable(d / "b/kovax-lha");
         },
         "@/b", false, "@/b/kovax-lha"},
        {"a link to an archiver counts",
         [](const fs::path& d) {
             Executable(d / "real/kovax-lha");
             fs::create_directories(d / "b");
             fs::create_symlink(d / "real/kovax-lha", d / "b/kovax-lha");
         },
         "@/b", false, "@/b/kovax-lha"},
        {"none anywhere", [](const fs::path&) {}, "@/a:@/b", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string root = dir.path.string();
        fs::create_directories(dir.path / "cwd");
        c.files(dir.path);
        if (c.besideKovax) {
            Executable(dir.path / "exe/kovax-lha");
        }
        auto expand = [&root](std::string text) {
            for (std::size_t at = text.find('@'); at != std::string::npos;
                 at = text.find('@', at + root.size())) {
                text.replace(at, 1, root);
            }
            return text;
        };
        kovax::test::TestRun t;
        t->env.path = expand(c.path);
        t->env.executableDir = root + "/exe";
        EXPECT_EQ(Locate(*t, dir.path / "cwd"), expand(c.found));
        EXPECT_EQ(t->settings.packOutput, !c.found.empty());
    }
}

TEST(LocateArchiver, NoPathVariable) {
    TempDir dir;
    kovax::test::TestRun t;
    t->env.path = std::nullopt;
    EXPECT_EQ(Locate(*t, dir.path), "");
    EXPECT_FALSE(t->settings.packOutput);
}

} // namespace
} // namespace kovax::ym
