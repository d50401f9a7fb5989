#include "Backend/BackendRequestPolicy.h"

#include "Platform/Network/NetworkURL.h"
#include "Platform/Network/NetworkURLPolicy.h"

namespace corvaline {

bool BackendRequestPolicy::allowsRemoteHosts() {
#if defined(CORVALINE_BACKEND_ALLOWS_REMOTE_HOSTS)
    return true;
#else
    return false;
#endif
}

bool BackendRequestPolicy::allows(std::string_view url) {
    if (!NetworkURLPolicy::allows(url)) return false;
    const auto parsed = NetworkURL::parse(url);
    if (!parsed || (parsed->scheme() != "http" && parsed->scheme() != "https")) return false;
    return allowsRemoteHosts() || NetworkURLPolicy::isLoopbackHost(parsed->host());
}

Async<NetworkResponse> BackendRequestPolicy::send(std::shared_ptr<NetworkTransport> transport, NetworkRequest request) {
    if (!allows(request.url)) {
        throw NetworkTransportError(NetworkTransportError::Kind::notAllowed, "The backend address is not allowed.");
    }
    co_return co_await transport->send(std::move(request));
}

}  // namespace corvaline
