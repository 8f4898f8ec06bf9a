// The signal guard, each case in a process of its own (a death test): what it
// removes, the child it stops, the status the program ends with.
#include "platform/private_directory.h"
#include "platform/process.h"
#include "platform/signals.h"
#include "support/run_command.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

namespace kovax::platform {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// Sends `signal` to this process after `delayMs`, from a thread of its own.
void SignalLater(int signal, int delayMs) {
    std::thread([signal, delayMs] {
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        ::kill(::getpid(), signal);
    }).detach();
}

// The death tests fork (gtest's "fast" style): the child sees the parent's folder.
class SignalGuardTest : public testing::Test {
protected:
    TempDir dir;
};

TEST_F(SignalGuardTest, ASignalRemovesWhatIsRememberedAndEndsTheProgramWithIt) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        EXPECT_EXIT(
            {
                SignalGuard guard;
                PrivateDirectory work(dir.path.string(), &guard, "out.ym");
                std::ofstream(work.Path() + "/song.bin") << "half a song";
                {
                    const SignalGuard::Held held = guard.Hold();
                    std::ofstream(dir.path / "lone.tmp") << "x";
                    guard.Remember(held, (dir.path / "lone.tmp").string());
                }
                ::kill(::getpid(), signal);
                std::this_thread::sleep_for(std::chrono::seconds(10));
                std::exit(0);
            },
            testing::KilledBySignal(signal), "");
        EXPECT_TRUE(fs::is_empty(dir.path));
    }
}

TEST_F(SignalGuardTest, WhatIsForgottenStays) {
    EXPECT_EXIT(
        {
            SignalGuard guard;
            const std::string kept = (dir.path / "kept.ym").string();
            std::ofstream(kept) << "complete";
            {
                const SignalGuard::Held held = guard.Hold();
                guard.Remember(held, kept);
                guard.Forget(held, kept); // it got its final place
            }
            ::kill(::getpid(), SIGTERM);
            std::this_thread::sleep_for(std::chrono::seconds(10));
            std::exit(0);
        },
        testing::KilledBySignal(SIGTERM), "");
    EXPECT_TRUE(fs::exists(dir.path / "kept.ym"));
}

// A child the program waits for is killed and reaped before the program ends.
TEST_F(SignalGuardTest, TheChildIsStoppedAndWaitedFor) {
    const std::string pidFile = (dir.path / "child.pid").string();
    EXPECT_EXIT(
        {
            SignalGuard guard;
            SignalLater(SIGINT, 200);
            RunChild("/bin/sh", {"sh", "-c", "echo $$ > '" + pidFile + "'; exec sleep 30"}, &guard);
            std::exit(0); // the child ended first: wrong
        },
        testing::KilledBySignal(SIGINT), "");
    std::ifstream in(pidFile);
    pid_t child = 0;
    ASSERT_TRUE(in >> child);
    EXPECT_EQ(::kill(child, 0), -1) << "the child still runs";
}

// After the guard, the program ends as usual: exit status, or a late signal.
TEST_F(SignalGuardTest, WithoutASignalTheProgramEndsAsItWould) {
    EXPECT_EXIT(
        {
            { SignalGuard guard; }
            std::exit(3);
        },
        testing::ExitedWithCode(3), "");
    EXPECT_EXIT(
        {
            {
                SignalGuard guard;
                const ChildResult child = RunChild("/bin/sh", {"sh", "-c", "exit 7"}, &guard);
                if (!child.exited || child.exitStatus != 7) {
                    std::exit(1);
                }
            }
            ::kill(::getpid(), SIGTERM);
            std::this_thread::sleep_for(std::chrono::seconds(10));
            std::exit(0);
        },
        testing::KilledBySignal(SIGTERM), "");
}

// A signal the program was started with ignored (nohup) stays ignored, and the
// child starts with the signal mask the program had.
TEST_F(SignalGuardTest, AnIgnoredSignalStaysIgnored) {
    EXPECT_EXIT(
        {
            std::signal(SIGHUP, SIG_IGN);
            SignalGuard guard;
            ::kill(::getpid(), SIGHUP);
            const ChildResult child =
                RunChild("/bin/sh", {"sh", "-c", "kill -TERM $$; sleep 1; exit 0"}, &guard);
            std::exit(child.signaled && child.signal == SIGTERM ? 4 : 5);
        },
        testing::ExitedWithCode(4), "");
}

} // namespace
} // namespace kovax::platform
