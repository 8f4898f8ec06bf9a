// Text helpers shared by the converter's readers and its command line.
#pragma once

#include <string>

namespace kovax::platform {

// `text` with each byte from "a" to "z" replaced by its capital; every other
// byte, letters outside that range included, stays as it is.
std::string UpperCase(std::string text);

} // namespace kovax::platform
