// Finding the archiver, and packing with it. The archiver here is a stand-in
// shell script, so that every way a child can end is met. Each packing works
// in a directory of its own: the song and the archive in work/ (the run's own
// directory), the output beside it.
#include "platform/console.h"
#include "platform/io_error.h"
#include "support/console_lines.h"
#include "support/io_errors.h"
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

using test::InDirectory;

// The mode is set last, after the text is written, because a mode without write permission, as one
// search case uses, could keep the text from being written. The call replaces the whole mode, so
// the script ends up with exactly `perms`, whatever mode the file was created with.
void Script(const fs::path& file, const std::string& text, fs::perms perms = fs::perms::owner_all) {
    fs::create_directories(file.parent_path());
    test::WriteText(file, text);
    fs::permissions(file, perms);
}

// An archiver with no commands after its interpreter line, which is enough for the search tests:
// they compare the path found, not what running it does.
void Executable(const fs::path& file) {
    Script(file, "#!/bin/sh\n");
}

// Each case lays out files under a fresh root, then searches with `exe` as the program directory
// and `cwd` as the current one. An empty `found` means that no archiver was located. Directories
// named in PATH are not created unless the case puts something there, so "@/a:@/b:@/c" also shows
// that a missing entry is passed over.
TEST(LocateArchiver, SearchOrder) {
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> files; // in the root of the test directory
        std::optional<std::string> path;            // PATH, with "@" for the test directory
        bool besideKovax;                           // an archiver beside the executable
        std::string found;                          // "@" for the test directory
    } cases[] = {
        {"never the current directory by itself",
         [](const fs::path& d) { Executable(d / "cwd/kovax-lha"); }, "@/b", false, ""},
        {"beside kovax before the current directory and PATH",
         [](const fs::path& d) { Executable(d / "cwd/kovax-lha"), Executable(d / "b/kovax-lha"); },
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
        {"an empty entry is the current directory",
         [](const fs::path& d) { Executable(d / "cwd/kovax-lha"), Executable(d / "b/kovax-lha"); },
         "@/a::@/b", false, "./kovax-lha"},
        {"an empty entry at the end", [](const fs::path& d) { Executable(d / "cwd/kovax-lha"); },
         "@/a:", false, "./kovax-lha"},
        {"a dot is the current directory",
         [](const fs::path& d) { Executable(d / "cwd/kovax-lha"), Executable(d / "b/kovax-lha"); },
         ".:@/b", false, "./kovax-lha"},
        {"an empty entry without an archiver there",
         [](const fs::path& d) { Executable(d / "b/kovax-lha"); }, "::@/b:", false,
         "@/b/kovax-lha"},
        {"a directory of that name does not count",
         [](const fs::path& d) {
             // A directory of that name stands at every place searched before b: beside the
             // program, in the current directory through the empty first entry, and in a. The
             // result is b's file only if all three are passed over.
             fs::create_directories(d / "cwd/kovax-lha");
             fs::create_directories(d / "exe/kovax-lha");
             fs::create_directories(d / "a/kovax-lha");
             Executable(d / "b/kovax-lha");
         },
         ":@/a:@/b", false, "@/b/kovax-lha"},
        {"a file that may not be executed does not count",
         [](const fs::path& d) {
             // Two modes without the execute bit, one with write permission and one without, each
             // at a place that comes before b in the search.
             Script(d / "cwd/kovax-lha", "#!/bin/sh\n",
                    fs::perms::owner_read | fs::perms::owner_write);
             Script(d / "exe/kovax-lha", "#!/bin/sh\n", fs::perms::owner_read);
             Executable(d / "b/kovax-lha");
         },
         ".:@/b", false, "@/b/kovax-lha"},
        {"a link to an archiver counts",
         [](const fs::path& d) {
             // The link's target lies outside every searched directory, so it can be found through
             // the link alone. The expected result is the link's own path, not the target's.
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
        // Both directories exist in every case, even when they stay empty: `cwd` is entered below,
        // and `exe` is handed to the search.
        fs::create_directories(dir.path / "cwd");
        fs::create_directories(dir.path / "exe");
        c.files(dir.path);
        if (c.besideKovax) {
            Executable(dir.path / "exe/kovax-lha");
        }
        // Replaces each "@" by the root and goes on searching behind the inserted text, so an "@"
        // within the root itself is not replaced again, which would never end. With the root
        // /tmp/t, "@/a:@/b" becomes "/tmp/t/a:/tmp/t/b". Text without "@", such as "./kovax-lha"
        // or the empty result, comes back unchanged.
        auto expand = [&root](std::string text) {
            for (std::size_t at = text.find('@'); at != std::string::npos;
                 at = text.find('@', at + root.size())) {
                text.replace(at, 1, root);
            }
            return text;
        };
        // An unset PATH stays nullopt and does not become an empty string, since an empty PATH
        // entry has a meaning of its own in this search.
        const std::optional<std::string> path =
            c.path ? std::optional<std::string>(expand(*c.path)) : std::nullopt;
        // Entered before the search because empty and dot entries are looked up relative to the
        // current directory. Declared after `dir`, it is destroyed before it.
        InDirectory cwd(dir.path / "cwd");
        EXPECT_EQ(LocateArchiver(root + "/exe", path), expand(c.found));
    }
}

// An empty program directory must not end the search: with a PATH the archiver in b is still
// found, and without one there is nowhere left to look, so the result is empty.
TEST(LocateArchiver, AnUnknownProgramDirectoryIsSkipped) {
    TempDir dir;
    Executable(dir.path / "b/kovax-lha");
    InDirectory cwd(dir.path);
    EXPECT_EQ(LocateArchiver("", dir / "b"), dir / "b/kovax-lha");
    EXPECT_EQ(LocateArchiver("", std::nullopt), "");
}

// The stand-in archivers. Each writes its arguments to args.txt, one a line.
constexpr const char* kRecordArgs = "#!/bin/sh\nprintf '%s\\n' \"$@\" > args.txt\n";
// The archiver's arguments are m, -m, -h0, -n2, the archive and the song, so "$5" is the archive
// and "$6" the song. The song is deleted only when the archive was written. There is no
// interpreter line here, so this has to follow a text that has one.
constexpr const char* kPack = "{ printf 'archive of '; cat \"$6\"; } > \"$5\" && rm -- \"$6\"\n";

constexpr const char* kSong = "unpacked song";
// What kPack writes for kSong: its prefix followed by the song's bytes. The three constants have
// to change together.
constexpr const char* kArchive = "archive of unpacked song";

const std::string kPacking = " Packing...";
// In the failures below this is the last line printed; a DOS error, where there is one, comes
// between it and the packing line.
const std::string kFailed = "  *** Packing failed. (Saving unpacked file!)";

// One packing in a fresh directory: the song in work/ under the temporary
// name, the archiver at bin/kovax-lha, the output beside work/.
struct PackRun {
    // Members are initialised in this order: `archiver` is built from `dir`, and `console` keeps a
    // pointer to `out`, so both must come after what they use.
    TempDir dir;
    std::ostringstream out;
    platform::Console console{&out, nullptr};
    std::string archiver = dir / "bin/kovax-lha";

    explicit PackRun(const std::string& script, fs::perms perms = fs::perms::owner_all) {
        Script(archiver, script, perms);
        fs::create_directories(dir.path / "work");
        test::WriteText(dir.path / "work" / kTemporaryName, kSong);
    }

    // Packs for the output `outputName` and gives the file that is to take
    // its place; the names are relative to the test directory.
    std::optional<std::string> Pack(const std::string& outputName,
                                    const std::string& work = "work") {
        // The relative names resolve against the test directory, and the scripts' own files,
        // args.txt and seen.txt, land there too.
        InDirectory cwd(dir.path);
        return PackYmFile(archiver,
                          PackingFiles{work + "/" + kTemporaryName, work + "/song.lzh", outputName},
                          console);
    }

    // Looks below the test directory by its path, so the answer does not depend on the current
    // directory after Pack has returned.
    bool Exists(const std::string& name) const { return fs::exists(dir.path / name); }
    std::string Read(const std::string& name) const { return test::ReadText(dir.path / name); }
};

TEST(PackYmFile, AnArchiverThatExitsZeroAndTakesTheFilePacks) {
    PackRun r(std::string(kRecordArgs) + kPack);
    // The result names the finished archive, not the output. Putting it in the output's place is
    // left to the caller.
    EXPECT_EQ(r.Pack("song.ym"), "work/song.lzh");
    EXPECT_EQ(r.out.str(), Lines({kPacking}));
    EXPECT_EQ(r.Read("work/song.lzh"), kArchive);
    EXPECT_FALSE(r.Exists("work/" + std::string(kTemporaryName)));
    EXPECT_EQ(r.Read("args.txt"),
              Lines({"m", "-m", "-h0", "-n2", "work/song.lzh", "work/!!tmpym.bin"}));
}

TEST(PackYmFile, PathsThatBeginWithADashArePassedAsRelativePaths) {
    PackRun r(std::string(kRecordArgs) + kPack);
    // The constructor always makes work/, so the directory gets its dash afterwards. The archiver
    // sees "./-work/song.lzh", which cannot be taken for an option, while the name returned to the
    // caller keeps its form without "./".
    fs::rename(r.dir.path / "work", r.dir.path / "-work");
    EXPECT_EQ(r.Pack("-song.ym", "-work"), "-work/song.lzh");
    EXPECT_EQ(r.out.str(), Lines({kPacking}));
    EXPECT_EQ(r.Read("args.txt"),
              Lines({"m", "-m", "-h0", "-n2", "./-work/song.lzh", "./-work/!!tmpym.bin"}));
}

// The output is the driver's to replace: packing leaves it as it was, whatever
// the archiver does.
TEST(PackYmFile, TheOutputIsNeverTouched) {
    // One script that packs and one that fails. The script copies song.ym while it runs, so the
    // old content is checked both during the packing and after it.
    for (const char* script : {kPack, "exit 1\n"}) {
        SCOPED_TRACE(script);
        PackRun r(std::string(kRecordArgs) + "cat song.ym > seen.txt\n" + script);
        test::WriteText(r.dir.path / "song.ym", "an old archive");
        // Holds for the failing script too: a failed packing still gives a file to save, the
        // unpacked song.
        ASSERT_TRUE(r.Pack("song.ym"));
        EXPECT_EQ(r.Read("seen.txt"), "an old archive");
        EXPECT_EQ(r.Read("song.ym"), "an old archive");
    }
}

// The song fitted on the disk, the archive did not: error 101, and no file is
// to take the output's place.
TEST(PackYmFile, AnArchiverThatFoundTheDiskFullIsError101) {
    // Two ways to report a full disk: exit status 101, and death by SIGXFSZ, the signal for
    // exceeding the file size limit. Other statuses and signals are ordinary failures, as the next
    // test shows. The error names the output, not the archive being written.
    for (const char* script : {"#!/bin/sh\nexit 101\n", "#!/bin/sh\nkill -XFSZ $$\n"}) {
        SCOPED_TRACE(script);
        PackRun r(script);
        const platform::IoError error = test::CatchIoError([&] { r.Pack("song.ym"); });
        EXPECT_EQ(error.code(), 101);
        EXPECT_EQ(std::string(error.what()), "disk full while writing song.ym");
        EXPECT_EQ(r.out.str(), Lines({kPacking}));
    }
}

// Packing counts as done only when the archiver exits with 0, the song is gone and the archive is
// there as a file. Each case breaks at least one of these, or keeps the archiver from starting at
// all, which adds a DOS error line.
TEST(PackYmFile, WhenPackingFailsTheUnpackedSongIsSaved) {
    struct Case {
        const char* what;
        std::string script;
        fs::perms perms;
        std::vector<std::string> lines; // after " Packing..."
    } cases[] = {
        {"exit status 3, nothing done", "#!/bin/sh\nexit 3\n", fs::perms::owner_all, {kFailed}},
        {"exit status 1", "#!/bin/sh\nexit 1\n", fs::perms::owner_all, {kFailed}},
        {"killed", "#!/bin/sh\nkill -KILL $$\n", fs::perms::owner_all, {kFailed}},
        {"an archive written, then killed",
         std::string("#!/bin/sh\n") + kPack + "kill -KILL $$\n",
         fs::perms::owner_all,
         {kFailed}},
        {"exit status 0 but the song left behind",
         "#!/bin/sh\n{ printf 'archive of '; cat \"$6\"; } > \"$5\"\n",
         fs::perms::owner_all,
         {kFailed}},
        {"an archive written but exit status 1",
         std::string("#!/bin/sh\n") + kPack + "exit 1\n",
         fs::perms::owner_all,
         {kFailed}},
        // The song has a second name that the archiver does not know of.
        {"exit status 0, the song deleted, no archive",
         "#!/bin/sh\nrm -- \"$6\"\n",
         fs::perms::owner_all,
         {kFailed}},
        {"an archive that is a directory",
         "#!/bin/sh\nrm -- \"$6\"; mkdir \"$5\"\n",
         fs::perms::owner_all,
         {kFailed}},
        {"not executable",
         "#!/bin/sh\nexit 0\n",
         fs::perms::owner_read | fs::perms::owner_write,
         {"  *** DOS error #5", kFailed}},
        {"an interpreter that does not exist",
         "#!/no/such/shell\nexit 0\n",
         fs::perms::owner_all,
         {"  *** DOS error #2", kFailed}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PackRun r(c.script, c.perms);
        // Two cases traced: after exit status 3 with nothing done the song is still there, so the
        // result is work/!!tmpym.bin. When kPack runs and the script then exits with 1, that name
        // is gone and the result is work/!!tmpym.bin.keep. The content must be the unpacked song
        // in both.
        const std::optional<std::string> saved = r.Pack("song.ym");
        std::vector<std::string> lines{kPacking};
        lines.insert(lines.end(), c.lines.begin(), c.lines.end());
        EXPECT_EQ(r.out.str(), Lines(lines));
        ASSERT_TRUE(saved);
        EXPECT_EQ(r.Read(*saved), kSong);
        // The song itself, or, where the archiver deleted it, its second name.
        EXPECT_EQ(*saved, "work/" + std::string(kTemporaryName) +
                              (r.Exists("work/" + std::string(kTemporaryName)) ? "" : ".keep"));
    }
}

TEST(PackYmFile, AnArchiverThatIsNotThereIsDosError2) {
    PackRun r("#!/bin/sh\n");
    // Replaces the path after the constructor has written its script, so the one to be started
    // does not exist. Nothing ran, so the song is still under its temporary name, and the dash in
    // the output's name makes no difference to the result.
    r.archiver = r.dir / "bin/missing";
    EXPECT_EQ(r.Pack("-song.ym"), "work/" + std::string(kTemporaryName));
    EXPECT_EQ(r.out.str(), Lines({kPacking, "  *** DOS error #2", kFailed}));
}

} // namespace
} // namespace kovax::ym
