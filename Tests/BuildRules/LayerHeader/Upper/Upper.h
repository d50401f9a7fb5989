#pragma once

// A header of the library's upper part, which its lower layer may not include.
namespace corvaline {
inline int corvalineProbeUpper() { return 1; }
}  // namespace corvaline
