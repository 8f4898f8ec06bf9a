// kovax: converts a four-channel XM module into a YM file.
#include "driver/driver.h"
#include "platform/paths.h"
#include "platform/signals.h"

#include <csignal>
#include <cstdlib>
#include <iostream>

namespace {

std::optional<std::string> Variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

} // namespace

int main(int argc, char** argv) {
    using namespace kovax;
    // First, before any thread or child: SIGINT, SIGTERM and SIGHUP then
    // remove what the run made and end it as usual.
    platform::SignalGuard signals;
    // A file-size limit then fails the write with EFBIG, which the run reports
    // as a full disk, instead of killing it without a word.
    std::signal(SIGXFSZ, SIG_IGN);
    const std::vector<std::string> args(argv + 1, argv + argc);
    driver::Environment env;
    env.path = Variable("PATH");
    env.executableDir = platform::ExecutableDirectory();
    env.xmsSetting = Variable("KOVAX_XMS_KB");
    env.signals = &signals;
    platform::Console console{&std::cout, &std::cin};
    return driver::KovaxMain(args, env, console);
}
