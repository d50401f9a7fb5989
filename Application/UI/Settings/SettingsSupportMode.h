#pragma once

#include <string_view>

namespace corvaline {

// Whether the Support page shows its overview or the issue-report form. The settings window
// owns the value; the Support page reads it and may change it itself.
enum class SettingsSupportMode { overview, reportIssue };

inline std::string_view name(SettingsSupportMode mode) {
    return mode == SettingsSupportMode::overview ? "overview" : "reportIssue";
}

}  // namespace corvaline
