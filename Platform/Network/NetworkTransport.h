#pragma once

// Sends one request and waits for its answer. The system's transfers go through
// NetworkSession; tests and callers that need another road put a substitute in its place.
//
//     NetworkResponse response = co_await NetworkSession::shared()->send(request);
//
// A transfer that cannot complete (address refused, no connection, time-out) raises
// NetworkTransportError; cancelling the awaiting task ends the transfer and raises
// CancellationError.

#include <exception>
#include <string>

#include "Platform/Core/Concurrency/Async.h"
#include "Platform/Network/NetworkRequest.h"

namespace corvaline {

class NetworkTransportError final : public std::exception {
public:
    enum class Kind {
        notAllowed,
        cannotConnect,
        timedOut,
        failed,
    };

    NetworkTransportError(Kind kind, std::string description) : kind_(kind), description_(std::move(description)) {}

    Kind kind() const { return kind_; }
    const char* what() const noexcept override { return description_.c_str(); }

private:
    Kind kind_;
    std::string description_;
};

class NetworkTransport {
public:
    virtual ~NetworkTransport() = default;
    virtual Async<NetworkResponse> send(NetworkRequest request) = 0;
};

}  // namespace corvaline
