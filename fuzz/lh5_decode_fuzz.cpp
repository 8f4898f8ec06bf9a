// libFuzzer entry: see DecodeInput in harness.h.
#include "harness.h"

#include <cstdio>
#include <cstdlib>

// The problem is printed before the abort, since the abort ends the process and libFuzzer then
// keeps the input as a crash.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::optional<std::string> problem = kovax::fuzz::DecodeInput({data, size});
    if (problem) {
        std::fprintf(stderr, "lh5_decode_fuzz: %s\n", problem->c_str());
        std::abort();
    }
    return 0;
}
