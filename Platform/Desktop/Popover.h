#pragma once

// A popover: a frameless popup window that hangs below the status item's button and holds one
// content widget of the application's views. It never closes by itself where the application
// can watch the clicks (the simulated desktop): whoever shows it closes it. On a desktop with
// a real tray the popup holds the pointer while shown, so a press anywhere outside it closes it
// there and then; the tray's click that follows such a press on the icon is dropped, so that the
// icon closes the popover once and does not open it again.
//
//     auto popover = Popover::make();
//     popover->setContent(widget);                       // owned by the popover from now on
//     popover->setContentSize({300, 240});               // shown 318 wide
//     popover->show(*statusItem->buttonFrame());
//
// Frames are in desktop coordinates. Main thread only.

#include "Platform/Desktop/DesktopGeometry.h"

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace corvaline::desktop {

class Popover final {
public:
    static constexpr double minimumWidth = 318;
    // Between the button's bottom edge and the popover's top.
    static constexpr double anchorGap = 4;

    static std::shared_ptr<Popover> make();
    ~Popover();
    Popover(const Popover&) = delete;
    Popover& operator=(const Popover&) = delete;

    // The content, owned by the popover from now on; the previous content is deleted (later, so
    // that a click handler of the old content may still be running). Null leaves it empty.
    void setContent(QWidget* content);
    QWidget* content() const;
    bool hasContent() const { return content() != nullptr; }

    // At least minimumWidth wide and 1 high.
    void setContentSize(Size size);
    Size contentSize() const { return contentSize_; }
    void setAnimates(bool animates) { animates_ = animates; }
    bool animates() const { return animates_; }

    // Shows the popover below `anchor`, centred under it and kept within its screen; the
    // will-show handler runs first. Does nothing while shown.
    void show(Rect anchor);
    // Closes it; the did-close handler runs after. Does nothing while closed.
    void close();
    bool isShown() const { return shown_; }

    // The screen frame of the window that holds the content; absent before the first show.
    std::optional<Rect> frame() const { return frame_; }

    void setWillShowHandler(std::function<void()> handler) { willShow_ = std::move(handler); }
    void setDidCloseHandler(std::function<void()> handler) { didClose_ = std::move(handler); }

    struct Window;

private:
    Popover();
    void closedByToolkit();

    std::unique_ptr<Window> window_;
    Size contentSize_{minimumWidth, 1};
    bool animates_ = false;
    bool shown_ = false;
    std::optional<Rect> frame_;
    std::function<void()> willShow_;
    std::function<void()> didClose_;
};

}  // namespace corvaline::desktop
