#pragma once

// Shared by the analytics tests: an install identity that signs with fixed headers and counts
// its repairs, and a transport that answers from a script.

#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Application/Services/AppAnalytics/ProductAnalyticsClient.h"
#include "Platform/Network/NetworkTransport.h"

namespace corvaline::analytics_testing {

// Builds the request the identity store would build, with the install id of the current
// registration: "install-1", then "install-2" after a repair, and so on.
class FakeIdentity final : public ProductAnalyticsClient::IdentitySigning {
public:
    explicit FakeIdentity(std::string baseURL) : baseURL_(std::move(baseURL)) {}

    Async<NetworkRequest> signedJSONRequest(std::string endpoint, nlohmann::json body, std::string appVersion,
                                            std::string apiBaseURL) override {
        ++signedRequests;
        seenBaseURLs.push_back(apiBaseURL);
        if (signingFailure) std::rethrow_exception(signingFailure);
        NetworkRequest request;
        request.url = baseURL_ + "/" + endpoint;
        request.method = "POST";
        request.body = body.dump();
        request.headers.setValue("Content-Type", "application/json");
        request.headers.setValue("Accept", "application/json");
        request.headers.setValue("X-Corvaline-App-Version", appVersion);
        request.headers.setValue("X-Corvaline-Install-Id", "install-" + std::to_string(repairs + 1));
        request.headers.setValue("X-Corvaline-Signature", "signature");
        co_return request;
    }
    Async<void> repairRegisteredIdentity(std::string, std::string) override {
        ++repairs;
        if (repairFailure) std::rethrow_exception(repairFailure);
        co_return;
    }

    int signedRequests = 0;
    int repairs = 0;
    std::vector<std::string> seenBaseURLs;
    std::exception_ptr signingFailure;
    std::exception_ptr repairFailure;

private:
    std::string baseURL_;
};

// Answers each request with the next scripted answer (an HTTP status and body, a response
// without HTTP, or an error); 200 {"ok":true} once the script is used up.
class ScriptedTransport final : public NetworkTransport {
public:
    using Answer = std::function<NetworkResponse(const NetworkRequest&)>;

    static Answer http(long status, std::string body) {
        return [status, body](const NetworkRequest&) {
            return NetworkResponse{.body = body, .http = NetworkHTTPResponse{.statusCode = status}};
        };
    }

    Async<NetworkResponse> send(NetworkRequest request) override {
        requests.push_back(request);
        Answer answer = http(200, R"({"ok":true})");
        if (!script.empty()) {
            answer = std::move(script.front());
            script.pop_front();
        }
        co_return answer(request);
    }

    std::deque<Answer> script;
    std::vector<NetworkRequest> requests;
};

}  // namespace corvaline::analytics_testing
