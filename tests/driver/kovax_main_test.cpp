// Whole runs in this process: which arguments are switches, and what finding
// the archiver or not means for the run.
#include "driver/driver.h"
#include "support/console_lines.h"
#include "support/run_command.h"
#include "xmbuild/xm_builder.h"

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <sstream>

#include <gtest/gtest.h>

namespace kovax::driver {
namespace {

namespace fs = std::filesystem;
using namespace kovax::test;
using namespace kovax::xmbuild;

using test::InDirectory;

// One pattern of one row, no instruments: the smallest song that converts.
std::vector<std::uint8_t> TinySong() {
    XmModule m;
    m.orders = {0};
    m.patterns.push_back(EmptyPattern(1));
    return BuildXm(m);
}

// The first four bytes of a file: "YM5!" for an unpacked YM5 file.
std::string FileTag(const fs::path& path) {
    const std::vector<std::uint8_t> bytes = ReadBytes(path);
    return std::string(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(
                                                          std::min<std::size_t>(bytes.size(), 4)));
}

struct MainRun {
    TempDir dir;
    std::ostringstream out;
    std::istringstream in;
    platform::Console console{&out, &in};
    Environment env;

    MainRun() {
        // A stand-in archiver that takes the YM file whole under the archive's name.
        fs::create_directories(dir.path / "bin");
        WriteText(dir.path / "bin/kovax-lha", "#!/bin/sh\nmv -- \"$6\" \"$5\"\n");
        fs::permissions(dir.path / "bin/kovax-lha", fs::perms::owner_all);
        fs::create_directories(dir.path / "empty");
        env.executableDir = "";
    }

    int Run(const std::vector<std::string>& args) {
        InDirectory cwd(dir.path);
        return KovaxMain(args, env, console);
    }
};

TEST(KovaxMain, TheFirstTwoArgumentsAreFileNamesNotSwitches) {
    MainRun r;
    r.env.path = r.dir / "bin";
    WriteBytes(r.dir.path / "-nopack", TinySong());
    // Names the switch reader would take are refused before anything is looked at.
    EXPECT_EQ(r.Run({"-nopack", "-ym3b"}), 1);
    EXPECT_EQ(r.out.str(), Lines({kBanner, kGoOn, "  *** Switches go after the two file names."}));
    EXPECT_FALSE(fs::exists(r.dir.path / "-ym3b"));
    // Written as paths they are file names: packed (no -nopack), a YM5 file
    // (no -ym3b), and no switch reported; so is a '-' name no switch begins like.
    r.out.str("");
    EXPECT_EQ(r.Run({"./-nopack", "./-ym3b"}), 0);
    EXPECT_EQ(FileTag(r.dir.path / "-ym3b"), "YM5!");
    EXPECT_EQ(r.Run({"./-nopack", "-song.ym"}), 0);
    EXPECT_EQ(FileTag(r.dir.path / "-song.ym"), "YM5!");
    EXPECT_EQ(r.out.str(), Lines({kBanner, kGoOn, " Converting...", " Saving...", " Packing...",
                                  kBanner, kGoOn, " Converting...", " Saving...", " Packing..."}));
    EXPECT_FALSE(fs::exists(r.dir.path / "!!tmpym.bin"));
}

TEST(KovaxMain, WithoutAnArchiverTheFileIsSavedUnpacked) {
    MainRun r;
    r.env.path = r.dir / "empty";
    WriteBytes(r.dir.path / "song.xm", TinySong());
    EXPECT_EQ(r.Run({"song.xm", "song.ym"}), 0);
    EXPECT_EQ(r.out.str(), Lines({kBanner, kGoOn, kNoArchiver, " Converting...", " Saving..."}));
    EXPECT_EQ(FileTag(r.dir.path / "song.ym"), "YM5!");
    EXPECT_FALSE(fs::exists(r.dir.path / "!!tmpym.bin"));
}

TEST(KovaxMain, NopackWithAnArchiverSavesUnpackedWithoutTheWarning) {
    MainRun r;
    r.env.path = r.dir / "bin";
    WriteBytes(r.dir.path / "song.xm", TinySong());
    EXPECT_EQ(r.Run({"song.xm", "song.ym", "-nopack"}), 0);
    EXPECT_EQ(r.out.str(), Lines({kBanner, kGoOn, " Converting...", " Saving..."}));
    EXPECT_TRUE(fs::is_regular_file(r.dir.path / "song.ym"));
}

} // namespace
} // namespace kovax::driver
