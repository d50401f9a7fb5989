#pragma once

// Faults in the use of the concurrency layer that must not become undefined
// behaviour: a continuation resumed twice or dropped unresumed, a second
// consumer of a stream, a test executor that never goes idle. They are
// reported here and the offending operation is refused.
//
//     auto previous = setConcurrencyMisuseHandler([&](std::string_view m) { seen.push_back(std::string(m)); });
//
// The default handler writes the message to standard error.

#include <functional>
#include <string_view>

namespace corvaline {

using ConcurrencyMisuseHandler = std::function<void(std::string_view message)>;

// Reports a misuse to the installed handler. Any thread.
void reportConcurrencyMisuse(std::string_view message);

// Installs a handler (an empty one restores the default) and returns the previous one.
ConcurrencyMisuseHandler setConcurrencyMisuseHandler(ConcurrencyMisuseHandler handler);

}  // namespace corvaline
