#include "Application/Services/Productivity/ApplicationRuntimeTelemetry.h"

#include "Application/Services/AppAnalytics/ProductAnalyticsService.h"
#include "Application/Services/Productivity/AcceptedSuggestionUsageRecorder.h"

namespace corvaline {

RuntimeTelemetry applicationRuntimeTelemetry() {
    return RuntimeTelemetry{.autocomplete = ProductAnalyticsService::shared(),
                            .acceptedSuggestionUsage = AcceptedSuggestionUsageRecorder::shared()};
}

}  // namespace corvaline
