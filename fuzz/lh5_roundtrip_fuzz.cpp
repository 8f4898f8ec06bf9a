// libFuzzer entry: see RoundTripInput in harness.h.
#include "harness.h"

#include <cstdio>
#include <cstdlib>

// A mismatch must end in abort to count as a finding; returning 0 tells libFuzzer that the input
// passed.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::optional<std::string> problem = kovax::fuzz::RoundTripInput({data, size});
    if (problem) {
        std::fprintf(stderr, "lh5_roundtrip_fuzz: %s\n", problem->c_str());
        std::abort();
    }
    return 0;
}
