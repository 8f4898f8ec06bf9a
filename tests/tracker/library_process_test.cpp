// The tracker library in a process of its own: what its end does to the
// replay, and that it does not outlive the song.
#include "tracker_fixture.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sys/types.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

namespace kovax::tracker::test {
namespace {

// The processes this test program has started, as the kernel lists them.
std::vector<pid_t> Children() {
    std::vector<pid_t> children;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream list(task.path() / "children");
        for (pid_t pid = 0; list >> pid;) {
            children.push_back(pid);
        }
    }
    return children;
}

// An XM of 256 positions of a 64-row pattern at speed 31: half a million
// ticks, far more than the pipe holds before the library's process waits.
std::vector<std::uint8_t> LongSong() {
    XmModule m = TrackerXm(64, 31);
    m.orders.assign(256, 0);
    m.patterns[0].Set(0, 0, XmCell{49, 1, 0, 0, 0});
    return BuildXm(m);
}

TEST(LibraryProcess, ItsEndBeforeTheSongsIsALibraryFault) {
    ASSERT_TRUE(Children().empty());
    std::ostringstream out;
    platform::Console console{&out, nullptr};
    storage::Xms xms;
    std::optional<storage::ModuleStores> stores = storage::AllocateModuleStores(xms, console);
    std::optional<storage::FrameStore> frames = storage::AllocateFrameStore(xms, console);
    ASSERT_TRUE(stores && frames);
    std::optional<TrackerSong> song = LoadSong(LongSong());
    ASSERT_TRUE(song);
    const std::vector<pid_t> library = Children();
    ASSERT_EQ(library.size(), 1u);
    ::kill(library[0], SIGKILL); // as a fault in the library would end it
    EXPECT_THROW(ReplaySong(*song, TrackerSettings{}, *frames, stores->samples, nullptr),
                 LibraryFault);
    song.reset();
    EXPECT_TRUE(Children().empty()); // reaped
}

TEST(LibraryProcess, ItEndsWithTheSongAndWhatItCannotReadIsNoModule) {
    {
        const TrackerRun run = Replay(LongSong(), TrackerSettings{});
        EXPECT_GT(run.result.replay.frameCount, 0);
    }
    EXPECT_TRUE(Children().empty());
    const std::string text = "no module here";
    EXPECT_FALSE(LoadSong(std::vector<std::uint8_t>(text.begin(), text.end())));
    EXPECT_TRUE(Children().empty());
}

} // namespace
} // namespace kovax::tracker::test
