#pragma once

// The application's keyboard commands, wherever this application has the keyboard focus:
// Ctrl+, opens the settings and Ctrl+Q quits. Linux has no application menu to hold them, so
// they are watched on every key press the application receives; the popover's command rows
// offer the same commands to the pointer.
//
//     auto shortcuts = ApplicationCommandShortcuts::install({.openSettings = ..., .quit = ...});
//
// Needs the toolkit's application object. Install and destroy on the main thread.

#include <functional>
#include <memory>

namespace corvaline {

class ApplicationCommandShortcuts final {
public:
    struct Commands {
        std::function<void()> openSettings;
        std::function<void()> quit;
    };

    static std::unique_ptr<ApplicationCommandShortcuts> install(Commands commands);
    ~ApplicationCommandShortcuts();
    ApplicationCommandShortcuts(const ApplicationCommandShortcuts&) = delete;
    ApplicationCommandShortcuts& operator=(const ApplicationCommandShortcuts&) = delete;

    class Filter;

private:
    explicit ApplicationCommandShortcuts(Filter* filter);
    Filter* filter_;
};

}  // namespace corvaline
