#pragma once

// The settings window's Privacy page, without the toolkit: where writing is processed, and the
// one privacy control, the product analytics switch. The switch is AppSettings'
// productAnalyticsEnabled, which carries every change to the analytics service; the page does
// nothing else and keeps no state of its own.
//
// Main thread.

#include <memory>
#include <string>
#include <string_view>

#include "Application/UI/Settings/SettingsComponents.h"
#include "Platform/Core/Observable.h"

namespace corvaline {

class AppSettings;

class PrivacySettingsPane final {
public:
    static constexpr std::string_view title = "Privacy";
    static constexpr std::string_view subtitle = "Clear privacy controls for Corvaline.";
    static constexpr std::string_view statementSymbol = "lock.shield.fill";
    static constexpr std::string_view statementTitle = "Your writing stays on this Mac";
    static constexpr std::string_view statementText =
        "Corvaline generates autocomplete locally. Your writing is not sent to any online AI service, or anywhere else.";
    static constexpr std::string_view analyticsSectionTitle = "Product Analytics";
    static constexpr std::string_view analyticsSectionFooter =
        "Never includes writing, suggestion text or history, app names, window titles, URLs, files, or diagnostic logs.";
    static constexpr std::string_view analyticsToggleTitle = "Share product usage analytics";
    static constexpr std::string_view analyticsToggleSubtitle =
        "Shares content-free daily counts for active use, suggestions shown, and suggestions accepted. Delivery runs in "
        "the background and never delays autocomplete.";

    explicit PrivacySettingsPane(std::shared_ptr<AppSettings> settings);

    // What AppSettings publishes; a change made elsewhere shows at once.
    const Observable<bool>& analyticsEnabled() const;
    // The switch, written through to AppSettings.
    void setAnalyticsEnabled(bool enabled);

    static SettingsPane pane() { return {.title = std::string(title), .subtitle = std::string(subtitle)}; }
    static SettingsSection analyticsSection() {
        return {.title = std::string(analyticsSectionTitle), .footer = std::string(analyticsSectionFooter)};
    }
    // The switch row as it stands now; flipping it calls setAnalyticsEnabled.
    SettingsToggleRow analyticsToggle() const;
    ViewColor statementTint() const { return ViewColor::green(); }

private:
    std::shared_ptr<AppSettings> settings_;
};

}  // namespace corvaline
