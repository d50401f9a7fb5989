#pragma once

// The one simulated desktop: the world behind every platform stand-in. It holds and resets the
// accessibility host, the input system and the event host, and adds what the desktop keeps
// around them: the running applications and the one in front, the screens, the general
// pasteboard, the panels on screen, the alerts shown, the keyboard layout and a record of what
// this process asked of the desktop.
//
// Key events that reach an application (passed by the taps, or posted to its process) edit the
// live text field that has its focus: a Unicode string replaces the selection, Backspace (51)
// and forward delete (117) remove a character, Return breaks the line, the arrow keys move the
// caret, Command-V pastes the pasteboard's text and Command-A selects all. A left-button press
// on a live field focuses it and puts the caret at the character boundary nearest the press.
// Pointer events that reach other applications go to the global event monitors.
//
// The system's code never sees this class; only tests and the stand-ins do. One desktop exists
// per process; tests start from `reset()`. Thread-safe.

#include "Platform/Accessibility/AXGeometry.h"
#include "Platform/Desktop/Alerts.h"
#include "Platform/Desktop/Observation.h"
#include "Platform/Desktop/Panel.h"
#include "Platform/Desktop/Pasteboard.h"
#include "Platform/Desktop/Screens.h"
#include "Platform/Desktop/Workspace.h"
#include "Platform/EventServices/Event.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Declared only: the desktop's users that reach its accessibility host include the host's header,
// and none parses the desktop's locked state (Internal/SimulatedDesktopObservers.h).
namespace corvaline {
template <class T>
class Continuation;
template <class T>
class Locked;
}  // namespace corvaline

namespace corvaline::ax {
class SimulatedAccessibilityHost;
}  // namespace corvaline::ax

namespace corvaline::desktop {

// What this process asked of the desktop.
struct SystemRequest {
    enum class Kind { openURL,
                      terminate };
    Kind kind = Kind::openURL;
    std::string url{};  // openURL
    bool operator==(const SystemRequest&) const = default;
};

struct PasteboardWrite {
    enum class Kind { clear,
                      setData,
                      writeObjects };
    Kind kind = Kind::clear;
    std::vector<PasteboardItem> items{};  // what the write added or set (setData: the first item after it)
    int64_t changeCount = 0;              // after the write
    bool operator==(const PasteboardWrite&) const = default;
};

struct AlertRecord {
    Alert alert{};
    std::optional<size_t> answer{};
    bool answered = false;
    bool operator==(const AlertRecord&) const = default;
};

// A panel being ordered in or out, in the order it happened.
struct PanelOrdering {
    uint64_t panel = 0;
    bool front = false;
    bool operator==(const PanelOrdering&) const = default;
};

// How the desktop starts an application.
struct LaunchOptions {
    std::optional<Date> launchDate{};             // now when absent
    std::optional<std::string> bundleLocation{};  // "/Applications/<name>.app" when absent
    std::optional<std::string> iconName{};
    bool hasLaunchDate = true;  // false: the application reports no launch date
};

class SimulatedDesktop final {
public:
    static SimulatedDesktop& shared();

    // A fresh world: a new accessibility host installed, the input system and the event host
    // reset, no application but this process ("Corvaline"), one 1440 × 900 screen at scale 1, an empty pasteboard, the US
    // keyboard layout, no records. Observers and monitors stay installed; pending alerts go
    // away without an answer. Events posted before it are dispatched first, in the world left.
    void reset();

    std::shared_ptr<ax::SimulatedAccessibilityHost> accessibility() const;
    // Both answers of the permission: the accessibility host's and the event host's.
    void setAccessibilityTrusted(bool trusted);

    // MARK: Applications

    // Loads an accessibility fixture and starts its application; answers its process identifier.
    // Throws ax::SimulatedFixtureError.
    int32_t launch(const std::string& fixture, LaunchOptions options = {});
    int32_t launchFromJSON(std::string_view json, LaunchOptions options = {});
    // An application without an accessibility tree (the login window, a helper).
    void launch(RunningApplication application);
    // Brings an application to the front: the input system's front process follows and the
    // activation observers hear of it. Throws ax::SimulatedFixtureError for one not running.
    void activate(int32_t processIdentifier);
    // No application in front.
    void deactivate();
    // An application steps back from the front (a menu-bar application whose last window
    // closed): when it is in front, the running application that was in front before it comes
    // back, or none.
    void stepBack(int32_t processIdentifier);
    // Ends an application: its tree becomes invalid and it leaves the front.
    void terminate(int32_t processIdentifier);
    std::optional<RunningApplication> application(int32_t processIdentifier) const;
    std::vector<RunningApplication> applications() const;
    std::optional<int32_t> frontProcess() const;
    // The application's live fields (ids) stacked as a person sees them, the lowest first: those
    // of its focused window ("AXFocusedWindow" of the application element) above those of its
    // other windows, the focused field above the others of its window, a later field above an
    // earlier one; a field the focused window covers is not there. Windows draw them in this
    // order and a press goes to the topmost one under it.
    std::vector<std::string> fieldStacking(int32_t processIdentifier) const;
    // The elements (identities) of the application's other windows that its focused window lies
    // over: those without a frame, or whose frame lies inside the focused window's (all of them
    // when that window has no frame). Nobody sees them.
    std::set<uint64_t> coveredElements(int32_t processIdentifier) const;
    // Gives keyboard focus to a live field: its "AXFocused" turns true (every other field's of
    // that application false) and the application element's "AXFocusedUIElement" names it.
    void focus(int32_t processIdentifier, std::string_view elementId);
    // The focused live field's text and selection, for tests; absent without one.
    struct FieldContents {
        std::string text;
        ax::Range selection;
        bool operator==(const FieldContents&) const = default;
    };
    std::optional<FieldContents> focusedField(int32_t processIdentifier) const;

    void setOwnBundleIdentifier(std::optional<std::string> bundleIdentifier);
    std::optional<std::string> ownBundleIdentifier() const;

    // MARK: Screens

    // Notifies the screen-parameter observers.
    void setScreens(std::vector<Screen> screens);
    std::vector<Screen> screens() const;

    // MARK: Panels

    // Where the desktop puts a panel asked to be at `requested`; absent restores the default
    // (kept on the screens).
    void setPanelPlacement(std::function<Rect(const Rect& requested)> placement);
    std::vector<PanelRecord> panels() const;  // the live panels, oldest first
    std::vector<PanelRecord> visiblePanels() const;
    // The latest orderings of panels and writes to the pasteboard, at most `recordCapacity` each,
    // as the accessibility host keeps its latest requests.
    static constexpr size_t recordCapacity = 4096;
    std::vector<PanelOrdering> panelOrderings() const;

    // MARK: Pasteboard

    std::vector<PasteboardWrite> pasteboardWrites() const;
    // Writes refused from now on (setString and friends answer false, nothing changes).
    void setPasteboardRefusesWrites(bool refuses);
    // Plain-string writes (Pasteboard::setString) refused from now on; data and item writes,
    // such as a restore of saved items, still go through.
    void setPasteboardRefusesStrings(bool refuses);

    // MARK: Alerts

    // Answers for the next alerts, in order; an alert with no scripted answer waits for answerAlert.
    void scriptAlertAnswer(std::optional<size_t> button);
    // Answers the oldest waiting alert; false when none waits.
    bool answerAlert(std::optional<size_t> button);
    size_t waitingAlertCount() const;
    std::vector<AlertRecord> alerts() const;

    // MARK: Keyboard

    // Makes a key type other characters (absent: nothing); the layout itself is
    // eventservices::KeyboardLayout, which tests may also switch as a whole.
    void setKeyboardKey(uint16_t keyCode, std::optional<std::u16string> characters);

    // MARK: Records

    std::vector<SystemRequest> requests() const;

    // MARK: For the stand-ins (Workspace, Panel, Pasteboard, runAlert, ...)

    Observation addActivationObserver(std::function<void(const RunningApplication&)> observer);
    Observation addScreenObserver(std::function<void()> observer);
    Observation addTerminationObserver(std::function<void()> observer);
    Observation addMonitor(uint64_t mask, std::function<void(const eventservices::Event&)> handler);
    // Called on the main executor after an application received an event (and edited a field
    // with it), with its process: what shows the application redraws then.
    Observation addInputObserver(std::function<void(int32_t processIdentifier)> observer);
    void recordRequest(SystemRequest request);
    // Records the request and calls the will-terminate observers.
    void requestTermination();

    uint64_t registerPanel(const PanelRecord& record);
    // Also tells the panel observers, after the record is stored.
    void updatePanel(const PanelRecord& record);
    // Told every change of a live panel (frame, visibility, drawn text), in order, on the thread
    // that made it; for tests that need to know what had happened when a panel changed.
    Observation addPanelObserver(std::function<void(const PanelRecord&)> observer);
    void removePanel(uint64_t identifier);
    void recordPanelOrdering(uint64_t identifier, bool front);
    Rect placePanel(const Rect& requested) const;

    int64_t pasteboardChangeCount() const;
    std::vector<PasteboardItem> pasteboardItems() const;
    int64_t clearPasteboard();
    bool setPasteboardData(std::string_view type, std::optional<PasteboardData> data);
    bool setPasteboardString(std::string_view type, std::string_view text);
    bool writePasteboardObjects(std::vector<PasteboardItem> items);

    void presentAlert(Alert alert, Continuation<std::optional<size_t>> answer);

    std::optional<std::u16string> keyCharacters(uint16_t keyCode) const;

private:
    struct Observer;
    struct PanelObserver;
    struct Monitor;
    struct InputObserver;
    struct WaitingAlert;

    SimulatedDesktop();
    ~SimulatedDesktop();

    void receive(int32_t processIdentifier, const eventservices::Event& event);
    void editFocusedField(int32_t processIdentifier, const eventservices::Event& event);
    void pressField(int32_t processIdentifier, const eventservices::Event& event);
    // A release over an element that does something when pressed (its fixture's `pressed`).
    void pressElement(int32_t processIdentifier, const eventservices::Event& event);
    struct WindowStacking {
        std::vector<std::string> fields;                 // in tree order
        std::vector<std::pair<bool, bool>> fieldLevels;  // in the focused window, focused
        std::set<uint64_t> covered;
    };
    WindowStacking windowStacking(int32_t processIdentifier) const;
    void registerApplication(int32_t processIdentifier, const LaunchOptions& options);
    void notify(const std::vector<std::weak_ptr<Observer>>& observers, std::optional<RunningApplication> application);

    struct State;
    std::unique_ptr<Locked<State>> state_;
};

}  // namespace corvaline::desktop
