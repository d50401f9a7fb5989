#include "Application/UI/Settings/SettingsTab.h"

namespace corvaline {

std::string_view name(SettingsTab tab) {
    switch (tab) {
        case SettingsTab::general: return "general";
        case SettingsTab::suggestions: return "suggestions";
        case SettingsTab::apps: return "apps";
        case SettingsTab::privacy: return "privacy";
        case SettingsTab::support: return "support";
        case SettingsTab::about: return "about";
    }
    return "general";
}

std::string_view rawValue(SettingsTab tab) { return name(tab); }

std::optional<SettingsTab> settingsTab(std::string_view raw) {
    for (SettingsTab tab : allSettingsTabs) {
        if (rawValue(tab) == raw) return tab;
    }
    return std::nullopt;
}

std::string_view title(SettingsTab tab) {
    switch (tab) {
        case SettingsTab::general: return "General";
        case SettingsTab::suggestions: return "Suggestions";
        case SettingsTab::apps: return "Apps";
        case SettingsTab::privacy: return "Privacy";
        case SettingsTab::support: return "Support";
        case SettingsTab::about: return "About";
    }
    return "General";
}

std::string_view symbol(SettingsTab tab) {
    switch (tab) {
        case SettingsTab::general: return "gearshape";
        case SettingsTab::suggestions: return "text.cursor";
        case SettingsTab::apps: return "app.badge.checkmark";
        case SettingsTab::privacy: return "hand.raised";
        case SettingsTab::support: return "questionmark.bubble";
        case SettingsTab::about: return "info.circle";
    }
    return "gearshape";
}

std::string_view name(SettingsSupportMode mode) {
    return mode == SettingsSupportMode::overview ? "overview" : "reportIssue";
}

}  // namespace corvaline
