#pragma once

// A floating panel over other applications' windows, drawing one text: what ghost text is shown
// in. A real window of the toolkit (offscreen in tests) mirrors it; its state is kept here so
// that tests read exactly what was asked and where the desktop put it.
//
// Frames are in desktop coordinates. The desktop keeps panels on the screens: a frame that
// lies on no screen is moved onto the nearest one, and tests can displace panels further
// (SimulatedDesktop::setPanelPlacement). Main thread only.
//
// The toolkit windows are kept between panels: a released panel's window is hidden and handed to
// the next panel made, moved, resized and repainted for it, until the toolkit's application
// object goes.

#include "Platform/Desktop/DesktopGeometry.h"
#include "Platform/Desktop/Font.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace corvaline::desktop {

// Raw values of the platform's window settings that panels use.
struct PanelStyle {
    static constexpr uint64_t nonactivatingPanel = 128;
};
enum class BackingStore : int64_t { retained = 0,
                                    nonretained = 1,
                                    buffered = 2 };
struct WindowLevel {
    static constexpr int64_t normal = 0;
    static constexpr int64_t floating = 3;
};
struct CollectionBehavior {
    static constexpr uint64_t canJoinAllSpaces = 1 << 0;
    static constexpr uint64_t moveToActiveSpace = 1 << 1;
    static constexpr uint64_t managed = 1 << 2;
    static constexpr uint64_t transient = 1 << 3;
    static constexpr uint64_t stationary = 1 << 4;
    static constexpr uint64_t participatesInCycle = 1 << 5;
    static constexpr uint64_t ignoresCycle = 1 << 6;
    static constexpr uint64_t fullScreenPrimary = 1 << 7;
    static constexpr uint64_t fullScreenAuxiliary = 1 << 8;
};

// The one text a panel's content draws, in the content's own coordinates (origin at its top
// left, y down).
struct PanelText {
    std::string text{};
    std::optional<Font> font{};
    Color color = Color::placeholderText();
    Rect drawRect{};
    bool operator==(const PanelText&) const = default;
};

// Everything a panel was told and where it is.
struct PanelRecord {
    uint64_t identifier = 0;
    Rect frame{};
    uint64_t styleMask = 0;
    BackingStore backing = BackingStore::buffered;
    bool deferred = false;
    Color backgroundColor{};
    bool opaque = true;
    bool hasShadow = true;
    bool ignoresMouseEvents = false;
    int64_t level = WindowLevel::normal;
    uint64_t collectionBehavior = 0;
    bool visible = false;
    PanelText content{};
    bool operator==(const PanelRecord&) const = default;
};

class Panel final {
public:
    static std::shared_ptr<Panel> make(Rect contentRect, uint64_t styleMask, BackingStore backing, bool deferred);
    ~Panel();
    Panel(const Panel&) = delete;
    Panel& operator=(const Panel&) = delete;

    uint64_t identifier() const { return record_.identifier; }

    void setBackgroundColor(Color color);
    void setOpaque(bool opaque);
    void setHasShadow(bool hasShadow);
    void setIgnoresMouseEvents(bool ignores);
    void setLevel(int64_t level);
    void setCollectionBehavior(uint64_t behavior);

    // The content: the text and how to draw it; the content fills the panel.
    void setContent(PanelText content);
    void setNeedsDisplay();
    // Keeps the top-left corner.
    void setContentSize(Size size);
    void setFrameTopLeftPoint(Point topLeft);
    // Where the desktop put the panel.
    Rect frame() const { return record_.frame; }

    // Shows the panel above other windows without activating anything.
    void orderFrontRegardless();
    void orderOut();
    bool isVisible() const { return record_.visible; }

    const PanelRecord& record() const { return record_; }

    // How many toolkit windows the panels have created in this process. A window outlives its
    // panel and serves the next one, so redrawing ghost text (a new panel for every change, the
    // new one ordered in before the old one leaves) creates a window only for the first two.
    static int64_t windowsCreated();

private:
    struct Window;

    Panel();
    void place(Rect requested);
    void publish();

    PanelRecord record_;
    std::unique_ptr<Window> window_;
};

}  // namespace corvaline::desktop
