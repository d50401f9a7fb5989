#pragma once

#include <string_view>

namespace corvaline {

// Which addresses the system may fetch from: https anywhere, local files, and plain http only
// to this machine's loopback interface (the test servers). Anything else is refused before a
// connection is made.
class NetworkURLPolicy final {
public:
    NetworkURLPolicy() = delete;

    static bool allows(std::string_view url);
    // Whether `host` names the loopback interface ("localhost", 127.0.0.0/8, "::1").
    static bool isLoopbackHost(std::string_view host);
};

}  // namespace corvaline
