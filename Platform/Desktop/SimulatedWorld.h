#pragma once

// A world of the simulated desktop: the applications a person finds running, the one in front,
// the screen, the permission answers and the pasteboard, described by a small JSON file (format
// in the README beside the worlds, Tests/Fixtures/Worlds/).
//
//     auto world = SimulatedWorld::load(SimulatedWorld::chosenFile());
//     const int32_t slack = *world->processNamed("Slack");
//     world->selectPage(*world->processNamed("Google Chrome"), 1);
//
// An application shows one of its pages at a time (the tabs of a browser, the views of an app
// that has more than one): each page is an accessibility fixture, and selecting another one
// replaces the application's tree under the same process, the way a browser's tree follows its
// selected tab. The live fields of the page left behind keep their text and selection for when
// it comes back.
//
// Loading resets the shared simulated desktop first: a world is the whole desktop. Main thread.

#include "Platform/Desktop/Screens.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace corvaline::desktop {

// A world file that cannot be read, or one of its fixtures; the message names the file.
class SimulatedWorldError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class SimulatedWorld final {
public:
    struct Page {
        std::string title;
        std::string fixture;  // the fixture file's path
        bool operator==(const Page&) const = default;
    };
    struct Application {
        int32_t processIdentifier = 0;
        std::string name;
        std::vector<Page> pages;
        size_t selectedPage = 0;
        // Closed by a person: the application runs on without a window.
        bool windowClosed = false;
        bool operator==(const Application&) const = default;
    };

    // Files are paths as text, so that the world's users need not parse <filesystem> (a
    // std::filesystem::path converts to one).
    // The world named by "CORVALINE_SIMULATED_WORLD" (a path), else the default world.
    static std::string chosenFile();
    // One application per supported app.
    static std::string defaultFile();

    // Resets the shared desktop and sets the world up in it. Throws SimulatedWorldError.
    static std::shared_ptr<SimulatedWorld> load(const std::string& file);

    // In the order of the file.
    const std::vector<Application>& applications() const { return applications_; }
    const Application* application(int32_t processIdentifier) const;
    std::optional<int32_t> processNamed(std::string_view name) const;
    // The application the file puts in front, if any.
    std::optional<int32_t> frontProcess() const { return front_; }

    // Shows another page of an application; false for an unknown process or page. The front
    // application stays in front.
    bool selectPage(int32_t processIdentifier, size_t page);

    // Closes an application's window, as a person does: the application keeps running with no
    // window (its tree is the application element alone, so every element of the window is
    // gone), and its live fields are kept for when the window opens again. False for an unknown
    // process or a window already closed.
    bool closeWindow(int32_t processIdentifier);
    // Opens the closed window again with the page it showed and its fields as they were.
    bool reopenWindow(int32_t processIdentifier);

private:
    struct FieldState {
        std::string text;
        int64_t selectionLocation = 0;
        int64_t selectionLength = 0;
        bool focused = false;
    };

    SimulatedWorld() = default;
    static std::shared_ptr<SimulatedWorld> loadChecked(const std::string& file);
    void launchPage(Application& application, bool replacing);
    Application* find(int32_t processIdentifier);
    void saveFields(const Application& application);
    void restoreFields(const Application& application);

    std::vector<Application> applications_;
    std::optional<int32_t> front_;
    // Live fields by element id, of the pages that are not shown.
    std::map<std::pair<int32_t, size_t>, std::map<std::string, FieldState>> savedFields_;
};

}  // namespace corvaline::desktop
