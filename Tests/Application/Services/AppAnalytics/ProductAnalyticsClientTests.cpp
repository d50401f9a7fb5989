#include "Application/Services/AppAnalytics/ProductAnalyticsClient.h"

#include "Platform/Core/Concurrency/CancellationError.h"
#include "Platform/Core/Concurrency/Task.h"
#include "Platform/Core/Concurrency/TestExecutor.h"
#include "Tests/Application/Services/AppAnalytics/ProductAnalyticsTestSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <variant>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using analytics_testing::FakeIdentity;
using analytics_testing::ScriptedTransport;
using Kind = ProductAnalyticsSendFailure::Kind;

const ProductAnalyticsPayload payload{
    .schema = 1, .revision = 3, .day = "2024-05-10", .activeSignal = 1, .suggestionsShown = 4, .suggestionsAccepted = 2};

TEST(ProductAnalyticsClient, classifiesEveryKindOfAnswer) {
    struct Case {
        long status;
        std::string body;
        std::optional<bool> duplicate;  // set for a success
        Kind kind = Kind::retryable;
        std::string reason{};
    };
    const std::vector<Case> cases = {
        {200, R"({"ok": true})", false},
        {200, R"({"ok": true, "duplicate": true})", true},
        {204, R"({"ok": true, "duplicate": false})", false},
        {200, "", std::nullopt, Kind::retryable, "invalid_success_envelope:unknown"},
        {200, R"({"ok": false, "error": "invalid_day"})", std::nullopt, Kind::retryable, "invalid_success_envelope:invalid_day"},
        {200, R"({"duplicate": true})", std::nullopt, Kind::retryable, "invalid_success_envelope:unknown"},
        {400, R"({"ok": false, "error": "stale_day"})", std::nullopt, Kind::terminal, "http_400:stale_day"},
        {400, R"({"ok": false, "error": "Stale_Day"})", std::nullopt, Kind::retryable, "http_400:Stale_Day"},
        {413, R"({"ok": false, "error": "payload_too_large"})", std::nullopt, Kind::terminal, "http_413:payload_too_large"},
        {422, R"({"ok": false, "error": "invalid_funnel"})", std::nullopt, Kind::terminal, "http_422:invalid_funnel"},
        {401, R"({"ok": false, "error": "unknown_install"})", std::nullopt, Kind::retryable, "http_401:unknown_install"},
        {400, R"({"ok": "no", "error": "invalid_day"})", std::nullopt, Kind::retryable, "http_400"},
        {500, "<html>down</html>", std::nullopt, Kind::retryable, "http_500"},
        {503, "", std::nullopt, Kind::retryable, "http_503"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + " " + c.body);
        ProductAnalyticsClient::Classification classification = ProductAnalyticsClient::classifyResponse(c.body, c.status);
        if (c.duplicate) {
            ASSERT_TRUE(std::holds_alternative<ProductAnalyticsSendResult>(classification));
            EXPECT_EQ(std::get<ProductAnalyticsSendResult>(classification).duplicate, *c.duplicate);
        } else {
            ASSERT_TRUE(std::holds_alternative<ProductAnalyticsSendFailure>(classification));
            const auto& failure = std::get<ProductAnalyticsSendFailure>(classification);
            EXPECT_EQ(name(failure.kind()), name(c.kind));
            EXPECT_EQ(failure.reason(), c.reason);
        }
    }
}

TEST(ProductAnalyticsClient, aStaleIdentityIsANon2xxAnswerWithAStaleIdentityCodeInAnyCase) {
    EXPECT_TRUE(ProductAnalyticsClient::isStaleIdentityAuthenticationResponse(R"({"ok":false,"error":"UNKNOWN_INSTALL"})", 401));
    EXPECT_TRUE(ProductAnalyticsClient::isStaleIdentityAuthenticationResponse(R"({"ok":false,"error":"invalid_install_token"})", 403));
    EXPECT_TRUE(ProductAnalyticsClient::isStaleIdentityAuthenticationResponse(R"({"ok":false,"error":"Invalid_Signature"})", 400));
    EXPECT_FALSE(ProductAnalyticsClient::isStaleIdentityAuthenticationResponse(R"({"ok":false,"error":"unknown_install"})", 200));
    EXPECT_FALSE(ProductAnalyticsClient::isStaleIdentityAuthenticationResponse(R"({"ok":false,"error":"invalid_day"})", 401));
    EXPECT_FALSE(ProductAnalyticsClient::isStaleIdentityAuthenticationResponse(R"({"error":"unknown_install"})", 401));
}

class ProductAnalyticsClientTest : public ::testing::Test {
protected:
    // Sends the payload; the result, or the failure it ended with.
    std::variant<ProductAnalyticsSendResult, ProductAnalyticsSendFailure, std::string> upload() {
        auto task = Task<ProductAnalyticsSendResult>::start([client = client]() -> Async<ProductAnalyticsSendResult> {
            co_return co_await client->send(payload);
        });
        executor.runUntilIdle();
        EXPECT_TRUE(task.isFinished());
        try {
            return task.result();
        } catch (const ProductAnalyticsSendFailure& failure) {
            return failure;
        } catch (const std::exception& other) {
            return std::string(other.what());
        }
    }
    static ProductAnalyticsSendFailure failureOf(const auto& outcome) {
        EXPECT_TRUE(std::holds_alternative<ProductAnalyticsSendFailure>(outcome));
        return std::get<ProductAnalyticsSendFailure>(outcome);
    }

    TestExecutor executor;
    std::shared_ptr<FakeIdentity> identity = std::make_shared<FakeIdentity>("http://127.0.0.1:9/api");
    std::shared_ptr<ScriptedTransport> transport = std::make_shared<ScriptedTransport>();
    std::shared_ptr<ProductAnalyticsClient> client =
        std::make_shared<ProductAnalyticsClient>(transport, "http://127.0.0.1:9/api", "2.1.0", identity);
};

TEST_F(ProductAnalyticsClientTest, aStaleIdentityIsRepairedOncePerDayUntilAnUploadOfThatDaySucceeds) {
    const std::string stale = R"({"ok":false,"error":"UNKNOWN_INSTALL"})";
    transport->script = {ScriptedTransport::http(401, stale), ScriptedTransport::http(401, stale)};
    EXPECT_EQ(failureOf(upload()), ProductAnalyticsSendFailure::retryable("http_401:UNKNOWN_INSTALL"));
    EXPECT_EQ(identity->repairs, 1);
    ASSERT_EQ(transport->requests.size(), 2u);
    EXPECT_EQ(transport->requests[0].body, transport->requests[1].body);
    EXPECT_EQ(transport->requests[1].headers.value("X-Corvaline-Install-Id"), "install-2");
    EXPECT_EQ(identity->seenBaseURLs, (std::vector<std::string>{"http://127.0.0.1:9/api", "http://127.0.0.1:9/api"}));

    // The same day again: no second repair.
    transport->script = {ScriptedTransport::http(401, stale)};
    EXPECT_EQ(failureOf(upload()), ProductAnalyticsSendFailure::retryable("http_401:UNKNOWN_INSTALL"));
    EXPECT_EQ(identity->repairs, 1);
    EXPECT_EQ(transport->requests.size(), 3u);

    // A success forgets the attempt, so a later stale answer repairs again.
    ASSERT_TRUE(std::holds_alternative<ProductAnalyticsSendResult>(upload()));
    EXPECT_TRUE(client->identityRecoveryAttemptedDays().empty());
    transport->script = {ScriptedTransport::http(401, stale)};
    upload();
    EXPECT_EQ(identity->repairs, 2);
}

TEST_F(ProductAnalyticsClientTest, failuresOnTheWayBecomeRetryableWithTheirStep) {
    identity->signingFailure = std::make_exception_ptr(std::runtime_error("keychain locked"));
    EXPECT_EQ(failureOf(upload()), ProductAnalyticsSendFailure::retryable("request_build_failed:keychain locked"));
    EXPECT_TRUE(transport->requests.empty());
    identity->signingFailure = nullptr;

    transport->script = {[](const NetworkRequest&) -> NetworkResponse {
        throw NetworkTransportError(NetworkTransportError::Kind::cannotConnect, "connection refused");
    }};
    EXPECT_EQ(failureOf(upload()), ProductAnalyticsSendFailure::retryable("network:connection refused"));

    transport->script = {[](const NetworkRequest&) { return NetworkResponse{.body = R"({"ok":true})", .http = std::nullopt}; }};
    EXPECT_EQ(failureOf(upload()), ProductAnalyticsSendFailure::retryable("invalid_response"));

    identity->repairFailure = std::make_exception_ptr(std::runtime_error("registration refused"));
    transport->script = {ScriptedTransport::http(401, R"({"ok":false,"error":"invalid_signature"})")};
    EXPECT_EQ(failureOf(upload()), ProductAnalyticsSendFailure::retryable("identity_recovery_failed:registration refused"));
}

TEST_F(ProductAnalyticsClientTest, aCancelledUploadSendsNothingAndFailsAsCancelled) {
    auto task = Task<ProductAnalyticsSendResult>::start([client = client]() -> Async<ProductAnalyticsSendResult> {
        co_return co_await client->send(payload);
    });
    task.cancel();
    executor.runUntilIdle();
    EXPECT_THROW(task.result(), CancellationError);
    EXPECT_EQ(identity->signedRequests, 0);
}

}  // namespace
}  // namespace corvaline
