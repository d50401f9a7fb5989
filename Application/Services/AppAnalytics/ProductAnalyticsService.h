#pragma once

// Turns autocomplete activity into the daily analytics counters and gets them to the backend.
//
//     auto analytics = ProductAnalyticsService::shared();
//     analytics->start();                                   // once, when the application starts
//     analytics->recordSuggestionShown();                   // from the pipelines
//     analytics->setAnalyticsEnabled(false);                // the user's switch: erases everything
//
// Events only touch counters in memory; 250 ms after the first unsaved change they are merged
// into the store, and 30 s after a write that changed the stored counters an upload pass sends
// every pending day, oldest first, retrying a failed day after 5, 30 and 120 s. A pass also
// runs at once after start() and after switching analytics on. Every consent switch but
// "on while on" starts a new generation; work of an older generation stops at its next check,
// and tasks hold the service weakly. Main thread only; the consent state alone is shared.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Application/Runtime/Telemetry/AutocompleteTelemetrySink.h"
#include "Application/Services/AppAnalytics/ProductAnalyticsConsentState.h"
#include "Application/Services/AppAnalytics/ProductAnalyticsSending.h"
#include "Application/Services/AppAnalytics/ProductAnalyticsStore.h"
#include "Platform/Core/Concurrency/Async.h"
#include "Platform/Core/Concurrency/Clock.h"
#include "Platform/Core/Concurrency/Task.h"

namespace corvaline {

class ProductAnalyticsService final : public AutocompleteTelemetrySink,
                                      public std::enable_shared_from_this<ProductAnalyticsService> {
public:
    using Now = std::function<Date()>;
    using SleepForSeconds = std::function<Async<void>(double seconds)>;

    static constexpr double persistenceDelaySeconds = 0.25;
    static constexpr double uploadDelaySeconds = 30;
    static constexpr double maximumSleepSeconds = 3600;

    // Everything but the base URL may be left out.
    struct Dependencies {
        // Absent: the user's standard defaults with the base URL and the build namespace "release".
        std::shared_ptr<ProductAnalyticsStore> store{};
        // Absent: a ProductAnalyticsClient over the process's network session and the base URL.
        std::shared_ptr<ProductAnalyticsSending> sender{};
        // Absent: the clock.
        Now now{};
        // Absent: defaultSleepForSeconds.
        SleepForSeconds sleepForSeconds{};
        // Absent: ProductAnalyticsConsentState::shared().
        std::shared_ptr<ProductAnalyticsConsentState> consentState{};
        // Absent: 5, 30 and 120 seconds.
        std::optional<std::vector<double>> retryDelays{};
    };

    // The service of the process, over the production backend, made on first use.
    static const std::shared_ptr<ProductAnalyticsService>& shared();
    // Keeps the finite, non-negative retry delays (at most three), then sets the consent state
    // to the store's setting.
    static std::shared_ptr<ProductAnalyticsService> make(std::string apiBaseURL, Dependencies dependencies);
    static std::shared_ptr<ProductAnalyticsService> make(std::string apiBaseURL);

    // Sleeps on the clock; negative or not-a-number counts as 0, above an hour as an hour.
    // Returns early, without an error, when the task is cancelled.
    static Async<void> defaultSleepForSeconds(double seconds);

    ProductAnalyticsService(const ProductAnalyticsService&) = delete;
    ProductAnalyticsService& operator=(const ProductAnalyticsService&) = delete;
    ~ProductAnalyticsService() override;

    // Once: marks the service started and runs an upload pass at once. Nothing is recorded before.
    void start();
    // The user's consent switch.
    void setAnalyticsEnabled(bool enabled);

    void recordWritingActivity() override;
    void recordSuggestionShown() override;
    AutocompleteTelemetryRecordingLease makeAcceptanceRecordingLease() override;
    void recordSuggestionAccepted(const AutocompleteTelemetryRecordingLease& lease) override;

    // Read-only views, for the settings and for tests.
    const std::vector<double>& retryDelays() const { return retryDelays_; }
    bool serviceStarted() const { return serviceStarted_; }
    uint64_t analyticsGeneration() const { return analyticsGeneration_; }
    const std::map<std::string, ProductAnalyticsCounters>& stagedCounters() const { return stagedCounters_; }
    bool isUploading() const { return sendTask_.has_value(); }
    bool hasPendingWrite() const { return persistenceTask_.has_value(); }
    const std::shared_ptr<ProductAnalyticsStore>& store() const { return store_; }

    // As make(); the service must be held by a shared_ptr.
    ProductAnalyticsService(std::string apiBaseURL, Dependencies dependencies);

private:
    // The running pass, told apart from a later one by its token.
    struct OwnedTask {
        uint64_t token = 0;
        uint64_t generation = 0;
        Task<void> task;
    };

    // The cached day when `moment` lies in it, else the day computed and cached.
    const std::string& utcDay(Date moment);
    void schedulePersistence();
    void flushStagedCounters(bool scheduleUpload);
    void scheduleSendIfNeeded(double delaySeconds);
    void clearSendTaskIfOwned(uint64_t token, uint64_t generation);
    // Whether work of `generation` may still act: the same generation, the setting on, the
    // task not cancelled.
    bool mayContinue(uint64_t generation) const;

    static Async<void> runPass(std::weak_ptr<ProductAnalyticsService> weakService, double delaySeconds, uint64_t token,
                               uint64_t generation);
    static Async<void> send(std::weak_ptr<ProductAnalyticsService> weakService, ProductAnalyticsPayload payload,
                            uint64_t generation);

    std::shared_ptr<ProductAnalyticsStore> store_;
    std::shared_ptr<ProductAnalyticsSending> sender_;
    Now now_;
    SleepForSeconds sleepForSeconds_;
    std::shared_ptr<ProductAnalyticsConsentState> consentState_;
    std::vector<double> retryDelays_;
    std::map<std::string, ProductAnalyticsCounters> stagedCounters_;
    std::set<std::string> activeRecordedDays_;
    std::optional<std::string> openVisibleSuggestionDay_;
    std::optional<Task<void>> persistenceTask_;
    std::optional<OwnedTask> sendTask_;
    bool sendFollowupRequested_ = false;
    bool serviceStarted_ = false;
    uint64_t analyticsGeneration_ = 0;
    uint64_t nextSendToken_ = 1;
    std::optional<std::string> cachedUTCDay_;
    std::optional<Date> cachedUTCDayStart_;
    std::optional<Date> cachedUTCDayEnd_;
};

}  // namespace corvaline
