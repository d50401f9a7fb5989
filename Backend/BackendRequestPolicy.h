#pragma once

// Where backend requests may go. No backend serves this product yet, so every exchange
// that carries the install identity stays on this machine's loopback interface, unless the
// build option CORVALINE_BACKEND_ALLOWS_REMOTE_HOSTS lets it reach https hosts; anything
// else fails at once, before any name lookup or connection.

#include <string_view>

#include "Platform/Core/Concurrency/Async.h"
#include "Platform/Network/NetworkRequest.h"
#include "Platform/Network/NetworkTransport.h"

namespace corvaline {

class BackendRequestPolicy final {
public:
    BackendRequestPolicy() = delete;

    static bool allowsRemoteHosts();
    static bool allows(std::string_view url);

    // Sends through `transport` what the policy allows; NetworkTransportError (notAllowed) otherwise.
    static Async<NetworkResponse> send(std::shared_ptr<NetworkTransport> transport, NetworkRequest request);
};

}  // namespace corvaline
