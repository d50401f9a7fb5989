#pragma once

// The application's item in the desktop's status bar (the tray): a button that shows an image,
// with a tooltip and accessibility texts, whose action fires when the left mouse button comes
// up on it. The button's state is kept here so that tests read exactly what it was told.
//
//     auto item = StatusItem::make();
//     if (item->hasButton()) {
//         item->setImage(image);
//         item->setAction([] { togglePopover(); });
//     }
//
// Without a status-bar host (a desktop without a tray, an offscreen or virtual display) the item
// has no button: nothing is shown and nothing ever fires. Tests install a simulated host
// (SimulatedStatusBar) before making the item. Main thread only.

#include "Platform/Desktop/DesktopGeometry.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvaline::desktop {

// One shape of a drawn image, in the image's own points (origin at its top left, y down): a
// filled rounded rectangle or oval, or a ring (an oval's outline drawn inside `rect`).
struct ImageShape {
    enum class Kind { roundedRect,
                      oval,
                      ring };
    Kind kind = Kind::roundedRect;
    Rect rect{};
    double cornerRadius = 0;  // both axes; rounded rectangles only
    double alpha = 1;         // of black
    double lineWidth = 0;     // rings only
    bool operator==(const ImageShape&) const = default;
};

// What the button shows: shapes drawn in black, as vectors at whatever size the bar shows the
// item. A template image is tinted for the bar's appearance; the shapes keep their alphas. A
// symbol image also names its symbol.
struct StatusItemImage {
    Size size{};
    std::vector<ImageShape> shapes{};
    std::string symbolName{};
    std::string accessibilityDescription{};
    bool isTemplate = false;

    bool isSymbol() const { return !symbolName.empty(); }
    bool operator==(const StatusItemImage&) const = default;
};

// Everything the button was told.
struct StatusItemButtonRecord {
    StatusItemImage image{};
    bool imageOnly = false;
    std::string toolTip{};
    std::string accessibilityLabel{};
    std::string accessibilityHelp{};
    bool highlighted = false;
    bool operator==(const StatusItemButtonRecord&) const = default;
};

class StatusItem final {
public:
    // A new item of variable length in the status bar.
    static std::shared_ptr<StatusItem> make();
    ~StatusItem();
    StatusItem(const StatusItem&) = delete;
    StatusItem& operator=(const StatusItem&) = delete;

    // False when the desktop gave no button; every setter below then does nothing.
    bool hasButton() const { return hasButton_; }

    void setImage(StatusItemImage image);
    void setImageOnly(bool imageOnly);
    void setToolTip(std::string toolTip);
    void setAccessibilityLabel(std::string label);
    void setAccessibilityHelp(std::string help);
    void setHighlighted(bool highlighted);
    // Fires on the main thread when the left button comes up on the button.
    void setAction(std::function<void()> action);

    // The button's frame on the screen, in desktop coordinates; absent without a button or
    // while the bar does not say where it is.
    std::optional<Rect> buttonFrame() const;
    const StatusItemButtonRecord& button() const { return button_; }

    // For the popover stand-in: a popup of this application closed because of a press at this
    // place (display coordinates). A tray's click on its icon arrives after the popup saw the
    // press; that click must not open the popup again.
    static void notePopupClosedByPress(Point displayLocation);

    struct Host;

private:
    StatusItem() = default;
    void fireAction();

    bool hasButton_ = false;
    StatusItemButtonRecord button_;
    std::function<void()> action_;
    std::shared_ptr<Host> host_;

    friend class SimulatedStatusBar;
};

// The status bar of the simulated desktop, for tests.
class SimulatedStatusBar final {
public:
    SimulatedStatusBar() = delete;

    // Items made from now on get a button at `buttonFrame` (desktop coordinates).
    static void install(Rect buttonFrame = defaultButtonFrame());
    // Items made from now on get no button (the start state).
    static void remove();
    static bool isInstalled();
    // Whether the desktop has a real status bar (a tray); offscreen and virtual displays have none.
    static bool hasTrayHost();
    // The live items that got a button of the simulated bar, oldest first. Main thread.
    static std::vector<std::shared_ptr<StatusItem>> items();
    // The button of a simulated bar at the top right of the 1440 × 900 main screen.
    static Rect defaultButtonFrame() { return Rect{{1300, 876}, {28, 24}}; }

    // A click on the item's button: the press reaches this application's local monitors, then
    // the release of the left button fires the action. Does nothing without a button.
    enum class Button { left,
                        right };
    static void click(StatusItem& item, Button button = Button::left);
};

}  // namespace corvaline::desktop
