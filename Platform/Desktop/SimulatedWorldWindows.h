#pragma once

// The simulated world on screen, for a person: one window per application of the world, titled
// with its name and standing where the application's window is, so that every field's rectangle
// on screen is the element's frame and the real ghost-text panel lands on the drawn caret.
//
// A window draws its application's tree as the application looks: live fields from the element's
// text and selection with the fixture's font, line height and advance (the layout its bounds come
// from), its conversation as the application draws it (senders and times as labels, the person's
// own turns set apart, one face per role), other texts read-only. Only the focused field of the
// window in front draws its caret. Input goes the way a person's would: a key becomes a key event
// of the simulated HID source (it passes every event tap, and edits the field when it reaches the
// application in front; a press in the window holding the keys brings its application there);
// a click brings the application to the front and presses the pointer there; the tab buttons of
// an application with several pages select another page in the world. Windows redraw when their
// application received input, when the world's front application changes, and a few times a
// second otherwise (the system may set a field's value through accessibility).
//
// A thin menu-bar strip at the top of the screen holds the switcher: a button per application,
// the one in front in bold, that brings its application forward (its window raised and taking
// the keys) and opens a closed window again. Without a tray host the strip stands in for the
// status bar as well: it holds the status item's button (installing the simulated status bar, so
// open the windows before the item is made). A window closed by a person (its close, Command-W)
// takes its application's window out of the world at once, and the window on top takes the front.
//
// Needs the widget application object. Main thread.

#include "Platform/Desktop/SimulatedWorld.h"

#include <memory>

namespace corvaline::desktop {

class SimulatedWorldWindows final {
public:
    static std::unique_ptr<SimulatedWorldWindows> open(std::shared_ptr<SimulatedWorld> world);
    // For the application entry, before anything else is built: loads the chosen world
    // (SimulatedWorld::chosenFile()) and opens its windows, which stay until the toolkit's event
    // loop ends. A world that cannot be loaded ends the process with the reason.
    static void presentChosenWorld();
    ~SimulatedWorldWindows();
    SimulatedWorldWindows(const SimulatedWorldWindows&) = delete;
    SimulatedWorldWindows& operator=(const SimulatedWorldWindows&) = delete;

    // Redraws every window from the world now.
    void refresh();
    bool hasMenuBarStrip() const;

    struct State;

private:
    explicit SimulatedWorldWindows(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace corvaline::desktop
