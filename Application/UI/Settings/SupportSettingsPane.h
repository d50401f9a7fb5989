#pragma once

// The settings window's Support page, without the toolkit: its overview with the one entry
// that leads to the issue report, and the report page (a Back button over the report form).
// The settings window owns the mode; the page reads it and changes it through the binding.
//
//     SupportSettingsPane page(appState, {.get = [&] { return mode; }, .set = [&](auto m) { mode = m; }});
//     page.openReportIssue();                              // mode reportIssue
//
// Main thread.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "Application/UI/Settings/SettingsComponents.h"
#include "Application/UI/Settings/SettingsTab.h"

namespace corvaline {

class AppState;

// A two-way binding to the mode the settings window keeps.
struct SettingsSupportModeBinding {
    std::function<SettingsSupportMode()> get;
    std::function<void(SettingsSupportMode)> set;
};

class SupportSettingsPane final {
public:
    static constexpr std::string_view overviewTitle = "Support";
    static constexpr std::string_view overviewSubtitle = "Diagnostics and contact options.";
    static constexpr std::string_view helpSectionTitle = "Get Help";
    static constexpr std::string_view helpSectionFooter = "Support reports include only the details you choose to send.";
    static constexpr std::string_view reportRowSymbol = "exclamationmark.bubble";
    static constexpr std::string_view reportRowTitle = "Report an issue";
    static constexpr std::string_view reportRowSubtitle = "Send diagnostics and screenshots when suggestions feel wrong.";
    static constexpr std::string_view reportTitle = "Report Issue";
    static constexpr std::string_view reportSubtitle = "Tell us what happened and attach screenshots when useful.";
    static constexpr std::string_view backTitle = "Back to Support";
    static constexpr std::string_view backSymbol = "chevron.left";

    SupportSettingsPane(std::shared_ptr<AppState> appState, SettingsSupportModeBinding mode);

    const std::shared_ptr<AppState>& appState() const { return appState_; }
    SettingsSupportMode mode() const { return mode_.get(); }
    ViewColor reportRowTint() const { return ViewColor::orange(); }

    // The overview: "Get Help" with its one action row, which opens the report form.
    SettingsPaneContent overviewContent() const;
    // The report page's title block (the Back button and the form go below it).
    static SettingsPane reportPane() { return {.title = std::string(reportTitle), .subtitle = std::string(reportSubtitle)}; }

    // The overview's one row.
    void openReportIssue() { mode_.set(SettingsSupportMode::reportIssue); }
    // The report page's Back button.
    void backToSupport() { mode_.set(SettingsSupportMode::overview); }

private:
    std::shared_ptr<AppState> appState_;
    SettingsSupportModeBinding mode_;
};

}  // namespace corvaline
