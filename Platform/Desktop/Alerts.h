#pragma once

// Alerts: a message with buttons, answered by the user. The answer is awaited (nothing runs a
// nested event loop); in the simulated desktop tests script or give it.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// Declared only, so that the desktop's users that keep alert records do not parse the coroutine
// layer; runAlert's callers include Platform/Core/Concurrency/Async.h.
namespace corvaline {
template <class T>
class Async;
}  // namespace corvaline

namespace corvaline::desktop {

enum class AlertStyle { warning,
                        informational,
                        critical };

struct Alert {
    AlertStyle style = AlertStyle::warning;
    std::string messageText{};
    std::string informativeText{};
    std::vector<std::string> buttons{};  // the first is the default
    bool operator==(const Alert&) const = default;
};

// Shows the alert and answers the button chosen, counting from 0; absent when the alert went
// away without an answer.
Async<std::optional<size_t>> runAlert(Alert alert);

}  // namespace corvaline::desktop
