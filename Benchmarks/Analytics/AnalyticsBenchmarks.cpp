// The analytics calls a pipeline makes on every keystroke, with the UTC day already cached and
// the day's write already pending: the path a person typing takes all day.

#include <benchmark/benchmark.h>

#include <memory>

#include "Application/Services/AppAnalytics/ProductAnalyticsService.h"
#include "Platform/Core/Concurrency/MainRunLoop.h"
#include "Platform/Preferences/TemporaryUserDefaults.h"

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

// Uploads nothing: the benchmark never lets a pass run.
class SilentSender final : public ProductAnalyticsSending {
public:
    Async<ProductAnalyticsSendResult> send(ProductAnalyticsPayload) override { co_return ProductAnalyticsSendResult{}; }
};

struct Fixture {
    Fixture() {
        service->start();
        // The first events compute the day and start the pending write; from here on every call is the hot path.
        service->recordWritingActivity();
        service->recordSuggestionShown();
    }
    ~Fixture() {
        service->setAnalyticsEnabled(false);
        for (int turn = 0; turn < 64; ++turn) MainRunLoop::shared().drainReady();
    }

    TemporaryUserDefaults temporary;
    std::shared_ptr<ProductAnalyticsStore> store =
        std::make_shared<ProductAnalyticsStore>(temporary.defaults(), "http://127.0.0.1:9/api", "release");
    std::shared_ptr<ProductAnalyticsService> service = ProductAnalyticsService::make(
        "http://127.0.0.1:9/api", {.store = store,
                                   .sender = std::make_shared<SilentSender>(),
                                   .now = {},
                                   .sleepForSeconds = {},
                                   .consentState = std::make_shared<ProductAnalyticsConsentState>(),
                                   .retryDelays = std::nullopt});
};

void recordWritingActivity(benchmark::State& state) {
    Fixture fixture;
    for (auto _ : state) fixture.service->recordWritingActivity();
}
BENCHMARK(recordWritingActivity);

void recordSuggestionShown(benchmark::State& state) {
    Fixture fixture;
    for (auto _ : state) fixture.service->recordSuggestionShown();
}
BENCHMARK(recordSuggestionShown);

}  // namespace
}  // namespace corvaline
