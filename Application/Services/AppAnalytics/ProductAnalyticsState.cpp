#include "Application/Services/AppAnalytics/ProductAnalyticsState.h"

namespace corvaline {

ProductAnalyticsState ProductAnalyticsState::empty() { return {}; }

}  // namespace corvaline
