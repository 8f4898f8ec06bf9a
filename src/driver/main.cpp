// kovax: converts a four-channel XM module into a YM file.
#include "driver/driver.h"
#include "driver/run.h"

#include <cstdlib>
#include <iostream>
#include <memory>

namespace {

std::optional<std::string> Variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

} // namespace

int main(int argc, char** argv) {
    auto run = std::make_unique<kovax::Run>();
    run->console = kovax::platform::Console{&std::cout, &std::cin};
    for (int i = 1; i < argc; ++i) {
        run->args.emplace_back(argv[i]);
    }
    run->env.path = Variable("PATH");
    run->env.executableDir = kovax::platform::ExecutableDirectory();
    run->xms.setting = Variable("KOVAX_XMS_KB");
    return kovax::driver::KovaxMain(*run);
}
