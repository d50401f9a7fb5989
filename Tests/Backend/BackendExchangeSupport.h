#pragma once

// The backend tests that talk to a backend: a recording server on 127.0.0.1 that answers
// registrations and confirmations the way the backend does, a store over an in-memory
// keychain on virtual time, and a fixed application version.

#include <nlohmann/json.hpp>

#include <atomic>

#include "Tests/Platform/Network/RecordingServer.h"
#include "Backend/BackendConfiguration.h"
#include "Backend/BackendRequestPolicy.h"
#include "Tests/Backend/BackendTestSupport.h"
#include "Platform/Core/Concurrency/Sleep.h"
#include "Platform/Core/MainBundle.h"

namespace corvaline::backend_testing {

using BackendError = BackendIdentityStore::BackendError;
using Seen = testing::RecordingServer::Seen;
using Answer = testing::RecordingServer::Answer;

inline const std::string serverInstallId = "6F1C2D3E-4B5A-4978-8C9D-0E1F2A3B4C5D";
inline const std::string serverInstallToken = "srv_" + std::string(44, 'T');

inline bool isConfirmation(const Seen& seen) { return seen.hasHeader("X-Corvaline-Signature"); }

inline Answer registrationAccepted(const std::string& installId = serverInstallId,
                                   const std::string& installToken = serverInstallToken) {
    const nlohmann::json body = {{"ok", true}, {"install", {{"installId", installId}, {"installToken", installToken}}}};
    return Answer{.status = 200, .body = body.dump()};
}
inline Answer confirmationAccepted() { return Answer{.status = 200, .body = R"({"ok":true})"}; }

// The six lines a signature covers, rebuilt from what the server saw.
inline std::string signedTextOf(const std::string& method, const std::string& target, const std::string& timestamp,
                                const std::string& nonce, const std::string& body, const std::string& range = "") {
    return method + "\n" + target + "\n" + timestamp + "\n" + nonce + "\n" + openSSLSHA256Hex(body) + "\n" + range;
}

inline const std::string testPlatformUUID = "E621E1F8-C36C-495A-93FC-0C247A3E6E5F";

// Registration's device binding from a platform UUID of the test's own, so that the tests do not
// depend on the machine having one.
class ScopedPlatformUUID final {
public:
    explicit ScopedPlatformUUID(std::optional<std::string> uuid) {
        BackendIdentityStore::replacePlatformUUIDSource([uuid] { return uuid; });
    }
    ~ScopedPlatformUUID() { BackendIdentityStore::replacePlatformUUIDSource(nullptr); }
    ScopedPlatformUUID(const ScopedPlatformUUID&) = delete;
    ScopedPlatformUUID& operator=(const ScopedPlatformUUID&) = delete;
};

class BackendExchangeTest : public ::testing::Test {
protected:
    BackendExchangeTest() {
        server.respond([](const Seen& seen) { return isConfirmation(seen) ? confirmationAccepted() : registrationAccepted(); });
    }
    ~BackendExchangeTest() override { server.release(); }

    // A store with a registration operation and confirmation transport of the test's choosing.
    void replaceStore(std::optional<BackendIdentityStore::RegistrationOperation> operation,
                      std::shared_ptr<NetworkTransport> transport = nullptr) {
        harness.store = BackendIdentityStore::make(harness.keychain, harness.workers, std::move(operation), std::move(transport));
    }

    Task<BackendInstallIdentity> ensure() {
        return Task<BackendInstallIdentity>::start([store = harness.store, url = apiBaseURL]() -> Async<BackendInstallIdentity> {
            co_return co_await store->ensureRegistered("caller 1", url);
        });
    }
    Task<BackendInstallIdentity> repair() {
        return Task<BackendInstallIdentity>::start([store = harness.store, url = apiBaseURL]() -> Async<BackendInstallIdentity> {
            co_return co_await store->repairRegisteredIdentity("caller 1", url);
        });
    }
    Task<void> reset() {
        return Task<void>::start([store = harness.store, url = apiBaseURL]() -> Async<void> {
            co_await store->resetRegisteredIdentity(url);
        });
    }
    Task<void> authorize() {
        return Task<void>::start([store = harness.store, url = apiBaseURL]() -> Async<void> {
            co_await store->authorizeIdentityAccess(url);
        });
    }
    Task<void> prepare() {
        return Task<void>::start([store = harness.store, url = apiBaseURL]() -> Async<void> {
            co_await store->prepareAutomaticIdentityAccess(url, 1'000'000'000);
        });
    }
    Task<NetworkRequest> signedJSON(nlohmann::json body, std::string endpoint = "product-analytics/daily") {
        return Task<NetworkRequest>::start(
            [store = harness.store, url = apiBaseURL, body, endpoint]() -> Async<NetworkRequest> {
                co_return co_await store->signedJSONRequest(endpoint, body, "9.9 (99)", url);
            });
    }
    void grant(double seconds = 60) {
        BackendIdentityStoreTestAccess::grantInteractiveAuthorization(*harness.store, account,
                                                                      Clock::now().addingTimeInterval(seconds));
    }

    template <class T>
    BackendError backendErrorOf(const Task<T>& task) {
        try {
            (void)task.result();
        } catch (const BackendError& error) {
            return error;
        } catch (const std::exception& other) {
            ADD_FAILURE() << "another error: " << other.what();
        }
        ADD_FAILURE() << "no backend error";
        return BackendError::signingFailed();
    }

    ScopedPlatformUUID platformUUID{testPlatformUUID};
    ScopedMainBundleInfo bundle{BundleInfoDictionary{{"CFBundleShortVersionString", std::string("1.2")},
                                                     {"CFBundleVersion", std::string("34")}}};
    testing::RecordingServer server;
    StoreHarness harness;
    std::string apiBaseURL = server.url("/api");
    std::string account = BackendConfiguration::identityKeychainAccount(apiBaseURL);
};

inline Async<StoredIdentity> registeredAfter(std::shared_ptr<std::atomic<int>> calls, std::chrono::nanoseconds delay,
                                             StoredIdentity identity, std::optional<std::string> replacementKey) {
    ++*calls;
    (void)co_await sleepFor(delay);
    co_return StoredIdentity{.installId = serverInstallId,
                             .installToken = serverInstallToken,
                             .privateKeyRaw = replacementKey.value_or(identity.privateKeyRaw),
                             .requiresServerConfirmation = std::nullopt};
}

// A registration operation that answers after `delay` of virtual time, counting its calls.
struct ScriptedRegistration {
    std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);
    std::chrono::nanoseconds delay{std::chrono::seconds(5)};

    BackendIdentityStore::RegistrationOperation operation(std::optional<std::string> replacementKey = std::nullopt) const {
        return [calls = calls, delay = delay, replacementKey](StoredIdentity identity, std::string, std::string) {
            return registeredAfter(calls, delay, std::move(identity), replacementKey);
        };
    }
};

}  // namespace corvaline::backend_testing
