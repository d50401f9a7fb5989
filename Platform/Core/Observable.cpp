#include "Platform/Core/Observable.h"

namespace corvaline {

SubscriptionToken SubscriptionToken::combining(std::vector<SubscriptionToken> tokens) {
    auto held = std::make_shared<std::vector<SubscriptionToken>>(std::move(tokens));
    return SubscriptionToken([held] { held->clear(); });
}

}  // namespace corvaline
