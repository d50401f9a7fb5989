#pragma once

namespace corvaline {

// The update manager's way to the software updater. Main thread.
class UpdateManagingDriver {
public:
    virtual ~UpdateManagingDriver() = default;

    // While on, the updater checks on its own schedule.
    virtual bool automaticallyChecksForUpdates() const = 0;
    virtual void setAutomaticallyChecksForUpdates(bool enabled) = 0;
    virtual bool automaticallyDownloadsUpdates() const = 0;
    virtual void setAutomaticallyDownloadsUpdates(bool enabled) = 0;
    // Starts the updater; harmless when it runs already.
    virtual void startUpdating() = 0;
    // A check the user asked for; the updater tells the user the outcome.
    virtual void checkForUpdates() = 0;
};

}  // namespace corvaline
