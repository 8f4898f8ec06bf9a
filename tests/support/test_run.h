// A fresh run record with its console bound to strings, for in-process tests.
#pragma once

#include "driver/run.h"
#include "support/console_lines.h"

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace kovax::test {

struct TestRun {
    std::ostringstream out;
    std::istringstream in;
    std::unique_ptr<Run> run = std::make_unique<Run>();

    explicit TestRun(const std::string& input = "") : in(input) {
        run->console = platform::Console{&out, &in};
    }

    Run& operator*() { return *run; }
    Run* operator->() { return run.get(); }

    // The console text so far, and forget it.
    std::string TakeOutput() {
        std::string text = out.str();
        out.str("");
        return text;
    }
};

} // namespace kovax::test
