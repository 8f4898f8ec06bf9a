// libFuzzer entry: see ConvertInput in convert_harness.h.
#include "convert_harness.h"

#include <cstdio>
#include <cstdlib>

// Printing the problem and then aborting turns a broken promise into a crash, which libFuzzer
// reports along with its input.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::optional<std::string> problem = kovax::fuzz::ConvertInput({data, size});
    if (problem) {
        std::fprintf(stderr, "convert_fuzz: %s\n", problem->c_str());
        std::abort();
    }
    return 0;
}
