#pragma once

// Sends one day's analytics record to the backend as a signed JSON POST to
// "product-analytics/daily" and says whether it was taken, is worth retrying, or was rejected.
//
//     auto client = std::make_shared<ProductAnalyticsClient>(NetworkSession::shared(), BackendConfiguration::apiBaseURL());
//     ProductAnalyticsSendResult result = co_await client->send(payload);   // or ProductAnalyticsSendFailure
//
// When the backend no longer knows the install, the registration is repaired once per day
// (until an upload of that day succeeds) and the same record is sent again. The identity and
// the network are reached through seams, so tests put their own in. Main thread.

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json_fwd.hpp>

#include "Application/Services/AppAnalytics/ProductAnalyticsSending.h"
#include "Platform/Core/Concurrency/Async.h"
#include "Platform/Network/NetworkRequest.h"
#include "Platform/Network/NetworkTransport.h"

namespace corvaline {

class ProductAnalyticsClient final : public ProductAnalyticsSending {
public:
    static constexpr std::string_view endpoint = "product-analytics/daily";

    // What the client needs of the install identity: signed requests, and a repair of the
    // registration when the backend stopped accepting it.
    class IdentitySigning {
    public:
        virtual ~IdentitySigning() = default;
        virtual Async<NetworkRequest> signedJSONRequest(std::string endpoint, nlohmann::json body, std::string appVersion,
                                                        std::string apiBaseURL) = 0;
        virtual Async<void> repairRegisteredIdentity(std::string appVersion, std::string apiBaseURL) = 0;
    };
    // The process's install identity store.
    static std::shared_ptr<IdentitySigning> backendIdentity();

    using Classification = std::variant<ProductAnalyticsSendResult, ProductAnalyticsSendFailure>;

    // Without a version, the main bundle's "CFBundleShortVersionString", else "unknown";
    // without an identity, backendIdentity().
    ProductAnalyticsClient(std::shared_ptr<NetworkTransport> session, std::string apiBaseURL,
                           std::optional<std::string> appVersion = std::nullopt,
                           std::shared_ptr<IdentitySigning> identity = nullptr);

    Async<ProductAnalyticsSendResult> send(ProductAnalyticsPayload payload) override;

    const std::string& appVersion() const { return appVersion_; }
    const std::set<std::string>& identityRecoveryAttemptedDays() const { return identityRecoveryAttemptedDays_; }

    // A non-2xx answer whose envelope carries one of the stale-identity codes (any case).
    static bool isStaleIdentityAuthenticationResponse(std::string_view data, long statusCode);
    static Classification classifyResponse(std::string_view data, long statusCode);

private:
    std::shared_ptr<NetworkTransport> session_;
    std::string apiBaseURL_;
    std::string appVersion_;
    std::shared_ptr<IdentitySigning> identity_;
    std::set<std::string> identityRecoveryAttemptedDays_;
};

}  // namespace corvaline
