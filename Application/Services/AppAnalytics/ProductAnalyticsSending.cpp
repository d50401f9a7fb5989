#include "Application/Services/AppAnalytics/ProductAnalyticsSending.h"

namespace corvaline {

ProductAnalyticsSendFailure ProductAnalyticsSendFailure::retryable(std::string reason) {
    return {Kind::retryable, std::move(reason)};
}

ProductAnalyticsSendFailure ProductAnalyticsSendFailure::terminal(std::string reason) {
    return {Kind::terminal, std::move(reason)};
}

}  // namespace corvaline
