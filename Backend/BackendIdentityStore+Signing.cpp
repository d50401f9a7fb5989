// Signing backend requests with the install identity's key, and the entry points that
// build a request and return it signed.

#include <cmath>
#include <cstdint>

#include <nlohmann/json.hpp>

#include "Backend/BackendBase64.h"
#include "Backend/BackendConfiguration.h"
#include "Backend/BackendIdentityStore.h"
#include "Platform/Core/Concurrency/MainThread.h"
#include "Platform/Core/JSONText.h"
#include "Platform/Crypto/P256.h"
#include "Platform/Crypto/SHA256.h"
#include "Platform/Network/NetworkURL.h"

namespace corvaline {

namespace {

std::string uppercasedASCII(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

// The API base URL with each non-empty "/"-separated part of `endpoint` as one more path component.
NetworkRequest builtRequest(const std::string& apiBaseURL, std::string_view endpoint, std::string method,
                            std::optional<std::string> body, const std::string& appVersion) {
    auto url = NetworkURL::parse(apiBaseURL);
    if (!url) throw NetworkTransportError(NetworkTransportError::Kind::notAllowed, "The backend address is not valid.");
    size_t start = 0;
    while (start <= endpoint.size()) {
        const size_t end = std::min(endpoint.find('/', start), endpoint.size());
        if (end > start) url = url->appendingPathComponent(endpoint.substr(start, end - start));
        start = end + 1;
    }
    NetworkRequest request{.url = url->text(),
                           .method = std::move(method),
                           .body = std::move(body),
                           .timeout = BackendIdentityStore::backendRequestTimeout};
    request.headers.setValue("X-Corvaline-App-Version", appVersion);
    return request;
}

}  // namespace

NetworkRequest BackendIdentityStore::signRequest(const NetworkRequest& request, const std::optional<std::string>& body,
                                                 const StoredIdentity& stored) {
    if (!isRegistered(stored) || request.url.empty()) throw BackendError::signingFailed();
    const auto url = NetworkURL::parse(request.url);
    if (!url) throw BackendError::signingFailed();
    const auto keyBytes = decodePrivateKeyRaw(stored.privateKeyRaw);
    if (!keyBytes) throw BackendError::invalidStoredIdentity();
    const auto key = crypto::P256SigningKey::fromRawRepresentation(*keyBytes);

    const auto timestamp = static_cast<int64_t>(std::floor(Clock::now().secondsSince1970));
    std::string nonce = crypto::UUID::random().uuidString();
    std::erase(nonce, '-');
    const std::string& signedBody = body ? *body : (request.body ? *request.body : std::string());
    const std::string method =
        request.method && !request.method->empty() ? uppercasedASCII(*request.method) : std::string("GET");
    const std::string target = url->query() ? url->path() + "?" + *url->query() : url->path();
    const std::string text = method + "\n" + target + "\n" + std::to_string(timestamp) + "\n" + nonce + "\n" +
                             crypto::hexString(crypto::SHA256::hash(signedBody)) + "\n" +
                             request.headers.value("Range").value_or("");
    const auto signature = key.signature(crypto::bytes(text));

    NetworkRequest result = request;
    result.headers.setValue("X-Corvaline-Install-Id", stored.installId);
    result.headers.setValue("X-Corvaline-Timestamp", std::to_string(timestamp));
    result.headers.setValue("X-Corvaline-Nonce", nonce);
    result.headers.setValue("X-Corvaline-Signature", base64URLEncodedWithoutPadding(signature.rawRepresentation()));
    if (!result.headers.value("X-Corvaline-App-Version")) {
        result.headers.setValue("X-Corvaline-App-Version", appVersionString());
    }
    return result;
}

Async<NetworkRequest> BackendIdentityStore::signUnderMutationLock(NetworkRequest request,
                                                                  std::optional<std::string> body,
                                                                  std::string apiBaseURL) {
    const std::string account = BackendConfiguration::identityKeychainAccount(apiBaseURL);
    std::function<Async<NetworkRequest>()> locked = [this, account, request, body, apiBaseURL] {
        return signWhileMutationLocked(account, request, body, apiBaseURL);
    };
    co_return co_await underMutationLock<NetworkRequest>(account, locked);
}

Async<NetworkRequest> BackendIdentityStore::signWhileMutationLocked(std::string account, NetworkRequest request,
                                                                    std::optional<std::string> body,
                                                                    std::string apiBaseURL) {
    CORVALINE_ASSERT_MAIN_THREAD();
    // The application's own version text, not the caller's, for what this triggers.
    (void)co_await ensureRegisteredWhileMutationLocked(account, appVersionString(), apiBaseURL);
    const StoredIdentity stored =
        co_await loadOrCreateStoredIdentityWhileMutationLocked(account, automaticReadTimeoutNanoseconds);
    co_return signRequest(request, body, stored);
}

Async<NetworkRequest> BackendIdentityStore::signedJSONRequest(std::string endpoint, nlohmann::json body,
                                                              std::string appVersion) {
    co_return co_await signedJSONRequest(std::move(endpoint), std::move(body), std::move(appVersion),
                                         BackendConfiguration::productionApiBaseURL());
}

Async<NetworkRequest> BackendIdentityStore::signedJSONRequest(std::string endpoint, nlohmann::json body,
                                                              std::string appVersion, std::string apiBaseURL) {
    const std::string bodyText = jsontext::dump(body);  // an encoding error ends the call before anything else
    const NetworkRequest request = builtRequest(apiBaseURL, endpoint, "POST", bodyText, appVersion);
    NetworkRequest result = co_await signUnderMutationLock(request, bodyText, apiBaseURL);
    result.headers.setValue("Content-Type", "application/json");
    result.headers.setValue("Accept", "application/json");
    co_return result;
}

Async<NetworkRequest> BackendIdentityStore::signedRequest(std::string endpoint, std::string method,
                                                          std::optional<std::string> body, std::string appVersion) {
    co_return co_await signedRequest(std::move(endpoint), std::move(method), std::move(body), std::move(appVersion),
                                     BackendConfiguration::productionApiBaseURL());
}

Async<NetworkRequest> BackendIdentityStore::signedRequest(std::string endpoint, std::string method,
                                                          std::optional<std::string> body, std::string appVersion,
                                                          std::string apiBaseURL) {
    const NetworkRequest request = builtRequest(apiBaseURL, endpoint, std::move(method), body, appVersion);
    co_return co_await signUnderMutationLock(request, body, apiBaseURL);
}

Async<NetworkRequest> BackendIdentityStore::sign(NetworkRequest request, std::optional<std::string> body) {
    co_return co_await sign(std::move(request), std::move(body), BackendConfiguration::productionApiBaseURL());
}

Async<NetworkRequest> BackendIdentityStore::sign(NetworkRequest request, std::optional<std::string> body,
                                                 std::string apiBaseURL) {
    co_return co_await signUnderMutationLock(std::move(request), std::move(body), std::move(apiBaseURL));
}

}  // namespace corvaline
