#pragma once

// The pages of the settings window, in the order the sidebar lists them, and the support
// page's two modes.

#include <array>
#include <optional>
#include <string_view>

namespace corvaline {

enum class SettingsTab { general,
                         suggestions,
                         apps,
                         privacy,
                         support,
                         about };

// Every page, in sidebar order.
inline constexpr std::array<SettingsTab, 6> allSettingsTabs{SettingsTab::general, SettingsTab::suggestions,
                                                            SettingsTab::apps, SettingsTab::privacy,
                                                            SettingsTab::support, SettingsTab::about};

// The case name, which is also the raw value ("general").
std::string_view name(SettingsTab tab);
std::string_view rawValue(SettingsTab tab);
// Absent for any text that is not exactly a raw value ("Support" included).
std::optional<SettingsTab> settingsTab(std::string_view rawValue);
// The sidebar's title and system symbol.
std::string_view title(SettingsTab tab);
std::string_view symbol(SettingsTab tab);

// Whether the support page shows its overview or the issue-report form.
enum class SettingsSupportMode { overview,
                                 reportIssue };
std::string_view name(SettingsSupportMode mode);

}  // namespace corvaline
