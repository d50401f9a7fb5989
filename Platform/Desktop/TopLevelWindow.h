#pragma once

// An ordinary window of this application (onboarding, settings, the model download): titled,
// closable, on the screens of the simulated desktop, with content that the application's views
// draw. A real window of the toolkit mirrors it (offscreen in tests); its state is kept here so
// that tests read exactly what was asked and where the window is.
//
//     auto window = TopLevelWindow::make(Rect{{0, 0}, {500, 380}}, TopLevelWindowStyle::standard,
//                                        BackingStore::buffered, false);
//     window->setTitle("Corvaline Model Download");
//     window->setDelegate(presenter);   // hears windowWillClose before the window goes
//     window->center();
//     window->makeKeyAndOrderFront();
//
// The frame is in desktop coordinates and is the content's rectangle (the window manager draws
// the title bar outside it). Closing, by the user or by close(), tells the delegate first and
// then orders the window out; the window stays usable and can be shown again. The content is
// set through TopLevelWindowContent.h, the toolkit's side. Main thread only.

#include "Platform/Desktop/DesktopGeometry.h"
#include "Platform/Desktop/Panel.h"
#include "Platform/Desktop/Screens.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvaline::desktop {

// Raw values of the platform's window style.
struct TopLevelWindowStyle {
    static constexpr uint64_t titled = 1 << 0;
    static constexpr uint64_t closable = 1 << 1;
    static constexpr uint64_t miniaturizable = 1 << 2;
    static constexpr uint64_t resizable = 1 << 3;
    static constexpr uint64_t standard = titled | closable | miniaturizable | resizable;
};

class TopLevelWindow;

class TopLevelWindowDelegate {
public:
    virtual ~TopLevelWindowDelegate() = default;
    // The window is about to close; it is still visible.
    virtual void windowWillClose(TopLevelWindow& window) = 0;
};

// Everything a window was told and where it is.
struct TopLevelWindowRecord {
    uint64_t identifier = 0;
    std::string title{};
    Rect frame{};
    Size contentMinSize{};
    uint64_t styleMask = 0;
    BackingStore backing = BackingStore::buffered;
    bool deferred = false;
    bool releasedWhenClosed = true;
    bool visible = false;
    bool key = false;
    bool operator==(const TopLevelWindowRecord&) const = default;
};

class TopLevelWindow final : public std::enable_shared_from_this<TopLevelWindow> {
public:
    static std::shared_ptr<TopLevelWindow> make(Rect contentRect, uint64_t styleMask, BackingStore backing, bool deferred);
    ~TopLevelWindow();
    TopLevelWindow(const TopLevelWindow&) = delete;
    TopLevelWindow& operator=(const TopLevelWindow&) = delete;

    uint64_t identifier() const { return record_.identifier; }
    const TopLevelWindowRecord& record() const { return record_; }

    void setTitle(std::string title);
    const std::string& title() const { return record_.title; }
    // The user cannot make the content smaller than this.
    void setContentMinSize(Size size);
    // Recorded only: the window lives as long as someone holds it.
    void setReleasedWhenClosed(bool released);
    void setDelegate(std::weak_ptr<TopLevelWindowDelegate> delegate);

    Rect frame() const { return record_.frame; }
    void setFrameOrigin(Point origin);
    // The screen that holds most of the window; absent when it lies on none.
    std::optional<Screen> screen() const;
    // The window's own centring: the middle of its screen's visible frame (the main screen's
    // when it lies on none); nothing without screens.
    void center();

    // Shows the window in front of this application's others and gives it the keyboard.
    void makeKeyAndOrderFront();
    // Shows the window in front, whichever application is active.
    void orderFrontRegardless();
    void orderOut();
    // Tells the delegate, then orders the window out.
    void close();
    bool isVisible() const { return record_.visible; }
    bool isKeyWindow() const { return record_.key; }

    // The visible windows of this process, front to back.
    static std::vector<TopLevelWindowRecord> orderedWindows();

    // The toolkit's side (TopLevelWindowContent.h).
    struct Window;
    Window& toolkitSide() const { return *window_; }

private:
    TopLevelWindow();
    // A move or resize the user made on the toolkit window.
    void userMovedTo(Rect frame);
    void publish();
    void bringToFront(bool key);

    TopLevelWindowRecord record_;
    std::weak_ptr<TopLevelWindowDelegate> delegate_;
    std::unique_ptr<Window> window_;
};

}  // namespace corvaline::desktop
