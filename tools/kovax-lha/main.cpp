// kovax-lha: the LHA archiver that packs KOVAX's YM files. Every failure ends
// here, as one line on standard error and exit code 1.
#include "commands.h"
#include "failure.h"
#include "lzh/lzh.h"
#include "member_name.h"
#include "options.h"
#include "platform/io_error.h"

#include <iostream>
#include <new>
#include <string>
#include <vector>

namespace {

constexpr int kExitFailure = 1;

// Every message passes Printable whole: besides the names, it may echo a
// command or switch the user typed.
int Fail(const std::string& message) {
    std::cerr << "kovax-lha: " << kovax::lha::Printable(message) << '\n';
    return kExitFailure;
}

} // namespace

int main(int argc, char** argv) {
    using namespace kovax;
    const std::vector<std::string> args(argv + 1, argv + argc);
    lha::Options options;
    try {
        options = lha::ParseCommandLine(args);
        if (options.command == lha::Command::Help) {
            std::cout << lha::UsageText();
        } else if (options.command == lha::Command::Version) {
            std::cout << lha::VersionText();
        } else {
            lha::RunCommand(options, std::cout);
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
        return Fail(error.what());
    } catch (const std::bad_alloc&) {
        return Fail("out of memory");
    } catch (const std::exception& error) {
        return Fail(std::string("internal error: ") + error.what());
    }
}
