#pragma once

// Telling the person once that the settings could not be read. A settings file that cannot be
// read is put aside when the settings are made and the defaults are used, so onboarding shows
// again; the alert says why and where the old file is, so that nothing was lost silently. The
// next start reads the fresh file and says nothing. Main thread.

#include <filesystem>
#include <vector>

#include "Platform/Desktop/Alerts.h"

namespace corvaline {

class AppSettings;

// The alert for the files kept aside at `keptAside` (at least one).
desktop::Alert unreadableSettingsAlert(const std::vector<std::filesystem::path>& keptAside);

// Shows the alert when `settings` had to put a file aside; does nothing otherwise. The alert is
// shown on a later turn of the main executor and needs nothing to stay alive.
void noticeUnreadableSettings(const AppSettings& settings);

}  // namespace corvaline
