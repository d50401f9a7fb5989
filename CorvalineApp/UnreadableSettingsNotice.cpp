#include "CorvalineApp/UnreadableSettingsNotice.h"

#include <string>

#include "Application/Services/Settings/AppSettings.h"
#include "Platform/Core/Concurrency/MainThread.h"
#include "Platform/Core/Concurrency/Task.h"

namespace corvaline {

desktop::Alert unreadableSettingsAlert(const std::vector<std::filesystem::path>& keptAside) {
    std::string where;
    for (std::size_t index = 0; index < keptAside.size(); ++index) {
        if (index > 0) where += index + 1 == keptAside.size() ? " and " : ", ";
        where += keptAside[index].string();
    }
    const bool several = keptAside.size() > 1;
    return desktop::Alert{
        .style = desktop::AlertStyle::warning,
        .messageText = "Corvaline could not read its settings",
        .informativeText = std::string("Your settings were damaged, so Corvaline started with its default settings. ") +
                           (several ? "The old settings files were kept at " : "The old settings file was kept at ") +
                           where + ".",
        .buttons = {"OK"},
    };
}

void noticeUnreadableSettings(const AppSettings& settings) {
    CORVALINE_ASSERT_MAIN_THREAD();
    const std::vector<std::filesystem::path>& keptAside = settings.unreadableSettingsFilesKeptAside();
    if (keptAside.empty()) return;
    // The handle may go: the task runs to its end, which is the alert's answer.
    Task<void>::start([alert = unreadableSettingsAlert(keptAside)]() -> Async<void> {
        co_await desktop::runAlert(alert);
    });
}

}  // namespace corvaline
