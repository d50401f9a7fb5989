#include <gtest/gtest.h>

#include "Tests/Backend/BackendExchangeSupport.h"

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using namespace backend_testing;
using Access = BackendIdentityStoreTestAccess;

TEST_F(BackendExchangeTest, AuthorizationWithoutAnItemSavesAFreshIdentityWithThePrompt) {
    auto task = authorize();
    harness.finish(task);
    EXPECT_NO_THROW(task.result());

    const auto calls = harness.keychain->calls();
    ASSERT_GE(calls.size(), 2u);
    for (const auto& call : calls) EXPECT_TRUE(call.allowsAuthenticationUI);
    EXPECT_EQ(calls.front().operation, Operation::copyMatching);
    const StoredIdentity stored = *harness.storedItem(account);
    EXPECT_TRUE(BackendIdentityStore::hasUsablePrivateKey(stored));
    EXPECT_FALSE(BackendIdentityStore::isRegistered(stored));
    EXPECT_EQ(Access::cached(*harness.store), std::make_pair(account, stored));
    EXPECT_EQ(Access::freshAuthorization(*harness.store), std::nullopt);

    // The unregistered identity may be used for 59 s, not at 60 s.
    harness.executor.advance(59s);
    auto within = prepare();
    harness.finish(within);
    EXPECT_NO_THROW(within.result());
    harness.executor.advance(1s);
    auto after = prepare();
    harness.finish(after);
    EXPECT_EQ(readFailureOf(after), ReadFailure::interactionRequired());
    EXPECT_TRUE(server.requests().empty());  // no network here
}

TEST_F(BackendExchangeTest, AuthorizationKeepsARegisteredItemAndWritesItBack) {
    const StoredIdentity awaiting = registeredIdentity(true);
    harness.putItem(account, awaiting);
    auto task = authorize();
    harness.finish(task);
    EXPECT_NO_THROW(task.result());
    EXPECT_EQ(harness.storedItem(account), awaiting);
    EXPECT_EQ(harness.keychain->callCount(Operation::copyMatching), 1u);
    EXPECT_GE(harness.keychain->callCount(Operation::update) + harness.keychain->callCount(Operation::add), 1u);
}

TEST_F(BackendExchangeTest, ACancelledPromptChangesNothing) {
    // A remembered failure of the automatic read first.
    harness.keychain->scriptStatus(Operation::copyMatching, keychain::errSecInteractionNotAllowed);
    auto automatic = prepare();
    harness.finish(automatic);
    const ReadFailure remembered = readFailureOf(automatic);

    harness.keychain->scriptStatus(Operation::copyMatching, keychain::errSecUserCanceled);
    auto task = authorize();
    harness.finish(task);
    const ReadFailure failure = readFailureOf(task);
    EXPECT_EQ(failure, ReadFailure::userCancelled());
    EXPECT_STREQ(failure.what(), "Backend identity access was cancelled.");
    EXPECT_EQ(Access::rememberedFailure(*harness.store, account), remembered);
    EXPECT_FALSE(Access::hasInteractiveAuthorization(*harness.store));
    EXPECT_EQ(Access::cached(*harness.store), std::nullopt);
    EXPECT_EQ(harness.storedItem(account), std::nullopt);
}

TEST_F(BackendExchangeTest, ACorruptItemIsReplacedAndItsRememberedFailureForgotten) {
    harness.putData(account, "{not an identity");
    auto automatic = prepare();
    harness.finish(automatic);
    EXPECT_EQ(readFailureOf(automatic), ReadFailure::corruptData());
    EXPECT_EQ(Access::rememberedFailure(*harness.store, account), ReadFailure::corruptData());

    auto task = authorize();
    harness.finish(task);
    EXPECT_NO_THROW(task.result());
    const auto stored = harness.storedItem(account);
    ASSERT_TRUE(stored);
    EXPECT_TRUE(BackendIdentityStore::hasUsablePrivateKey(*stored));
    EXPECT_EQ(Access::rememberedFailure(*harness.store, account), std::nullopt);
    EXPECT_TRUE(Access::hasInteractiveAuthorization(*harness.store));
}

TEST_F(BackendExchangeTest, AuthorizationMakesTheUnregisteredItemRegistrableAndRegistrationUsesTheGrantUp) {
    const StoredIdentity unregistered = unregisteredIdentity();
    harness.putItem(account, unregistered);
    auto refused = ensure();
    harness.finish(refused);
    EXPECT_EQ(readFailureOf(refused), ReadFailure::interactionRequired());

    auto authorized = authorize();
    harness.finish(authorized);
    auto ensured = ensure();
    harness.finish(ensured);
    EXPECT_EQ(ensured.result().installId, serverInstallId);
    EXPECT_FALSE(Access::hasInteractiveAuthorization(*harness.store));
    // A reset right after needs the user again.
    auto resetting = reset();
    harness.finish(resetting);
    EXPECT_EQ(readFailureOf(resetting), ReadFailure::interactionRequired());
}

// Signing, on its own.

struct SignedParts {
    std::vector<std::string> lines;
    std::string signature;
};

SignedParts partsOf(const NetworkRequest& request) {
    return SignedParts{.lines = {*request.headers.value("X-Corvaline-Timestamp"), *request.headers.value("X-Corvaline-Nonce")},
                       .signature = *request.headers.value("X-Corvaline-Signature")};
}

TEST_F(BackendExchangeTest, SigningCoversMethodTargetTimeNonceBodyAndRange) {
    const StoredIdentity identity = registeredIdentity();
    const crypto::Bytes publicKey = *decodeBase64URL(BackendIdentityStore::derivedInstallIdentity(identity).publicKeyX963);
    struct Case {
        std::string name;
        NetworkRequest request;
        std::optional<std::string> body;
        std::string method;
        std::string target;
        std::string digested;
        std::string range;
        std::string version;
    };
    NetworkRequest withVersion{.url = "http://127.0.0.1:1/api/x", .method = "GET"};
    withVersion.headers.setValue("X-Corvaline-App-Version", "7.0");
    NetworkRequest ranged{.url = "http://127.0.0.1:1/api/file", .method = "GET"};
    ranged.headers.setValue("Range", "bytes=10-");
    const std::vector<Case> cases = {
        {"no body", NetworkRequest{.url = "http://127.0.0.1:1/api/a", .method = "POST"}, std::nullopt, "POST", "/api/a", "", "",
         "1.2 34"},
        {"no method", NetworkRequest{.url = "http://127.0.0.1:1/api/a"}, std::nullopt, "GET", "/api/a", "", "", "1.2 34"},
        {"lower-case method", NetworkRequest{.url = "http://127.0.0.1:1/api/a", .method = "patch", .body = "own"}, std::nullopt,
         "PATCH", "/api/a", "own", "", "1.2 34"},
        {"query", NetworkRequest{.url = "http://127.0.0.1:1/api/a?day=1&x=2", .method = "GET"}, std::nullopt, "GET",
         "/api/a?day=1&x=2", "", "", "1.2 34"},
        {"explicit body wins", NetworkRequest{.url = "http://127.0.0.1:1/api/a", .method = "PUT", .body = "own"}, "given",
         "PUT", "/api/a", "given", "", "1.2 34"},
        {"existing version", withVersion, std::nullopt, "GET", "/api/x", "", "", "7.0"},
        {"range", ranged, std::nullopt, "GET", "/api/file", "", "bytes=10-", "1.2 34"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const NetworkRequest signed_ = Access::signRequest(c.request, c.body, identity);
        EXPECT_EQ(signed_.url, c.request.url);
        EXPECT_EQ(signed_.method, c.request.method);
        EXPECT_EQ(signed_.headers.value("X-Corvaline-Install-Id"), identity.installId);
        EXPECT_EQ(signed_.headers.value("X-Corvaline-App-Version"), c.version);
        const std::string nonce = *signed_.headers.value("X-Corvaline-Nonce");
        EXPECT_EQ(nonce.size(), 32u);
        EXPECT_EQ(nonce.find_first_not_of("0123456789ABCDEF"), std::string::npos);
        const std::string text = signedTextOf(c.method, c.target, *signed_.headers.value("X-Corvaline-Timestamp"), nonce,
                                              c.digested, c.range);
        EXPECT_TRUE(openSSLVerifies(publicKey, *decodeBase64URL(*signed_.headers.value("X-Corvaline-Signature")), text));
    }
    // The digest of no body at all is that of empty input.
    EXPECT_EQ(openSSLSHA256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");

    // Two signatures differ in nonce, and a second later in timestamp.
    const NetworkRequest plain{.url = "http://127.0.0.1:1/api/a"};
    const auto first = partsOf(Access::signRequest(plain, std::nullopt, identity));
    harness.executor.advance(1s);
    const auto second = partsOf(Access::signRequest(plain, std::nullopt, identity));
    EXPECT_NE(first.lines[1], second.lines[1]);
    EXPECT_EQ(std::stoll(second.lines[0]), std::stoll(first.lines[0]) + 1);
}

TEST_F(BackendExchangeTest, OnlyARegisteredIdentityWithAnAddressSigns) {
    StoredIdentity shortToken = registeredIdentity();
    shortToken.installToken = std::string(42, 't');
    StoredIdentity longEnough = shortToken;
    longEnough.installToken.push_back('t');
    const NetworkRequest request{.url = "http://127.0.0.1:1/api/a"};
    EXPECT_THROW(Access::signRequest(request, std::nullopt, shortToken), BackendError);
    try {
        Access::signRequest(request, std::nullopt, shortToken);
    } catch (const BackendError& error) {
        EXPECT_EQ(error, BackendError::signingFailed());
        EXPECT_STREQ(error.what(), "Could not sign the backend request.");
    }
    EXPECT_NO_THROW(Access::signRequest(request, std::nullopt, longEnough));
    EXPECT_THROW(Access::signRequest(NetworkRequest{}, std::nullopt, longEnough), BackendError);
    EXPECT_THROW(Access::signRequest(request, std::nullopt, unregisteredIdentity()), BackendError);
    StoredIdentity badKey = longEnough;
    badKey.privateKeyRaw = "not base64 at all";
    try {
        Access::signRequest(request, std::nullopt, badKey);
        ADD_FAILURE();
    } catch (const BackendError& error) {
        EXPECT_EQ(error, BackendError::invalidStoredIdentity());
    }
}

TEST_F(BackendExchangeTest, SignedRequestsBuildTheirAddressFromTheEndpointsParts) {
    harness.putItem(account, registeredIdentity());
    auto build = [&](std::string endpoint) {
        return Task<NetworkRequest>::start([store = harness.store, url = apiBaseURL, endpoint]() -> Async<NetworkRequest> {
            co_return co_await store->signedRequest(endpoint, "put", std::string("bytes"), "9.9", url);
        });
    };
    for (const std::string endpoint : {"product-analytics/daily", "/product-analytics//daily/"}) {
        auto task = build(endpoint);
        harness.finish(task);
        const NetworkRequest request = task.result();
        EXPECT_EQ(request.url, apiBaseURL + "/product-analytics/daily");
        EXPECT_EQ(request.method, "put");
        EXPECT_EQ(request.body, "bytes");
        EXPECT_EQ(request.headers.value("X-Corvaline-App-Version"), "9.9");
        EXPECT_EQ(request.headers.value("Content-Type"), std::nullopt);
        EXPECT_EQ(request.headers.value("Accept"), std::nullopt);
    }
    EXPECT_TRUE(server.requests().empty());  // confirmed: nothing to register

    // A request the caller built keeps its address and method.
    NetworkRequest own{.url = apiBaseURL + "/files?id=3", .method = "GET"};
    auto task = Task<NetworkRequest>::start([store = harness.store, url = apiBaseURL, own]() -> Async<NetworkRequest> {
        co_return co_await store->sign(own, std::nullopt, url);
    });
    harness.finish(task);
    EXPECT_EQ(task.result().url, own.url);
    EXPECT_EQ(task.result().headers.value("X-Corvaline-App-Version"), "1.2 34");
}

TEST_F(BackendExchangeTest, AFailedRegistrationReleasesTheLock) {
    harness.putItem(account, unregisteredIdentity());
    grant();
    server.respond([](const Seen&) { return Answer{.status = 500, .body = ""}; });
    auto failed = signedJSON(nlohmann::json::object());
    harness.finish(failed);
    EXPECT_EQ(backendErrorOf(failed), BackendError::registrationFailed("HTTP 500"));
    server.respond([](const Seen& seen) { return isConfirmation(seen) ? confirmationAccepted() : registrationAccepted(); });
    auto next = signedJSON(nlohmann::json::object());
    harness.finish(next);
    EXPECT_NO_THROW((void)next.result());
}

TEST(BackendAppVersionTests, VersionTextJoinsWhatTheBundleHas) {
    struct Case {
        BundleInfoDictionary info;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {{{"CFBundleShortVersionString", std::string("1.2")}, {"CFBundleVersion", std::string("34")}}, "1.2 34"},
        {{{"CFBundleVersion", std::string("34")}}, "34"},
        {{{"CFBundleShortVersionString", std::string("1.2")}, {"CFBundleVersion", int64_t(34)}}, "1.2"},
        {{}, ""},
    };
    for (const Case& c : cases) {
        ScopedMainBundleInfo bundle(c.info);
        EXPECT_EQ(BackendIdentityStore::appVersionString(), c.expected);
    }
}

}  // namespace
}  // namespace corvaline
