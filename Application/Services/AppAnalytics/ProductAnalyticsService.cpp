#include "Application/Services/AppAnalytics/ProductAnalyticsService.h"

#include "Application/Services/AppAnalytics/ProductAnalyticsClient.h"
#include "Backend/BackendConfiguration.h"
#include "Diagnostics/DiagnosticLog.h"
#include "Platform/Core/Calendar.h"
#include "Platform/Core/Concurrency/MainThread.h"
#include "Platform/Core/Concurrency/Sleep.h"
#include "Platform/Core/Generation.h"
#include "Platform/Core/NoDestructor.h"
#include "Platform/Network/NetworkSession.h"
#include "Platform/Preferences/UserDefaults.h"

#include <chrono>
#include <cmath>
#include <exception>
#include <utility>

namespace corvaline {

namespace {

constexpr size_t maximumRetryCount = 3;
const std::vector<double> standardRetryDelays = {5, 30, 120};

std::vector<double> usableRetryDelays(const std::vector<double>& delays) {
    std::vector<double> kept;
    for (double delay : delays) {
        if (kept.size() == maximumRetryCount) break;
        if (std::isfinite(delay) && delay >= 0) kept.push_back(delay);
    }
    return kept;
}

const Calendar& gmtCalendar() {
    thread_local const Calendar calendar =
        *Calendar::gregorian({.localeIdentifier = "en_US_POSIX", .timeZoneIdentifier = "GMT", .firstWeekday = 1, .minimumDaysInFirstWeek = 1});
    return calendar;
}

}  // namespace

const std::shared_ptr<ProductAnalyticsService>& ProductAnalyticsService::shared() {
    // Never destroyed: pipelines and the recorder may still report while the process ends.
    static NoDestructor<std::shared_ptr<ProductAnalyticsService>> service(make(BackendConfiguration::apiBaseURL()));
    return *service;
}

std::shared_ptr<ProductAnalyticsService> ProductAnalyticsService::make(std::string apiBaseURL, Dependencies dependencies) {
    return std::make_shared<ProductAnalyticsService>(std::move(apiBaseURL), std::move(dependencies));
}

std::shared_ptr<ProductAnalyticsService> ProductAnalyticsService::make(std::string apiBaseURL) {
    return make(std::move(apiBaseURL), Dependencies{});
}

ProductAnalyticsService::ProductAnalyticsService(std::string apiBaseURL, Dependencies dependencies)
    : store_(dependencies.store ? std::move(dependencies.store)
                                : std::make_shared<ProductAnalyticsStore>(UserDefaults::standard(), apiBaseURL, "release")),
      sender_(dependencies.sender ? std::move(dependencies.sender)
                                  : std::make_shared<ProductAnalyticsClient>(NetworkSession::shared(), apiBaseURL)),
      now_(dependencies.now ? std::move(dependencies.now) : Now([] { return Clock::now(); })),
      sleepForSeconds_(dependencies.sleepForSeconds ? std::move(dependencies.sleepForSeconds)
                                                    : SleepForSeconds(&ProductAnalyticsService::defaultSleepForSeconds)),
      consentState_(dependencies.consentState ? dependencies.consentState : ProductAnalyticsConsentState::shared()),
      retryDelays_(usableRetryDelays(dependencies.retryDelays.value_or(standardRetryDelays))) {
    consentState_->setEnabled(store_->analyticsEnabled());
}

ProductAnalyticsService::~ProductAnalyticsService() {
    if (persistenceTask_) persistenceTask_->cancel();
    if (sendTask_) sendTask_->task.cancel();
}

Async<void> ProductAnalyticsService::defaultSleepForSeconds(double seconds) {
    const double bounded = std::isnan(seconds) || seconds < 0 ? 0 : std::min(seconds, maximumSleepSeconds);
    co_await sleepFor(std::chrono::nanoseconds(static_cast<int64_t>(bounded * 1e9)));
}

void ProductAnalyticsService::start() {
    CORVALINE_ASSERT_MAIN_THREAD();
    if (serviceStarted_) return;
    serviceStarted_ = true;
    scheduleSendIfNeeded(0);
}

void ProductAnalyticsService::setAnalyticsEnabled(bool enabled) {
    CORVALINE_ASSERT_MAIN_THREAD();
    if (!enabled || !store_->analyticsEnabled()) ++analyticsGeneration_;
    consentState_->setEnabled(enabled);
    if (enabled) {
        store_->setAnalyticsEnabled(true);
        if (serviceStarted_) scheduleSendIfNeeded(0);
        return;
    }
    stagedCounters_.clear();
    activeRecordedDays_.clear();
    openVisibleSuggestionDay_.reset();
    if (persistenceTask_) persistenceTask_->cancel();
    persistenceTask_.reset();
    if (sendTask_) sendTask_->task.cancel();
    sendTask_.reset();
    sendFollowupRequested_ = false;
    store_->setAnalyticsEnabled(false);
    store_->save(ProductAnalyticsState::empty());
}

const std::string& ProductAnalyticsService::utcDay(Date moment) {
    if (cachedUTCDay_ && *cachedUTCDayStart_ <= moment && moment < *cachedUTCDayEnd_) return *cachedUTCDay_;
    const Date start = gmtCalendar().startOfDay(moment).value_or(
        Date{.secondsSince1970 = std::floor(moment.secondsSince1970 / 86400) * 86400});
    const Date end = gmtCalendar().dateByAddingDays(1, start).value_or(start.addingTimeInterval(86400));
    cachedUTCDay_ = ProductAnalyticsStore::utcDayString(moment);
    cachedUTCDayStart_ = start;
    cachedUTCDayEnd_ = end;
    return *cachedUTCDay_;
}

void ProductAnalyticsService::recordWritingActivity() {
    CORVALINE_ASSERT_MAIN_THREAD();
    if (!serviceStarted_ || !store_->analyticsEnabled()) return;
    const std::string& day = utcDay(now_());
    if (!activeRecordedDays_.insert(day).second) return;
    stagedCounters_[day].activeSignal = 1;
    schedulePersistence();
}

void ProductAnalyticsService::recordSuggestionShown() {
    CORVALINE_ASSERT_MAIN_THREAD();
    if (!serviceStarted_ || !store_->analyticsEnabled()) return;
    const std::string& day = utcDay(now_());
    activeRecordedDays_.insert(day);
    ProductAnalyticsCounters& counters = stagedCounters_[day];
    counters.activeSignal = 1;
    counters.suggestionsShown += 1;
    schedulePersistence();
    openVisibleSuggestionDay_ = day;
}

AutocompleteTelemetryRecordingLease ProductAnalyticsService::makeAcceptanceRecordingLease() {
    return consentState_->issueRecordingLease(now_());
}

void ProductAnalyticsService::recordSuggestionAccepted(const AutocompleteTelemetryRecordingLease& lease) {
    CORVALINE_ASSERT_MAIN_THREAD();
    if (!consentState_->validatedEventDate(lease)) return;
    if (!openVisibleSuggestionDay_) return;
    // The day the suggestion was shown, not the day of the acceptance.
    const std::string day = std::move(*openVisibleSuggestionDay_);
    openVisibleSuggestionDay_.reset();
    stagedCounters_[day].suggestionsAccepted += 1;
    schedulePersistence();
}

void ProductAnalyticsService::schedulePersistence() {
    if (persistenceTask_) return;
    persistenceTask_ = Task<void>::start([weakService = weak_from_this()]() -> Async<void> {
        SleepForSeconds sleep;
        if (auto service = weakService.lock()) {
            sleep = service->sleepForSeconds_;
        } else {
            co_return;
        }
        co_await sleep(persistenceDelaySeconds);
        if (isCurrentTaskCancelled()) co_return;
        auto service = weakService.lock();
        if (!service) co_return;
        service->persistenceTask_.reset();
        service->flushStagedCounters(/*scheduleUpload=*/true);
    });
}

void ProductAnalyticsService::flushStagedCounters(bool scheduleUpload) {
    if (!store_->analyticsEnabled() || stagedCounters_.empty()) {
        stagedCounters_.clear();
        return;
    }
    const std::map<std::string, ProductAnalyticsCounters> staged = std::exchange(stagedCounters_, {});
    if (store_->merge(staged, now_()) && scheduleUpload) scheduleSendIfNeeded(uploadDelaySeconds);
}

void ProductAnalyticsService::scheduleSendIfNeeded(double delaySeconds) {
    if (!store_->analyticsEnabled()) return;
    if (sendTask_) {
        sendFollowupRequested_ = true;
        return;
    }
    sendFollowupRequested_ = false;
    const uint64_t token = takeGeneration(nextSendToken_);
    const uint64_t generation = analyticsGeneration_;
    auto pass = Task<void>::start([weakService = weak_from_this(), delaySeconds, token, generation] {
        return runPass(weakService, delaySeconds, token, generation);
    });
    sendTask_ = OwnedTask{.token = token, .generation = generation, .task = std::move(pass)};
}

void ProductAnalyticsService::clearSendTaskIfOwned(uint64_t token, uint64_t generation) {
    if (sendTask_ && sendTask_->token == token && sendTask_->generation == generation) sendTask_.reset();
    if (sendFollowupRequested_) {
        sendFollowupRequested_ = false;
        scheduleSendIfNeeded(uploadDelaySeconds);
    }
}

bool ProductAnalyticsService::mayContinue(uint64_t generation) const {
    return analyticsGeneration_ == generation && store_->analyticsEnabled() && !isCurrentTaskCancelled();
}

Async<void> ProductAnalyticsService::runPass(std::weak_ptr<ProductAnalyticsService> weakService, double delaySeconds,
                                             uint64_t token, uint64_t generation) {
    if (delaySeconds > 0) {
        SleepForSeconds sleep;
        if (auto service = weakService.lock()) sleep = service->sleepForSeconds_;
        if (sleep) co_await sleep(delaySeconds);
    }
    std::vector<ProductAnalyticsPayload> payloads;
    if (auto service = weakService.lock(); service && service->mayContinue(generation)) {
        service->flushStagedCounters(/*scheduleUpload=*/false);
        payloads = service->store_->pendingPayloads(service->now_());
    }
    for (const ProductAnalyticsPayload& payload : payloads) {
        {
            auto service = weakService.lock();
            if (!service || !service->mayContinue(generation)) break;
        }
        co_await send(weakService, payload, generation);
    }
    if (auto service = weakService.lock()) service->clearSendTaskIfOwned(token, generation);
}

Async<void> ProductAnalyticsService::send(std::weak_ptr<ProductAnalyticsService> weakService,
                                          ProductAnalyticsPayload payload, uint64_t generation) {
    for (size_t attempt = 0;; ++attempt) {
        std::shared_ptr<ProductAnalyticsSending> sender;
        {
            auto service = weakService.lock();
            if (!service || !service->mayContinue(generation) ||
                !service->store_->containsPendingPayload(payload, service->now_())) {
                co_return;
            }
            sender = service->sender_;
        }

        std::optional<ProductAnalyticsSendFailure> failure;
        try {
            co_await sender->send(payload);
        } catch (const ProductAnalyticsSendFailure& rejected) {
            failure = rejected;
        } catch (const std::exception& error) {
            failure = ProductAnalyticsSendFailure::retryable(std::string("unknown:") + error.what());
        } catch (...) {
            failure = ProductAnalyticsSendFailure::retryable("unknown:unknown error");
        }

        SleepForSeconds sleep;
        double delay = 0;
        {
            auto service = weakService.lock();
            if (!service || !service->mayContinue(generation)) co_return;
            if (!failure) {
                service->store_->markSendSucceeded(payload, service->now_());
                co_return;
            }
            if (failure->kind() == ProductAnalyticsSendFailure::Kind::terminal) {
                // Acknowledged all the same: this revision of the day is never sent again.
                service->store_->markSendSucceeded(payload, service->now_());
                DiagnosticLog::log([&] {
                    return "[ProductAnalytics] Dropped invalid daily snapshot for " + payload.day + ": " + failure->reason();
                });
                co_return;
            }
            if (attempt >= service->retryDelays_.size()) {
                DiagnosticLog::log([&] {
                    return "[ProductAnalytics] Upload retries exhausted for " + payload.day + ": " + failure->reason();
                });
                co_return;
            }
            delay = service->retryDelays_[attempt];
            sleep = service->sleepForSeconds_;
        }
        co_await sleep(delay);
        auto service = weakService.lock();
        if (!service || service->analyticsGeneration_ != generation) co_return;
    }
}

}  // namespace corvaline
