#include "Platform/Updates/Updater.h"

#include "Platform/Core/Concurrency/CancellationError.h"
#include "Platform/Core/Concurrency/MainThread.h"
#include "Platform/Core/Concurrency/Sleep.h"
#include "Platform/Desktop/Alerts.h"
#include "Platform/Network/NetworkSession.h"

#include <exception>

namespace corvaline::updates {

namespace {

constexpr std::chrono::milliseconds feedTimeout{15'000};

}  // namespace

std::shared_ptr<Updater> Updater::make(Configuration configuration) {
    return std::make_shared<Updater>(std::move(configuration));
}

Updater::Updater(Configuration configuration) : configuration_(std::move(configuration)) {
    if (!configuration_.transport) configuration_.transport = NetworkSession::shared();
}

Updater::~Updater() {
    if (automaticCheck_) automaticCheck_->cancel();
}

void Updater::setAutomaticallyChecksForUpdates(bool enabled) {
    CORVALINE_ASSERT_MAIN_THREAD();
    if (automaticallyChecksForUpdates_ == enabled) return;
    automaticallyChecksForUpdates_ = enabled;
    scheduleAutomaticCheck();
}

void Updater::startUpdater() {
    CORVALINE_ASSERT_MAIN_THREAD();
    if (started_) return;
    started_ = true;
    scheduleAutomaticCheck();
}

void Updater::scheduleAutomaticCheck() {
    if (automaticCheck_) automaticCheck_->cancel();
    automaticCheck_.reset();
    if (!started_ || !automaticallyChecksForUpdates_) return;
    automaticCheck_ = Task<void>::start([weakUpdater = weak_from_this(),
                                         interval = configuration_.automaticCheckInterval]() -> Async<void> {
        for (;;) {
            if (!co_await sleepFor(interval)) co_return;
            auto updater = weakUpdater.lock();
            if (!updater || !updater->automaticallyChecksForUpdates_) co_return;
            const std::string applicationName = updater->configuration_.applicationName;
            const std::string currentVersion = updater->configuration_.currentVersion;
            Async<CheckResult> checking = updater->check();
            updater.reset();
            CheckResult result = co_await std::move(checking);
            if (isCurrentTaskCancelled()) co_return;
            // Unasked, only news is worth an alert.
            if (result.outcome == Outcome::updateAvailable) co_await tell(applicationName, currentVersion, result);
        }
    });
}

Task<Updater::CheckResult> Updater::checkForUpdates() {
    CORVALINE_ASSERT_MAIN_THREAD();
    if (userCheck_ && !userCheck_->isFinished()) return *userCheck_;
    userCheck_ = Task<CheckResult>::start([weakUpdater = weak_from_this()]() -> Async<CheckResult> {
        auto updater = weakUpdater.lock();
        if (!updater) co_return CheckResult{};
        const std::string applicationName = updater->configuration_.applicationName;
        const std::string currentVersion = updater->configuration_.currentVersion;
        Async<CheckResult> checking = updater->check();
        updater.reset();
        CheckResult result = co_await std::move(checking);
        co_await tell(applicationName, currentVersion, result);
        co_return result;
    });
    return *userCheck_;
}

Async<Updater::CheckResult> Updater::check() {
    return checkFeed(configuration_.feedURL, configuration_.currentVersion, configuration_.transport);
}

Async<Updater::CheckResult> Updater::checkFeed(std::string feedURL, std::string currentVersion,
                                               std::shared_ptr<NetworkTransport> transport) {
    if (feedURL.empty()) co_return CheckResult{.outcome = Outcome::notConfigured};
    const std::optional<std::vector<uint64_t>> current = parsedVersion(currentVersion);
    if (!current) co_return CheckResult{};

    NetworkRequest request;
    request.url = feedURL;
    request.method = "GET";
    request.timeout = feedTimeout;
    request.headers.setValue("Accept", "application/json");
    std::optional<NetworkResponse> response;
    try {
        response = co_await transport->send(request);
    } catch (const CancellationError&) {
        throw;
    } catch (const std::exception&) {
        co_return CheckResult{};
    }
    if (!response->http || response->http->statusCode < 200 || response->http->statusCode > 299) co_return CheckResult{};
    std::optional<std::string> latest = latestVersion(response->body);
    if (!latest) co_return CheckResult{};
    const bool newer = compareVersions(*parsedVersion(*latest), *current) > 0;
    co_return CheckResult{.outcome = newer ? Outcome::updateAvailable : Outcome::upToDate, .latestVersion = latest};
}

Async<void> Updater::tell(std::string applicationName, std::string currentVersion, CheckResult result) {
    desktop::Alert alert;
    alert.buttons.push_back("OK");
    switch (result.outcome) {
        case Outcome::updateAvailable:
            alert.style = desktop::AlertStyle::informational;
            alert.messageText = "A new version of " + applicationName + " is available!";
            alert.informativeText = applicationName + " " + result.latestVersion.value_or("") +
                                    " is now available — you have " + currentVersion +
                                    ". Install it with your system's software manager.";
            break;
        case Outcome::upToDate:
            alert.style = desktop::AlertStyle::informational;
            alert.messageText = "You're up to date!";
            alert.informativeText = applicationName + " " + currentVersion + " is currently the newest version available.";
            break;
        case Outcome::failed:
            alert.style = desktop::AlertStyle::warning;
            alert.messageText = "Update Error!";
            alert.informativeText = applicationName + " could not check for updates. Please try again later.";
            break;
        // Trying again would not help: say what is missing.
        case Outcome::notConfigured:
            alert.style = desktop::AlertStyle::informational;
            alert.messageText = "No release feed is configured.";
            alert.informativeText = applicationName + " " + currentVersion +
                                    " has no release feed to check, so it cannot look for a newer version. "
                                    "New versions come with your system's software manager.";
            break;
    }
    co_await desktop::runAlert(std::move(alert));
}

}  // namespace corvaline::updates
