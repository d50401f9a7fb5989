#pragma once

// The transport of the process, on libcurl. Each transfer blocks a thread of the session's
// own worker pool, never the main thread; the awaiting task goes on on its executor.
// Addresses that NetworkURLPolicy refuses fail before any connection. Redirects are not
// followed: the answer is what the addressed server said.

#include <cstddef>
#include <memory>

#include "Platform/Core/Concurrency/WorkerPool.h"
#include "Platform/Network/NetworkTransport.h"

namespace corvaline {

class NetworkSession final : public NetworkTransport {
public:
    // An answer body larger than this fails the transfer.
    static constexpr std::size_t maximumResponseBytes = std::size_t{16} * 1024 * 1024;

    explicit NetworkSession(std::shared_ptr<WorkerPool> workers);

    // The session of the process, made on first use.
    static std::shared_ptr<NetworkSession> shared();

    Async<NetworkResponse> send(NetworkRequest request) override;

private:
    std::shared_ptr<WorkerPool> workers_;
};

}  // namespace corvaline
