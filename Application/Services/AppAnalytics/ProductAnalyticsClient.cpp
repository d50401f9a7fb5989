#include "Application/Services/AppAnalytics/ProductAnalyticsClient.h"

#include "Backend/BackendIdentityStore.h"
#include "Platform/Core/Concurrency/CancellationError.h"
#include "Platform/Core/Concurrency/MainThread.h"
#include "Platform/Core/Concurrency/Task.h"
#include "Platform/Core/JSONText.h"
#include "Platform/Core/MainBundle.h"
#include "Platform/Core/NoDestructor.h"

#include <algorithm>
#include <array>
#include <exception>

#include <nlohmann/json.hpp>

namespace corvaline {

using nlohmann::json;

namespace {

constexpr std::array<std::string_view, 12> terminalErrorCodes = {
    "invalid_json",
    "payload_too_large",
    "unsupported_content_type",
    "invalid_payload",
    "invalid_schema",
    "invalid_payload_fields",
    "invalid_revision",
    "invalid_day",
    "stale_day",
    "invalid_signal",
    "invalid_counter",
    "invalid_funnel",
};
constexpr std::array<std::string_view, 3> staleIdentityErrorCodes = {"unknown_install", "invalid_install_token",
                                                                     "invalid_signature"};

struct Envelope {
    bool ok = false;
    std::optional<bool> duplicate;
    std::optional<std::string> error;
};

// The backend's answer {"ok", "duplicate", "error"}; none when the body is not of that shape.
std::optional<Envelope> decodedEnvelope(std::string_view data) {
    json document = jsontext::parse(data);
    if (!document.is_object()) return std::nullopt;
    Envelope envelope;
    auto ok = document.find("ok");
    if (ok == document.end() || !ok->is_boolean()) return std::nullopt;
    envelope.ok = ok->get<bool>();
    if (auto duplicate = document.find("duplicate"); duplicate != document.end() && !duplicate->is_null()) {
        if (!duplicate->is_boolean()) return std::nullopt;
        envelope.duplicate = duplicate->get<bool>();
    }
    if (auto error = document.find("error"); error != document.end() && !error->is_null()) {
        if (!error->is_string()) return std::nullopt;
        envelope.error = error->get<std::string>();
    }
    return envelope;
}

std::string asciiLowercased(std::string_view text) {
    std::string lowered(text);
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c); });
    return lowered;
}

bool contains(const auto& codes, std::string_view code) {
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

std::string bundleShortVersion() {
    return MainBundle::string("CFBundleShortVersionString").value_or("unknown");
}

bool isCancellation(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const CancellationError&) {
        return true;
    } catch (...) {
        return false;
    }
}

std::string descriptionOf(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& failure) {
        return failure.what();
    } catch (...) {
        return "unknown error";
    }
}

// Rethrows a cancellation as one; anything else becomes a retryable failure with the reason
// `prefix` and the error's description.
[[noreturn]] void failWith(const std::exception_ptr& error, std::string_view prefix) {
    if (isCancellation(error) || isCurrentTaskCancelled()) throw CancellationError();
    throw ProductAnalyticsSendFailure::retryable(std::string(prefix) + descriptionOf(error));
}

class BackendIdentitySigning final : public ProductAnalyticsClient::IdentitySigning {
public:
    Async<NetworkRequest> signedJSONRequest(std::string endpoint, json body, std::string appVersion,
                                            std::string apiBaseURL) override {
        auto store = BackendIdentityStore::shared();
        co_return co_await store->signedJSONRequest(std::move(endpoint), std::move(body), std::move(appVersion),
                                                    std::move(apiBaseURL));
    }
    Async<void> repairRegisteredIdentity(std::string appVersion, std::string apiBaseURL) override {
        auto store = BackendIdentityStore::shared();
        co_await store->repairRegisteredIdentity(std::move(appVersion), std::move(apiBaseURL));
    }
};

}  // namespace

std::string_view name(ProductAnalyticsSendFailure::Kind kind) {
    switch (kind) {
        case ProductAnalyticsSendFailure::Kind::retryable: return "retryable";
        case ProductAnalyticsSendFailure::Kind::terminal: return "terminal";
    }
    return "retryable";
}

std::shared_ptr<ProductAnalyticsClient::IdentitySigning> ProductAnalyticsClient::backendIdentity() {
    static NoDestructor<std::shared_ptr<IdentitySigning>> identity(std::make_shared<BackendIdentitySigning>());
    return *identity;
}

ProductAnalyticsClient::ProductAnalyticsClient(std::shared_ptr<NetworkTransport> session, std::string apiBaseURL,
                                               std::optional<std::string> appVersion,
                                               std::shared_ptr<IdentitySigning> identity)
    : session_(std::move(session)),
      apiBaseURL_(std::move(apiBaseURL)),
      appVersion_(appVersion ? std::move(*appVersion) : bundleShortVersion()),
      identity_(identity ? std::move(identity) : backendIdentity()) {}

Async<ProductAnalyticsSendResult> ProductAnalyticsClient::send(ProductAnalyticsPayload payload) {
    CORVALINE_ASSERT_MAIN_THREAD();
    // The collaborators stay alive for the whole upload, whatever happens to the client.
    std::shared_ptr<IdentitySigning> identity = identity_;
    std::shared_ptr<NetworkTransport> session = session_;
    const json body = jsontext::parseOrThrow(payload.encodedJSON());
    for (;;) {
        if (isCurrentTaskCancelled()) throw CancellationError();

        std::optional<NetworkRequest> request;
        std::exception_ptr failure;
        try {
            request = co_await identity->signedJSONRequest(std::string(endpoint), body, appVersion_, apiBaseURL_);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) failWith(failure, "request_build_failed:");

        std::optional<NetworkResponse> response;
        try {
            response = co_await session->send(*request);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) failWith(failure, "network:");
        if (!response->http) throw ProductAnalyticsSendFailure::retryable("invalid_response");

        const long statusCode = response->http->statusCode;
        if (isStaleIdentityAuthenticationResponse(response->body, statusCode) &&
            !identityRecoveryAttemptedDays_.contains(payload.day)) {
            identityRecoveryAttemptedDays_.insert(payload.day);
            try {
                co_await identity->repairRegisteredIdentity(appVersion_, apiBaseURL_);
            } catch (...) {
                failure = std::current_exception();
            }
            if (failure) failWith(failure, "identity_recovery_failed:");
            if (isCurrentTaskCancelled()) throw CancellationError();
            continue;
        }

        Classification classification = classifyResponse(response->body, statusCode);
        if (auto* rejected = std::get_if<ProductAnalyticsSendFailure>(&classification)) throw *rejected;
        identityRecoveryAttemptedDays_.erase(payload.day);
        co_return std::get<ProductAnalyticsSendResult>(classification);
    }
}

bool ProductAnalyticsClient::isStaleIdentityAuthenticationResponse(std::string_view data, long statusCode) {
    if (statusCode >= 200 && statusCode <= 299) return false;
    std::optional<Envelope> envelope = decodedEnvelope(data);
    return envelope && envelope->error && contains(staleIdentityErrorCodes, asciiLowercased(*envelope->error));
}

ProductAnalyticsClient::Classification ProductAnalyticsClient::classifyResponse(std::string_view data, long statusCode) {
    std::optional<Envelope> envelope = decodedEnvelope(data);
    if (statusCode >= 200 && statusCode <= 299) {
        if (envelope && envelope->ok) return ProductAnalyticsSendResult{.duplicate = envelope->duplicate.value_or(false)};
        const std::string error = envelope && envelope->error ? *envelope->error : std::string("unknown");
        return ProductAnalyticsSendFailure::retryable("invalid_success_envelope:" + error);
    }
    std::string reason = "http_" + std::to_string(statusCode);
    if (envelope && envelope->error) {
        reason += ":" + *envelope->error;
        if (contains(terminalErrorCodes, *envelope->error)) return ProductAnalyticsSendFailure::terminal(std::move(reason));
    }
    return ProductAnalyticsSendFailure::retryable(std::move(reason));
}

}  // namespace corvaline
