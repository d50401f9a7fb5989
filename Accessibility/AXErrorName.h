#pragma once

#include <cstdint>
#include <string>

namespace corvaline {

// The printable name that reports keep beside an accessibility error code; derived
// from the code alone.
std::string axErrorName(int64_t code);

}  // namespace corvaline
