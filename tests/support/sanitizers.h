// Whether the tests (and the programs they run, built alike) are built with
// AddressSanitizer, whose runtime reserves far more address space than any
// `ulimit -v` a test would set.
#pragma once

namespace kovax::test {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kUnderSanitizers = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kUnderSanitizers = true;
#else
inline constexpr bool kUnderSanitizers = false;
#endif
#else
inline constexpr bool kUnderSanitizers = false;
#endif

} // namespace kovax::test
