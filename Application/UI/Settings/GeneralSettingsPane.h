#pragma once

// The General page: the run state with the accepted total, and the three switches that act on
// the machine (launch at login, the system's own inline predictions, automatic update checks)
// with a manual update check while automatic checks are off. It owns no state: everything comes
// from AppState, AppSettings and the statistics store, and every switch writes through
// AppSettings (the manual check through the update manager).
//
//     GeneralSettingsPane pane(environment);
//     pane.appear();                                  // re-reads what may have changed elsewhere
//     SubscriptionToken token = pane.observe([&] { redraw(pane.content()); });
//
// Main thread.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "Application/UI/Settings/SettingsComponents.h"
#include "Application/UI/Settings/SettingsEnvironment.h"
#include "Platform/Core/Observable.h"

namespace corvaline {

class GeneralSettingsPane final {
public:
    // Everything the page shows; the page looks the same while this is equal.
    struct Inputs {
        int status = 0;
        std::string modeLabel{};
        int64_t acceptedAllTime = 0;
        bool launchAtLogin = false;
        std::optional<std::string> launchAtLoginError{};
        bool systemInlinePredictionsEnabled = true;
        bool automaticUpdateChecks = true;
        bool operator==(const Inputs&) const = default;
    };

    explicit GeneralSettingsPane(SettingsEnvironment environment);

    // The page came on screen: the statistics for now, the system's inline-prediction
    // preference and the login item's real state are read again, in that order.
    void appear();
    // Called after any published change of the run state, the settings or the statistics.
    SubscriptionToken observe(std::function<void()> changed) const;

    Inputs inputs() const;
    // The page as it stands now.
    SettingsPaneContent content() const;

    SettingsStatusHeader statusHeader() const;
    SettingsSectionContent startupSection() const;
    SettingsSectionContent compatibilitySection() const;
    SettingsSectionContent softwareUpdateSection() const;

private:
    SettingsEnvironment environment_;
};

}  // namespace corvaline
