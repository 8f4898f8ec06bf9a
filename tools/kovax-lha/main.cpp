// kovax-lha: the LHA archiver that packs KOVAX's YM files. Every failure ends
// here, as one line on standard error and exit code 1, 8 when memory ran out
// (the DOS code for it, as kovax gives), or 101 when a write found the disk
// full (or a file-size limit reached), so that kovax can tell that case from
// the others.
#include "commands.h"
#include "failure.h"
#include "lzh/lzh.h"
#include "member_name.h"
#include "options.h"
#include "platform/io_error.h"
#include "platform/signals.h"

#include <csignal>
#include <iostream>
#include <new>
#include <string>
#include <vector>

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitNoMemory = 8;
constexpr int kExitDiskFull = 101; // the same number as kovax's own

// Every message passes Printable whole: besides the names, it may echo a
// command or switch the user typed.
int Fail(const std::string& message, int code = kExitFailure) {
    std::cerr << "kovax-lha: " << kovax::lha::Printable(message) << '\n';
    return code;
}

} // namespace

int main(int argc, char** argv) {
    using namespace kovax;
    // First, before any thread: SIGINT, SIGTERM and SIGHUP then remove the
    // temporary file and end the program as usual.
    platform::SignalGuard signals;
    // A file-size limit then fails the write with EFBIG, a full disk, instead
    // of killing the program and leaving the temporary file behind.
    std::signal(SIGXFSZ, SIG_IGN);
    const std::vector<std::string> args(argv + 1, argv + argc);
    lha::Options options;
    try {
        options = lha::ParseCommandLine(args);
        if (options.command == lha::Command::Help) {
            std::cout << lha::UsageText();
        } else if (options.command == lha::Command::Version) {
            std::cout << lha::VersionText();
        } else {
            lha::RunCommand(options, std::cout, &signals);
        }
        std::cout.flush();
        if (!std::cout) {
            return Fail("cannot write to standard output");
        }
        return 0;
    } catch (const lha::UsageError& error) {
        std::cerr << "kovax-lha: " << lha::Printable(error.what()) << '\n' << lha::UsageText();
        return kExitFailure;
    } catch (const lha::Failure& error) {
        return Fail(error.what());
    } catch (const lzh::LzhError& error) {
        return Fail(lha::Printable(options.archive) + ": " + error.what());
    } catch (const platform::IoError& error) {
        Fail(error.what());
        return error.code() == platform::kExitShortWrite ? kExitDiskFull : kExitFailure;
    } catch (const std::bad_alloc&) {
        return Fail("out of memory", kExitNoMemory);
    } catch (const std::exception& error) {
        return Fail(std::string("internal error: ") + error.what());
    }
}
