#pragma once

// Uploads one day's analytics record.
//
//     try {
//         ProductAnalyticsSendResult result = co_await sender->send(payload);
//     } catch (const ProductAnalyticsSendFailure& failure) {
//         if (failure.kind() == ProductAnalyticsSendFailure::Kind::terminal) acknowledge(payload);
//     }
//
// Besides a ProductAnalyticsSendFailure, send fails only with CancellationError.

#include <exception>
#include <string>
#include <string_view>

#include "Application/Services/AppAnalytics/ProductAnalyticsState.h"
#include "Platform/Core/Concurrency/Async.h"

namespace corvaline {

// An accepted upload; `duplicate` when the backend already had this record.
struct ProductAnalyticsSendResult {
    bool duplicate = false;
    bool operator==(const ProductAnalyticsSendResult&) const = default;
};

class ProductAnalyticsSendFailure final : public std::exception {
public:
    enum class Kind {
        retryable,  // try again later; the record stays pending
        terminal,   // the backend rejected the record itself; not to be sent again in this revision
    };

    static ProductAnalyticsSendFailure retryable(std::string reason);
    static ProductAnalyticsSendFailure terminal(std::string reason);

    Kind kind() const { return kind_; }
    const std::string& reason() const { return reason_; }
    const char* what() const noexcept override { return reason_.c_str(); }
    bool operator==(const ProductAnalyticsSendFailure& other) const {
        return kind_ == other.kind_ && reason_ == other.reason_;
    }

private:
    ProductAnalyticsSendFailure(Kind kind, std::string reason) : kind_(kind), reason_(std::move(reason)) {}

    Kind kind_;
    std::string reason_;
};

// "retryable", "terminal".
std::string_view name(ProductAnalyticsSendFailure::Kind kind);

class ProductAnalyticsSending {
public:
    virtual ~ProductAnalyticsSending() = default;
    virtual Async<ProductAnalyticsSendResult> send(ProductAnalyticsPayload payload) = 0;
};

}  // namespace corvaline
