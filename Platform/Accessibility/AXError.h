#pragma once

#include <cstdint>
#include <string>

namespace corvaline::ax {

// The answer code of every accessibility request. Only the codes below are ever
// answered by this layer; callers keep the code as a plain number so that an
// unknown code from a later host still travels unchanged.
using ErrorCode = int32_t;

inline constexpr ErrorCode success = 0;
inline constexpr ErrorCode invalidElement = -25202;
inline constexpr ErrorCode cannotComplete = -25204;  // also a request that outlived its timeout
inline constexpr ErrorCode attributeUnsupported = -25205;
inline constexpr ErrorCode apiDisabled = -25211;
inline constexpr ErrorCode noValue = -25212;

// "success", "noValue", ... for the codes above, "AXError(<code>)" for any other.
std::string errorCodeName(ErrorCode code);

}  // namespace corvaline::ax
