#pragma once

// The software updater: checks a release feed for a newer version of the application and
// tells the user what it found. It never downloads or installs anything; on this platform the
// system's package manager installs new versions.
//
//     auto updater = updates::Updater::make({.feedURL = "https://…/releases.json", .currentVersion = "1.2.0"});
//     updater->startUpdater();                            // idempotent; weekly checks while the flag is on
//     updater->checkForUpdates();                         // at the user's request: always answers in an alert
//
// The feed is JSON: {"releases": [{"version": "1.3.0", "notes": "…"}, …]}; the highest version
// that parses counts. Versions are dot-separated numbers ("1.2", "1.2.10"). An automatic check
// speaks up only when it finds a newer version. Main thread.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Core/Concurrency/Async.h"
#include "Platform/Core/Concurrency/Task.h"
#include "Platform/Network/NetworkTransport.h"

namespace corvaline::updates {

class Updater final : public std::enable_shared_from_this<Updater> {
public:
    static constexpr std::chrono::seconds weekly{7 * 24 * 3600};

    struct Configuration {
        // Where the release feed is; empty: there is none, and a check says so.
        std::string feedURL{};
        // The running version.
        std::string currentVersion{};
        // Named in the alerts.
        std::string applicationName = "Corvaline";
        // Absent: the process's network session.
        std::shared_ptr<NetworkTransport> transport{};
        std::chrono::seconds automaticCheckInterval = weekly;
    };

    // `notConfigured`: no release feed to check.
    enum class Outcome { updateAvailable,
                         upToDate,
                         failed,
                         notConfigured };
    struct CheckResult {
        Outcome outcome = Outcome::failed;
        // The feed's newest version, when the feed was read.
        std::optional<std::string> latestVersion{};
        bool operator==(const CheckResult&) const = default;
    };

    // Created with the updater not started.
    static std::shared_ptr<Updater> make(Configuration configuration);
    explicit Updater(Configuration configuration);
    ~Updater();
    Updater(const Updater&) = delete;
    Updater& operator=(const Updater&) = delete;

    bool automaticallyChecksForUpdates() const { return automaticallyChecksForUpdates_; }
    void setAutomaticallyChecksForUpdates(bool enabled);
    // Kept for callers that set it; updates are never downloaded.
    bool automaticallyDownloadsUpdates() const { return automaticallyDownloadsUpdates_; }
    void setAutomaticallyDownloadsUpdates(bool enabled) { automaticallyDownloadsUpdates_ = enabled; }

    // Starts the updater; starting a running one changes nothing.
    void startUpdater();
    bool isStarted() const { return started_; }

    // At the user's request: fetches the feed, compares and tells the outcome in an alert. While
    // one such check runs, another request joins it.
    Task<CheckResult> checkForUpdates();
    // Fetches the feed and compares, telling nobody. Needs nothing of the updater once called.
    Async<CheckResult> check();

    // The numbers of a dot-separated version; absent for anything else.
    static std::optional<std::vector<uint64_t>> parsedVersion(std::string_view version);
    // Negative, 0 or positive as a is older than, equal to or newer than b (missing numbers count 0).
    static int compareVersions(const std::vector<uint64_t>& a, const std::vector<uint64_t>& b);
    // The highest parseable version of a feed; absent when the feed is unreadable or lists none.
    static std::optional<std::string> latestVersion(std::string_view feed);

private:
    void scheduleAutomaticCheck();
    static Async<CheckResult> checkFeed(std::string feedURL, std::string currentVersion,
                                        std::shared_ptr<NetworkTransport> transport);
    static Async<void> tell(std::string applicationName, std::string currentVersion, CheckResult result);

    Configuration configuration_;
    bool automaticallyChecksForUpdates_ = true;
    bool automaticallyDownloadsUpdates_ = false;
    bool started_ = false;
    std::optional<Task<void>> automaticCheck_;
    std::optional<Task<CheckResult>> userCheck_;
};

}  // namespace corvaline::updates
