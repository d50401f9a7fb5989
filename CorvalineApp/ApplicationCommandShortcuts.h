#pragma once

// The application's keyboard commands, from its own windows (onboarding, settings, the model
// download, the popover, alerts): Ctrl+, opens the settings and Ctrl+Q quits. Linux has no
// application menu to hold them, so they are watched on every key press the application
// receives; a key typed into a simulated application's window belongs to that application and
// goes on to it untouched. The popover's command rows offer the same commands to the pointer.
//
//     auto shortcuts = ApplicationCommandShortcuts::install({.openSettings = ..., .quit = ...});
//
// Needs the toolkit's application object. Install and destroy on the main thread.

#include <functional>
#include <memory>

class QWidget;

namespace corvaline {

class ApplicationCommandShortcuts final {
public:
    struct Commands {
        std::function<void()> openSettings;
        std::function<void()> quit;
    };

    static std::unique_ptr<ApplicationCommandShortcuts> install(Commands commands);
    // Whether a top-level toolkit window is this application's own: not a window of a simulated
    // application, which names the process it stands for.
    static bool isOwnWindow(const QWidget* window);
    ~ApplicationCommandShortcuts();
    ApplicationCommandShortcuts(const ApplicationCommandShortcuts&) = delete;
    ApplicationCommandShortcuts& operator=(const ApplicationCommandShortcuts&) = delete;

    class Filter;

private:
    explicit ApplicationCommandShortcuts(Filter* filter);
    Filter* filter_;
};

}  // namespace corvaline
