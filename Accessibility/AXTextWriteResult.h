#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace corvaline {

// What became of one write of text into another application.
struct AXTextWriteResult {
    bool attempted = false;                // whether the write was sent to the host
    bool succeeded = false;                // whether the host accepted it
    std::optional<int64_t> axErrorCode{};  // absent when nothing was sent
    std::string axErrorName{};             // the code's printable name, or why nothing was sent

    // A write that was sent and answered with this code (0 is success).
    static AXTextWriteResult fromAXError(int32_t code);
    // What a caller hands on when it decides not to write.
    static const AXTextWriteResult cancelledBeforeAttempt;
    static AXTextWriteResult notAttempted(std::string reason);

    bool operator==(const AXTextWriteResult&) const = default;
};

inline const AXTextWriteResult AXTextWriteResult::cancelledBeforeAttempt{
    .attempted = false, .succeeded = false, .axErrorCode = std::nullopt, .axErrorName = "cancelledBeforeAttempt"};

}  // namespace corvaline
