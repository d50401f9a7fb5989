#pragma once

// Telling the person once that the settings cannot be saved. A change that cannot be written (a
// full or read-only disk) stays in effect while the application runs, and the next change writes
// every setting again; the alert says so, where and why, once per run, for whichever domain
// failed first. Without it a quit would lose every change since, unannounced.

#include <memory>
#include <vector>

#include "Platform/Desktop/Alerts.h"
#include "Platform/Preferences/UserDefaults.h"

namespace corvaline {

desktop::Alert unsavedSettingsAlert(const UserDefaults::WriteFailure& failure);

// Watches the domains' writes while it lives; the first failure, or one that began before the
// watch did (a write as the graph was built), shows the alert on a later turn of the main
// executor. Made and destroyed on the main thread; the writes may come from any.
class UnsavedSettingsNotice final {
public:
    explicit UnsavedSettingsNotice(std::vector<std::shared_ptr<UserDefaults>> domains);
    ~UnsavedSettingsNotice();
    UnsavedSettingsNotice(const UnsavedSettingsNotice&) = delete;
    UnsavedSettingsNotice& operator=(const UnsavedSettingsNotice&) = delete;

private:
    std::vector<std::shared_ptr<UserDefaults>> domains_;
};

}  // namespace corvaline
