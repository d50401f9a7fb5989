#include <gtest/gtest.h>

#include "Tests/Backend/BackendExchangeSupport.h"
#include "Platform/Core/Concurrency/CancellationError.h"

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using namespace backend_testing;
using Access = BackendIdentityStoreTestAccess;

std::string expectedSignedAppVersion() { return "1.2 34"; }

TEST_F(BackendExchangeTest, TheWholeRoadRegistersConfirmsAndSigns) {
    std::optional<StoredIdentity> storedWhenConfirming;
    server.respond([&](const Seen& seen) {
        if (!isConfirmation(seen)) return registrationAccepted();
        storedWhenConfirming = harness.storedItem(account);
        return confirmationAccepted();
    });
    const nlohmann::json payload = {{"day", "2026-12-17"}, {"accepted", 3}};
    auto task = signedJSON(payload);
    harness.finish(task);
    const NetworkRequest request = task.result();

    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 2u);
    const StoredIdentity stored = *harness.storedItem(account);
    const BackendInstallIdentity identity = BackendIdentityStore::derivedInstallIdentity(stored);
    const crypto::Bytes publicKey = *decodeBase64URL(identity.publicKeyX963);

    // Registration: unsigned, only the JSON fields, the application's own version.
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].target, "/api/free-quota/install");
    EXPECT_EQ(seen[0].header("Content-Type"), "application/json");
    EXPECT_EQ(seen[0].header("Accept"), "application/json");
    for (const auto& [name, value] : seen[0].headers) EXPECT_EQ(name.rfind("X-Corvaline", 0), std::string::npos) << name;
    const auto registration = nlohmann::json::parse(seen[0].body);
    EXPECT_EQ(registration, (nlohmann::json{{"publicKeyX963", identity.publicKeyX963},
                                            {"deviceBindingHash", BackendIdentityStore::deviceBindingHash()},
                                            {"appVersion", expectedSignedAppVersion()},
                                            {"schemaVersion", 1}}));
    EXPECT_EQ(identity.publicKeyX963.size(), 87u);

    // Confirmation: stored as awaiting confirmation first, then sent signed.
    ASSERT_TRUE(storedWhenConfirming);
    EXPECT_EQ(storedWhenConfirming->installId, serverInstallId);
    EXPECT_EQ(storedWhenConfirming->requiresServerConfirmation, true);
    EXPECT_EQ(seen[1].target, "/api/free-quota/install");
    EXPECT_EQ(nlohmann::json::parse(seen[1].body), (nlohmann::json{{"installId", serverInstallId},
                                                                   {"installToken", serverInstallToken},
                                                                   {"requestedCount", 0},
                                                                   {"appVersion", expectedSignedAppVersion()},
                                                                   {"schemaVersion", 1}}));
    EXPECT_EQ(seen[1].header("X-Corvaline-App-Version"), expectedSignedAppVersion());
    EXPECT_EQ(seen[1].header("X-Corvaline-Install-Id"), serverInstallId);
    EXPECT_EQ(seen[1].header("Content-Type"), "application/json");
    const std::string confirmationText = signedTextOf("POST", "/api/free-quota/install", *seen[1].header("X-Corvaline-Timestamp"),
                                                      *seen[1].header("X-Corvaline-Nonce"), seen[1].body);
    EXPECT_TRUE(openSSLVerifies(publicKey, *decodeBase64URL(*seen[1].header("X-Corvaline-Signature")), confirmationText));

    // Stored confirmed.
    EXPECT_EQ(stored.installId, serverInstallId);
    EXPECT_EQ(stored.installToken, serverInstallToken);
    EXPECT_EQ(stored.requiresServerConfirmation, std::nullopt);

    // The signed request itself: the caller's version, the JSON fields after the signature's.
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.url, apiBaseURL + "/product-analytics/daily");
    EXPECT_EQ(request.body, payload.dump());
    EXPECT_EQ(request.timeout, std::chrono::milliseconds(8000));
    std::vector<std::string> names;
    for (const auto& field : request.headers.fields()) names.push_back(field.first);
    EXPECT_EQ(names, (std::vector<std::string>{"X-Corvaline-App-Version", "X-Corvaline-Install-Id", "X-Corvaline-Timestamp",
                                               "X-Corvaline-Nonce", "X-Corvaline-Signature", "Content-Type", "Accept"}));
    EXPECT_EQ(request.headers.value("X-Corvaline-App-Version"), "9.9 (99)");
    EXPECT_EQ(request.headers.value("X-Corvaline-Timestamp"),
              std::to_string(static_cast<int64_t>(Clock::now().secondsSince1970)));
    const std::string signature = *request.headers.value("X-Corvaline-Signature");
    EXPECT_EQ(signature.size(), 86u);
    const std::string text = signedTextOf("POST", "/api/product-analytics/daily", *request.headers.value("X-Corvaline-Timestamp"),
                                          *request.headers.value("X-Corvaline-Nonce"), *request.body);
    EXPECT_TRUE(openSSLVerifies(publicKey, *decodeBase64URL(signature), text));
    EXPECT_FALSE(openSSLVerifies(publicKey, *decodeBase64URL(signature), text + "x"));

    // Confirmed: the next call asks nothing of the backend.
    auto again = signedJSON(payload);
    harness.finish(again);
    EXPECT_NO_THROW((void)again.result());
    EXPECT_EQ(server.requests().size(), 2u);
}

TEST_F(BackendExchangeTest, AnswersAreClassifiedByStatusEnvelopeAndExchange) {
    struct Case {
        bool confirmation;  // which exchange answers with this
        int status;
        std::string body;
        BackendError expected;
        std::string message;
    };
    const std::string install = R"("install":{"installId":")" + serverInstallId + R"(","installToken":")" + serverInstallToken + "\"}";
    const std::vector<Case> cases = {
        {true, 401, R"({"ok":false,"error":"invalid_signature"})", BackendError::credentialConfirmationFailed("invalid_signature"),
         "Backend credential confirmation failed: invalid_signature"},
        {false, 200, R"({"ok":true})", BackendError::registrationFailed("HTTP 200"), "Backend registration failed: HTTP 200"},
        {true, 200, "not json", BackendError::credentialConfirmationFailed("HTTP 200"),
         "Backend credential confirmation failed: HTTP 200"},
        {false, 500, R"({"ok":true,)" + install + "}", BackendError::registrationFailed("HTTP 500"),
         "Backend registration failed: HTTP 500"},
        {false, 400, R"({"ok":false,"error":""})", BackendError::registrationFailed(""), "Backend registration failed: "},
        {false, 200, R"({"ok":false,"error":"quota"})", BackendError::registrationFailed("quota"),
         "Backend registration failed: quota"},
        {false, 200, R"({"ok":true,"install":{"installId":"x"}})", BackendError::registrationFailed("HTTP 200"),
         "Backend registration failed: HTTP 200"},
        {true, 200, R"({"ok":false})", BackendError::credentialConfirmationFailed("HTTP 200"),
         "Backend credential confirmation failed: HTTP 200"},
        {true, 503, R"({"ok":"yes","error":"busy"})", BackendError::credentialConfirmationFailed("HTTP 503"),
         "Backend credential confirmation failed: HTTP 503"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        harness.store = BackendIdentityStore::make(harness.keychain, harness.workers);
        harness.putItem(account, unregisteredIdentity());
        grant();
        server.respond([&](const Seen& seen) {
            if (isConfirmation(seen) != c.confirmation) return isConfirmation(seen) ? confirmationAccepted() : registrationAccepted();
            return Answer{.status = c.status, .body = c.body};
        });
        auto task = ensure();
        harness.finish(task);
        const BackendError error = backendErrorOf(task);
        EXPECT_EQ(error, c.expected);
        EXPECT_EQ(std::string(error.what()), c.message);
        const StoredIdentity stored = *harness.storedItem(account);
        if (c.confirmation) {
            EXPECT_EQ(stored.installId, serverInstallId);
            EXPECT_EQ(stored.requiresServerConfirmation, true);
        } else {
            EXPECT_FALSE(BackendIdentityStore::isRegistered(stored));  // nothing stored
        }
    }
}

class NonHTTPTransport final : public NetworkTransport {
public:
    Async<NetworkResponse> send(NetworkRequest) override { co_return NetworkResponse{.body = R"({"ok":true})", .http = std::nullopt}; }
};

TEST_F(BackendExchangeTest, AnAnswerThatIsNotHTTPIsAnInvalidResponse) {
    replaceStore(std::nullopt, std::make_shared<NonHTTPTransport>());
    auto task = ensure();
    harness.finish(task);
    const BackendError error = backendErrorOf(task);
    EXPECT_EQ(error, BackendError::invalidResponse());
    EXPECT_STREQ(error.what(), "The backend returned an invalid response.");
    EXPECT_EQ(harness.storedItem(account)->requiresServerConfirmation, true);

    // Registration goes through the shared session, which a test may replace.
    BackendIdentityStore::replaceRegistrationSession(std::make_shared<NonHTTPTransport>());
    const StoredIdentity unregistered = unregisteredIdentity();
    auto registering = Task<StoredIdentity>::start([unregistered]() -> Async<StoredIdentity> {
        co_return co_await BackendIdentityStore::register_(unregistered, "1.0", "http://127.0.0.1:9/api");
    });
    harness.finish(registering);
    BackendIdentityStore::replaceRegistrationSession(nullptr);
    EXPECT_EQ(backendErrorOf(registering), BackendError::invalidResponse());
    EXPECT_EQ(server.requests().size(), 1u);  // the one registration before
}

TEST_F(BackendExchangeTest, AnUndecodableKeyFailsRegistrationBeforeAnyRequest) {
    StoredIdentity broken = unregisteredIdentity();
    broken.privateKeyRaw = "has a space";
    auto task = Task<StoredIdentity>::start([broken, url = apiBaseURL]() -> Async<StoredIdentity> {
        co_return co_await BackendIdentityStore::register_(broken, "1.0", url);
    });
    harness.finish(task);
    EXPECT_EQ(backendErrorOf(task), BackendError::invalidStoredIdentity());
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(BackendExchangeTest, WithoutAPlatformUUIDRegistrationFailsWithItsClearErrorBeforeAnyRequest) {
    // The binding sent is the one of the platform UUID the machine has.
    EXPECT_EQ(BackendIdentityStore::deviceBindingHash(), BackendIdentityStore::deviceBindingHash(testPlatformUUID));

    ScopedPlatformUUID none(std::nullopt);
    grant();
    auto task = ensure();
    harness.finish(task);
    const BackendError error = backendErrorOf(task);
    EXPECT_EQ(error, BackendError::deviceBindingUnavailable());
    EXPECT_STREQ(error.what(), "Could not read the local device binding required for anonymous backend registration.");
    EXPECT_TRUE(server.requests().empty());
    EXPECT_FALSE(BackendIdentityStore::isRegistered(*harness.storedItem(account)));
}

TEST_F(BackendExchangeTest, AFailedConfirmationStaysAwaitingAndTheNextCallOnlyConfirms) {
    int confirmations = 0;
    server.respond([&](const Seen& seen) {
        if (!isConfirmation(seen)) return registrationAccepted();
        return ++confirmations == 1 ? Answer{.status = 503, .body = ""} : confirmationAccepted();
    });
    auto first = ensure();
    harness.finish(first);
    EXPECT_EQ(backendErrorOf(first), BackendError::credentialConfirmationFailed("HTTP 503"));
    EXPECT_EQ(harness.storedItem(account)->requiresServerConfirmation, true);

    // Reading the identity meanwhile says it awaits the server.
    auto current = harness.currentIdentity(apiBaseURL);
    harness.finish(current);
    EXPECT_EQ(backendErrorOf(current), BackendError::credentialConfirmationRequired());

    auto second = ensure();
    harness.finish(second);
    const BackendInstallIdentity identity = second.result();
    EXPECT_EQ(identity.installId, serverInstallId);
    EXPECT_TRUE(identity.isRegistered());
    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_FALSE(isConfirmation(seen[0]));
    EXPECT_TRUE(isConfirmation(seen[1]) && isConfirmation(seen[2]));
    EXPECT_EQ(harness.storedItem(account)->requiresServerConfirmation, std::nullopt);
}

TEST_F(BackendExchangeTest, OverlappingRegistrationsOfOneKeyShareOneAndAnotherKeyWaits) {
    ScriptedRegistration scripted;
    replaceStore(scripted.operation());
    auto keyA = unregisteredIdentity();
    auto keyB = unregisteredIdentity();
    auto start = [&](const StoredIdentity& identity) {
        return Task<StoredIdentity>::start([store = harness.store, identity, account = account]() -> Async<StoredIdentity> {
            co_return co_await Access::coalescedRegistration(store, identity, account);
        });
    };
    auto first = start(keyA);
    auto second = start(keyA);
    harness.executor.runUntilIdle();
    EXPECT_EQ(*scripted.calls, 1);
    auto other = start(keyB);
    harness.executor.runUntilIdle();
    EXPECT_EQ(*scripted.calls, 1);  // waits for the other key's registration to end

    harness.executor.advance(5s);
    ASSERT_TRUE(first.isFinished() && second.isFinished());
    EXPECT_EQ(first.result(), second.result());
    EXPECT_EQ(first.result().privateKeyRaw, keyA.privateKeyRaw);
    EXPECT_FALSE(other.isFinished());
    EXPECT_EQ(*scripted.calls, 2);

    harness.executor.advance(5s);
    ASSERT_TRUE(other.isFinished());
    EXPECT_EQ(other.result().privateKeyRaw, keyB.privateKeyRaw);
    EXPECT_EQ(Access::registrationsInFlight(*harness.store), 0u);
}

TEST_F(BackendExchangeTest, AGrantThatExpiresDuringTheRegistrationStoresNothing) {
    ScriptedRegistration scripted{.delay = 61s};
    replaceStore(scripted.operation());
    const StoredIdentity unregistered = unregisteredIdentity();
    harness.putItem(account, unregistered);
    grant();
    auto task = ensure();
    harness.executor.runUntilIdle();
    ASSERT_TRUE(harness.runUntil([&] { return *scripted.calls == 1; }));
    harness.executor.advance(61s);
    harness.finish(task);
    const ReadFailure failure = readFailureOf(task);
    EXPECT_EQ(failure, ReadFailure::interactionRequired());
    EXPECT_STREQ(failure.what(), "Backend identity access requires user interaction.");
    EXPECT_EQ(harness.storedItem(account), unregistered);
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(BackendExchangeTest, ACallerCancelledDuringTheRegistrationStillStoresItButDoesNotConfirm) {
    ScriptedRegistration scripted;
    replaceStore(scripted.operation());
    auto task = ensure();
    ASSERT_TRUE(harness.runUntil([&] { return *scripted.calls == 1; }));
    task.cancel();
    harness.executor.advance(5s);
    harness.finish(task);
    EXPECT_THROW((void)task.result(), CancellationError);
    const StoredIdentity stored = *harness.storedItem(account);
    EXPECT_EQ(stored.installId, serverInstallId);
    EXPECT_EQ(stored.requiresServerConfirmation, true);
    EXPECT_TRUE(server.requests().empty());
    // The registration used up the fresh-key authorization.
    EXPECT_EQ(Access::freshAuthorization(*harness.store), std::nullopt);
}

TEST_F(BackendExchangeTest, ResetKeepsTheKeyAndRepairRegistersTheSameKeyAgain) {
    const StoredIdentity confirmed = registeredIdentity();
    harness.putItem(account, confirmed);

    // A repair of a confirmed identity registers and confirms again with new credentials.
    const std::string newId = "0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9";
    server.respond([&](const Seen& seen) {
        return isConfirmation(seen) ? confirmationAccepted() : registrationAccepted(newId, serverInstallToken);
    });
    auto repaired = repair();
    harness.finish(repaired);
    EXPECT_EQ(repaired.result().installId, newId);
    EXPECT_EQ(*harness.storedItem(account),
              (StoredIdentity{.installId = newId, .installToken = serverInstallToken, .privateKeyRaw = confirmed.privateKeyRaw, .requiresServerConfirmation = std::nullopt}));
    EXPECT_EQ(server.requests().size(), 2u);

    // Reset needs the user's grant.
    auto refused = reset();
    harness.finish(refused);
    EXPECT_EQ(readFailureOf(refused), ReadFailure::interactionRequired());
    EXPECT_EQ(harness.storedItem(account)->installId, newId);

    grant();
    auto done = reset();
    harness.finish(done);
    EXPECT_NO_THROW(done.result());
    EXPECT_EQ(*harness.storedItem(account), (StoredIdentity{.installId = {}, .installToken = {}, .privateKeyRaw = confirmed.privateKeyRaw, .requiresServerConfirmation = std::nullopt}));

    // Nothing to repair on an unregistered identity, and no request for it.
    auto nothing = repair();
    harness.finish(nothing);
    EXPECT_EQ(backendErrorOf(nothing), BackendError::invalidStoredIdentity());
    EXPECT_EQ(server.requests().size(), 2u);

    // Ensuring registers the same key again.
    auto ensured = ensure();
    harness.finish(ensured);
    EXPECT_EQ(ensured.result().publicKeyX963, BackendIdentityStore::derivedInstallIdentity(confirmed).publicKeyX963);
    EXPECT_EQ(nlohmann::json::parse(server.requests()[2].body)["publicKeyX963"],
              BackendIdentityStore::derivedInstallIdentity(confirmed).publicKeyX963);
}

TEST_F(BackendExchangeTest, ARepairAnsweredWithAnotherKeyStoresNothing) {
    ScriptedRegistration scripted{.delay = 0s};
    replaceStore(scripted.operation(BackendIdentityStore::freshIdentity().privateKeyRaw));
    const StoredIdentity confirmed = registeredIdentity();
    harness.putItem(account, confirmed);
    auto task = repair();
    harness.finish(task);
    EXPECT_EQ(backendErrorOf(task), BackendError::invalidStoredIdentity());
    EXPECT_EQ(harness.storedItem(account), confirmed);
    EXPECT_EQ(*scripted.calls, 1);
}

TEST_F(BackendExchangeTest, RequestsToHostsOtherThanLoopbackFailAtOnce) {
    if (BackendRequestPolicy::allowsRemoteHosts()) GTEST_SKIP() << "this build lets backend requests leave the machine";
    apiBaseURL = "https://api.corvaline.example/api";
    account = BackendConfiguration::identityKeychainAccount(apiBaseURL);
    auto task = ensure();
    harness.finish(task);
    try {
        (void)task.result();
        ADD_FAILURE();
    } catch (const NetworkTransportError& error) {
        EXPECT_EQ(error.kind(), NetworkTransportError::Kind::notAllowed);
    }
    EXPECT_FALSE(BackendIdentityStore::isRegistered(*harness.storedItem(account)));
    EXPECT_FALSE(BackendRequestPolicy::allows("http://10.0.0.1/api"));
    EXPECT_TRUE(BackendRequestPolicy::allows("http://[::1]:8080/api"));
    EXPECT_TRUE(BackendRequestPolicy::allows(server.url("/api")));
}

}  // namespace
}  // namespace corvaline
