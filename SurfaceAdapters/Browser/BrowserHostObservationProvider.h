#pragma once

// Takes the one snapshot of a browser's focused page that routing acts on. For Chrome it also
// switches the browser's accessibility tree on when the page cannot be read, at most twice per
// process launch and focus scope; the activation tables are process-wide. Main thread only.

#include "Accessibility/AXUIElement.h"
#include "Platform/Core/Concurrency/Clock.h"
#include "SurfaceAdapters/Browser/BrowserHostObservation.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace corvaline {

struct BrowserProcessIdentity {
    int32_t processIdentifier = 0;
    std::optional<Date> launchDate{};
    bool operator==(const BrowserProcessIdentity&) const = default;
    auto operator<=>(const BrowserProcessIdentity&) const = default;
};

struct BrowserFocusScope {
    std::optional<std::string> focusedWindowIdentity{};
    std::optional<std::string> focusedElementIdentity{};
    bool operator==(const BrowserFocusScope&) const = default;
};

struct ChromiumActivationRetryState {
    BrowserFocusScope focusScope;
    int64_t attemptCount = 0;
    bool operator==(const ChromiumActivationRetryState&) const = default;
};

class BrowserHostObservationProvider final {
public:
    BrowserHostObservationProvider() = delete;

    static constexpr float readTimeout = 0.025f;
    static constexpr float activationTimeout = 0.05f;

    // Always an observation; what is missing is told by its route evidence.
    static std::shared_ptr<const BrowserHostObservation> observe(int32_t processIdentifier,
                                                                 std::string_view targetBundleId);

    // The process-wide activation tables, for tests.
    static bool hasChromiumActivationSucceeded(const BrowserProcessIdentity& identity);
    static std::optional<ChromiumActivationRetryState> chromiumActivationRetryState(const BrowserProcessIdentity& identity);
    static void resetChromiumActivationState();

    // Seconds since 1 January 2001.
    static double referenceInterval(Date date);
};

}  // namespace corvaline
