// Finding the archiver, and packing with it. The archiver here is a stand-in
// shell script, so that every way a child can end is met. The YM file lies
// under a name relative to the working directory, so each test works in a
// directory of its own.
#include "platform/console.h"
#include "support/console_lines.h"
#include "support/run_command.h"
#include "ym/ym.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>

#include <gtest/gtest.h>

namespace kovax::ym {
namespace {

namespace fs = std::filesystem;
using test::Lines;
using test::TempDir;

// The working directory is `dir` while this lives.
class InDirectory {
public:
    explicit InDirectory(const fs::path& dir) : before_(fs::current_path()) {
        fs::current_path(dir);
    }
    ~InDirectory() { fs::current_path(before_); }
    InDirectory(const InDirectory&) = delete;
    InDirectory& operator=(const InDirectory&) = delete;

private:
    fs::path before_;
};

void Script(const fs::path& file, const std::string& text, fs::perms perms = fs::perms::owner_all) {
    fs::create_directories(file.parent_path());
    test::WriteText(file, text);
    fs::permissions(file, perms);
}

void Executable(const fs::path& file) {
    Script(file, "#!/bin/sh\n");
}

TEST(LocateArchiver, SearchOrder) {
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> files; // in the root of the test directory
        std::optional<std::string> path;            // PATH, with "@" for the test directory
        bool besideKovax;                           // an archiver beside the executable
        std::string found;                          // "@" for the test directory
    } cases[] = {
        {"current directory first",
         [](const fs::path& d) { Executable(d / "cwd/kovax-lha"), Executable(d / "b/kovax-lha"); },
         "@/b", true, "./kovax-lha"},
        {"beside kovax before PATH", [](const fs::path& d) { Executable(d / "b/kovax-lha"); },
         "@/b", true, "@/exe/kovax-lha"},
        {"beside kovax without a PATH variable", [](const fs::path&) {}, std::nullopt, true,
         "@/exe/kovax-lha"},
        {"PATH in order",
         [](const fs::path& d) { Executable(d / "b/kovax-lha"), Executable(d / "c/kovax-lha"); },
         "@/a:@/b:@/c", false, "@/b/kovax-lha"},
        {"the last PATH entry", [](const fs::path& d) { Executable(d / "c/kovax-lha"); },
         "@/a:@/b:@/c", false, "@/c/kovax-lha"},
        {"an entry ending in a slash", [](const fs::path& d) { Executable(d / "b/kovax-lha"); },
         "@/b/", false, "@/b/kovax-lha"},
        {"empty entries are skipped", [](const fs::path& d) { Executable(d / "b/kovax-lha"); },
         "::@/b:", false, "@/b/kovax-lha"},
        {"a directory of that name does not count",
         [](const fs::path& d) {
             fs::create_directories(d / "cwd/kovax-lha");
             fs::create_directories(d / "exe/kovax-lha");
             fs::create_directories(d / "a/kovax-lha");
             Executable(d / "b/kovax-lha");
         },
         "@/a:@/b", false, "@/b/kovax-lha"},
        {"a file that may not be executed does not count",
         [](const fs::path& d) {
             Script(d / "cwd/kovax-lha", "#!/bin/sh\n",
                    fs::perms::owner_read | fs::perms::owner_write);
             Script(d / "exe/kovax-lha", "#!/bin/sh\n", fs::perms::owner_read);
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
        {"none and no PATH variable", [](const fs::path&) {}, std::nullopt, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string root = dir.path.string();
        fs::create_directories(dir.path / "cwd");
        fs::create_directories(dir.path / "exe");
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
        const std::optional<std::string> path =
            c.path ? std::optional<std::string>(expand(*c.path)) : std::nullopt;
        InDirectory cwd(dir.path / "cwd");
        EXPECT_EQ(LocateArchiver(root + "/exe", path), expand(c.found));
    }
}

TEST(LocateArchiver, AnUnknownProgramDirectoryIsSkipped) {
    TempDir dir;
    Executable(dir.path / "b/kovax-lha");
    InDirectory cwd(dir.path);
    EXPECT_EQ(LocateArchiver("", dir / "b"), dir / "b/kovax-lha");
    EXPECT_EQ(LocateArchiver("", std::nullopt), "");
}

// The stand-in archivers. Each writes its arguments to args.txt, one a line.
constexpr const char* kRecordArgs = "#!/bin/sh\nprintf '%s\\n' \"$@\" > args.txt\n";
constexpr const char* kPack = "{ printf 'archive of '; cat \"$6\"; } > \"$5\" && rm -- \"$6\"\n";

constexpr const char* kSong = "unpacked song";
constexpr const char* kArchive = "archive of unpacked song";

const std::string kPacking = " Packing...";
const std::string kFailed = "  *** Packing failed. (Saving unpacked file!)";

// One packing in a fresh directory: the YM file under the temporary name, the
// archiver at bin/kovax-lha.
struct PackRun {
    TempDir dir;
    std::ostringstream out;
    platform::Console console{&out, nullptr};
    std::string archiver = dir / "bin/kovax-lha";

    explicit PackRun(const std::string& script, fs::perms perms = fs::perms::owner_all) {
        Script(archiver, script, perms);
        test::WriteText(dir.path / kTemporaryName, kSong);
    }

    void Pack(const std::string& outputName) {
        InDirectory cwd(dir.path);
        PackYmFile(archiver, outputName, console);
    }

    bool Exists(const std::string& name) const { return fs::exists(dir.path / name); }
    std::string Read(const std::string& name) const { return test::ReadText(dir.path / name); }
};

TEST(PackYmFile, AnArchiverThatExitsZeroAndTakesTheFilePacks) {
    PackRun r(std::string(kRecordArgs) + kPack);
    r.Pack("song.ym");
    EXPECT_EQ(r.out.str(), Lines({kPacking}));
    EXPECT_EQ(r.Read("song.ym"), kArchive);
    EXPECT_FALSE(r.Exists(kTemporaryName));
    EXPECT_EQ(r.Read("args.txt"), Lines({"m", "-m", "-h0", "-n2", "song.ym", "!!tmpym.bin"}));
}

TEST(PackYmFile, TheArchiveName) {
    struct Case {
        std::string output;  // the name asked for
        std::string passed;  // what the archiver is given
        std::string written; // where the archive lies
    } cases[] = {
        {"song.ym", "song.ym", "song.ym"},
        {"-song.ym", "./-song.ym", "-song.ym"}, // not to be read as a switch
        {"-", "./-", "-"},
        {"a-b.ym", "a-b.ym", "a-b.ym"},
        {"out/song.ym", "out/song.ym", "out/song.ym"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        PackRun r(std::string(kRecordArgs) + kPack);
        fs::create_directories(r.dir.path / "out");
        r.Pack(c.output);
        EXPECT_EQ(r.out.str(), Lines({kPacking}));
        EXPECT_EQ(r.Read("args.txt"), Lines({"m", "-m", "-h0", "-n2", c.passed, "!!tmpym.bin"}));
        EXPECT_EQ(r.Read(c.written), kArchive);
    }
}

TEST(PackYmFile, AnOldOutputFileIsRemovedBeforeTheArchiverRuns) {
    // An archiver adds to an existing archive; the old one must be gone first.
    PackRun r(std::string(kRecordArgs) +
              "if [ -e \"$5\" ]; then echo there > seen.txt; else echo gone > seen.txt; fi\n" +
              kPack);
    test::WriteText(r.dir.path / "song.ym", "an old archive");
    r.Pack("song.ym");
    EXPECT_EQ(r.Read("seen.txt"), "gone\n");
    EXPECT_EQ(r.Read("song.ym"), kArchive);
}

TEST(PackYmFile, WhenPackingFailsTheUnpackedFileIsSaved) {
    struct Case {
        const char* what;
        std::string script;
        fs::perms perms;
        std::vector<std::string> lines; // after " Packing..."
        std::optional<std::string> output;
    } cases[] = {
        {"exit status 3, nothing done",
         "#!/bin/sh\nexit 3\n",
         fs::perms::owner_all,
         {kFailed},
         kSong},
        {"exit status 1", "#!/bin/sh\nexit 1\n", fs::perms::owner_all, {kFailed}, kSong},
        {"killed", "#!/bin/sh\nkill -KILL $$\n", fs::perms::owner_all, {kFailed}, kSong},
        {"an archive written, then killed",
         std::string("#!/bin/sh\n") + kPack + "kill -KILL $$\n",
         fs::perms::owner_all,
         {kFailed},
         kArchive},
        {"exit status 0 but the temporary file left behind",
         "#!/bin/sh\n{ printf 'archive of '; cat \"$6\"; } > \"$5\"\n",
         fs::perms::owner_all,
         {kFailed},
         kSong},
        {"an archive written but exit status 1",
         std::string("#!/bin/sh\n") + kPack + "exit 1\n",
         fs::perms::owner_all,
         {kFailed},
         kArchive},
        {"exit status 0 but no archive",
         "#!/bin/sh\nrm -- \"$6\"\n",
         fs::perms::owner_all,
         {kFailed},
         std::nullopt},
        {"an archive that is a directory",
         "#!/bin/sh\nrm -- \"$6\"; mkdir \"$5\"\n",
         fs::perms::owner_all,
         {kFailed},
         std::nullopt},
        {"not executable",
         "#!/bin/sh\nexit 0\n",
         fs::perms::owner_read | fs::perms::owner_write,
         {"  *** DOS error #5", kFailed},
         kSong},
        {"an interpreter that does not exist",
         "#!/no/such/shell\nexit 0\n",
         fs::perms::owner_all,
         {"  *** DOS error #2", kFailed},
         kSong},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PackRun r(c.script, c.perms);
        test::WriteText(r.dir.path / "song.ym", "an old archive");
        r.Pack("song.ym");
        std::vector<std::string> lines{kPacking};
        lines.insert(lines.end(), c.lines.begin(), c.lines.end());
        EXPECT_EQ(r.out.str(), Lines(lines));
        EXPECT_FALSE(r.Exists(kTemporaryName));
        if (c.output) {
            EXPECT_EQ(r.Read("song.ym"), *c.output);
        } else {
            EXPECT_FALSE(fs::is_regular_file(r.dir.path / "song.ym"));
        }
    }
}

TEST(PackYmFile, AnArchiverThatIsNotThereIsDosError2) {
    PackRun r("#!/bin/sh\n");
    r.archiver = r.dir / "bin/missing";
    r.Pack("-song.ym");
    EXPECT_EQ(r.out.str(), Lines({kPacking, "  *** DOS error #2", kFailed}));
    EXPECT_EQ(r.Read("-song.ym"), kSong);
    EXPECT_FALSE(r.Exists(kTemporaryName));
}

} // namespace
} // namespace kovax::ym
