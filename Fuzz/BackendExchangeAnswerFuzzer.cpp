// The backend's answers to registration and credential confirmation. The first byte picks the
// exchange (bit 0: confirmation) and whether the answer is HTTP at all (bit 1: not); the next
// two the status, from 100 through 599; the rest is the body.
//
// An envelope that decodes decodes again to itself from its own JSON. An answer is accepted
// only with a 2xx status and an envelope that says so; any other fails with the exchange's
// failure and the text the backend gave or "HTTP " and the status. Through the store, a
// refused answer leaves the keychain item as it was; an accepted one stores what it carried.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "Backend/BackendConfiguration.h"
#include "Backend/BackendIdentityKeychain.h"
#include "Backend/BackendIdentityStore.h"
#include "Backend/Internal/BackendExchangeEnvelopes.h"
#include "Fuzz/FuzzSupport.h"
#include "Platform/Core/Concurrency/TestExecutor.h"
#include "Platform/Core/Concurrency/WorkerPool.h"
#include "Platform/Core/JSONText.h"
#include "Platform/Crypto/UUID.h"
#include "Platform/Keychain/InMemoryKeychain.h"

using namespace corvaline;
using namespace corvaline::BackendExchangeEnvelopes;
using BackendError = BackendIdentityStore::BackendError;
using StoredIdentity = BackendIdentityStore::StoredIdentity;

namespace {

const std::string apiBaseURL = "http://127.0.0.1:9/api";
const std::string service(BackendIdentityKeychain::service);

class FixedTransport final : public NetworkTransport {
public:
    explicit FixedTransport(NetworkResponse response) : response_(std::move(response)) {}
    Async<NetworkResponse> send(NetworkRequest) override { co_return response_; }

private:
    NetworkResponse response_;
};

std::string encoded(const RegisterEnvelope& envelope) {
    nlohmann::json json = {{"ok", envelope.ok}};
    if (envelope.install) {
        json["install"] = {{"installId", envelope.install->installId}, {"installToken", envelope.install->installToken}};
    }
    if (envelope.error) json["error"] = *envelope.error;
    return jsontext::dump(json);
}

std::string encoded(const CredentialConfirmationEnvelope& envelope) {
    nlohmann::json json = {{"ok", envelope.ok}};
    if (envelope.error) json["error"] = *envelope.error;
    return jsontext::dump(json);
}

template <class Envelope>
std::optional<Envelope> decodedChecked(std::string_view body) {
    std::optional<Envelope> envelope = Envelope::decode(body);
    if (envelope) CORVALINE_FUZZ_CHECK(Envelope::decode(encoded(*envelope)) == envelope);
    return envelope;
}

// What an answer that is refused must fail with.
BackendError expectedFailure(bool confirmation, const NetworkResponse& response, const std::optional<std::string>& error) {
    if (!response.http) return BackendError::invalidResponse();
    std::string text = error ? *error : "HTTP " + std::to_string(response.http->statusCode);
    return confirmation ? BackendError::credentialConfirmationFailed(std::move(text))
                        : BackendError::registrationFailed(std::move(text));
}

// Runs the main executor until `task` ends, waiting (without spinning) for the keychain calls
// on the worker pool to post back in between.
template <class T>
void finish(TestExecutor& executor, WorkerPool& workers, const Task<T>& task) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        executor.runUntilIdle();
        if (task.isFinished()) return;
        CORVALINE_FUZZ_CHECK(std::chrono::steady_clock::now() < deadline);
        if (!executor.hasReadyJobs()) CORVALINE_FUZZ_CHECK(workers.waitUntilIdle(std::chrono::seconds(10)));
    }
}

std::optional<BackendError> backendErrorOf(const Task<BackendInstallIdentity>& task) {
    try {
        (void)task.result();
        return std::nullopt;
    } catch (const BackendError& error) {
        return error;
    }
}

// Registration: a store without an item makes a fresh key and registers it through the
// registration session, which answers `response`; a confirmation the backend accepts follows.
void registerThroughTheStore(TestExecutor& executor, const std::shared_ptr<WorkerPool>& workers,
                             const NetworkResponse& response, const std::optional<RegisterEnvelope::Install>& accepted,
                             const std::optional<BackendError>& refusal) {
    auto keychain = std::make_shared<keychain::InMemoryKeychain>();
    const auto confirmations = std::make_shared<FixedTransport>(
        NetworkResponse{.body = R"({"ok":true})", .http = NetworkHTTPResponse{.statusCode = 200}});
    auto store = BackendIdentityStore::make(keychain, workers, std::nullopt, confirmations);
    BackendIdentityStore::replaceRegistrationSession(std::make_shared<FixedTransport>(response));
    const std::string account = BackendConfiguration::identityKeychainAccount(apiBaseURL);
    auto task = Task<BackendInstallIdentity>::start([store]() -> Async<BackendInstallIdentity> {
        co_return co_await store->ensureRegistered("1.0", apiBaseURL);
    });
    finish(executor, *workers, task);
    CORVALINE_FUZZ_CHECK(workers->waitUntilIdle(std::chrono::seconds(10)));
    executor.runUntilIdle();
    BackendIdentityStore::replaceRegistrationSession(nullptr);

    const auto item = keychain->item(service, account);
    CORVALINE_FUZZ_CHECK(item);
    const auto stored = StoredIdentity::decodeJSON(item->valueData);
    CORVALINE_FUZZ_CHECK(stored && BackendIdentityStore::hasUsablePrivateKey(*stored));
    const std::optional<BackendError> error = backendErrorOf(task);
    if (!accepted) {
        // Only the fresh key stays.
        CORVALINE_FUZZ_CHECK(error == refusal);
        CORVALINE_FUZZ_CHECK(stored->installId.empty() && stored->installToken.empty());
        CORVALINE_FUZZ_CHECK(!stored->requiresServerConfirmation);
        return;
    }
    CORVALINE_FUZZ_CHECK(stored->installId == accepted->installId && stored->installToken == accepted->installToken);
    if (BackendIdentityStore::isRegistered(*stored)) {
        CORVALINE_FUZZ_CHECK(!error && !stored->requiresServerConfirmation);
        CORVALINE_FUZZ_CHECK(task.result().installId == accepted->installId);
    } else {
        // Stored as answered, and not confirmed: the next call registers again.
        CORVALINE_FUZZ_CHECK(error == BackendError::invalidStoredIdentity());
        CORVALINE_FUZZ_CHECK(stored->requiresServerConfirmation == true);
    }
}

// Confirmation: a registered identity awaiting confirmation, whose confirmation answers `response`.
void confirmThroughTheStore(TestExecutor& executor, const std::shared_ptr<WorkerPool>& workers,
                            const NetworkResponse& response, const std::optional<BackendError>& refusal) {
    static const StoredIdentity awaiting = [] {
        StoredIdentity identity = BackendIdentityStore::freshIdentity();
        identity.installId = crypto::UUID::random().uuidString();
        identity.installToken = "tok_" + std::string(44, 'S');
        identity.requiresServerConfirmation = true;
        return identity;
    }();
    const std::string account = BackendConfiguration::identityKeychainAccount(apiBaseURL);
    auto keychain = std::make_shared<keychain::InMemoryKeychain>();
    const std::string before = awaiting.encodedJSON();
    keychain->setItem(service, account, keychain::ItemAttributes{.valueData = before});
    auto store = BackendIdentityStore::make(keychain, workers, std::nullopt, std::make_shared<FixedTransport>(response));
    auto task = Task<BackendInstallIdentity>::start([store]() -> Async<BackendInstallIdentity> {
        co_return co_await store->ensureRegistered("1.0", apiBaseURL);
    });
    finish(executor, *workers, task);
    CORVALINE_FUZZ_CHECK(workers->waitUntilIdle(std::chrono::seconds(10)));
    executor.runUntilIdle();

    const auto item = keychain->item(service, account);
    CORVALINE_FUZZ_CHECK(item);
    const std::optional<BackendError> error = backendErrorOf(task);
    if (refusal) {
        CORVALINE_FUZZ_CHECK(error == refusal && item->valueData == before);
        return;
    }
    StoredIdentity confirmed = awaiting;
    confirmed.requiresServerConfirmation = std::nullopt;
    CORVALINE_FUZZ_CHECK(!error && StoredIdentity::decodeJSON(item->valueData) == confirmed);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    // The device binding comes from a fixed identity: a machine without one (a fresh container
    // has no machine-id) would refuse every registration before its answer is read.
    static const bool bound = [] {
        BackendIdentityStore::replacePlatformUUIDSource(
            []() -> std::optional<std::string> { return "00112233-4455-6677-8899-AABBCCDDEEFF"; });
        return true;
    }();
    (void)bound;
    static TestExecutor executor;
    static const auto workers = std::make_shared<WorkerPool>("com.corvaline.fuzz.backend", 2);

    const bool confirmation = (data[0] & 1) != 0;
    NetworkResponse response{.body = std::string(fuzz::text(data + 3, size - 3)), .http = std::nullopt};
    if ((data[0] & 2) == 0) response.http = NetworkHTTPResponse{.statusCode = 100 + (data[1] << 8 | data[2]) % 500};
    const bool success = response.http && response.http->statusCode >= 200 && response.http->statusCode <= 299;

    std::optional<BackendError> failure;
    if (confirmation) {
        const auto envelope = decodedChecked<CredentialConfirmationEnvelope>(response.body);
        try {
            acceptConfirmation(response);
            CORVALINE_FUZZ_CHECK(success && envelope && envelope->ok);
        } catch (const BackendError& error) {
            CORVALINE_FUZZ_CHECK(!(success && envelope && envelope->ok));
            CORVALINE_FUZZ_CHECK(error == expectedFailure(true, response, envelope ? envelope->error : std::nullopt));
            failure = error;
        }
        confirmThroughTheStore(executor, workers, response, failure);
    } else {
        const auto envelope = decodedChecked<RegisterEnvelope>(response.body);
        std::optional<RegisterEnvelope::Install> install;
        try {
            install = acceptedRegistration(response);
            CORVALINE_FUZZ_CHECK(success && envelope && envelope->ok && envelope->install == install);
        } catch (const BackendError& error) {
            CORVALINE_FUZZ_CHECK(!(success && envelope && envelope->ok && envelope->install));
            CORVALINE_FUZZ_CHECK(error == expectedFailure(false, response, envelope ? envelope->error : std::nullopt));
            failure = error;
        }
        registerThroughTheStore(executor, workers, response, install, failure);
    }
    if (failure) {
        const std::string prefix = confirmation ? "Backend credential confirmation failed: " : "Backend registration failed: ";
        if (response.http) CORVALINE_FUZZ_CHECK(std::string(failure->what()).rfind(prefix, 0) == 0);
    }
    return 0;
}
