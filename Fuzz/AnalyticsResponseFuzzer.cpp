// The backend's answers to an analytics upload. Any body with any status classifies as a
// result or a failure with a reason; a success is only ever a 2xx answer, and an answer the
// client reads as a stale identity is never one.

#include <cstddef>
#include <cstdint>
#include <variant>

#include "Application/Services/AppAnalytics/ProductAnalyticsClient.h"
#include "Fuzz/FuzzSupport.h"

using corvaline::ProductAnalyticsClient;
using corvaline::ProductAnalyticsSendFailure;
using corvaline::ProductAnalyticsSendResult;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    // The first two bytes choose the status, from 100 through 599.
    const long statusCode = 100 + (data[0] << 8 | data[1]) % 500;
    const std::string_view body = corvaline::fuzz::text(data + 2, size - 2);

    const auto classification = ProductAnalyticsClient::classifyResponse(body, statusCode);
    const bool stale = ProductAnalyticsClient::isStaleIdentityAuthenticationResponse(body, statusCode);
    if (std::holds_alternative<ProductAnalyticsSendResult>(classification)) {
        CORVALINE_FUZZ_CHECK(statusCode >= 200 && statusCode <= 299);
        CORVALINE_FUZZ_CHECK(!stale);
    } else {
        CORVALINE_FUZZ_CHECK(!std::get<ProductAnalyticsSendFailure>(classification).reason().empty());
    }
    return 0;
}
