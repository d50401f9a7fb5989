#pragma once

// What the world's windows (SimulatedWorldWindows.cpp) share with the source that reads their
// applications from the simulated desktop (SimulatedWorldWindows+Snapshot.cpp) and the one that
// draws their windows and takes a person's input (SimulatedWorldWindows+Window.cpp).

#include "Platform/Desktop/Internal/SimulatedWorldAccess.h"
#include "Platform/Desktop/Observation.h"
#include "Platform/Desktop/SimulatedWorld.h"
#include "Platform/Desktop/SimulatedWorldWindows.h"

#include <QtCore/QRectF>
#include <QtCore/Qt>
#include <QtCore/QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QFont;
class QKeyEvent;
class QPaintDevice;
class QTimer;
class QWidget;

namespace corvaline::desktop {

class Font;

// A run of a field's text on one line, all selected or not.
struct DrawnCluster {
    QRectF bounds;
    QString text;
    bool selected = false;
    bool operator==(const DrawnCluster&) const = default;
};

struct DrawnField {
    std::string id;
    QRectF frame;   // screen coordinates
    QPointF inset;  // where the text starts inside the frame
    std::string fontName;
    double fontSize = 13;
    std::vector<DrawnCluster> clusters;
    std::optional<QRectF> caret;  // collapsed selection of a focused field
    bool focused = false;
    // A field smaller than a line (a document editor's hidden text target) shows its caret only.
    bool hidden = false;
    // A document editor's text as its page draws it, on a sheet (screen coordinates).
    struct Document {
        QRectF sheet;
        std::vector<std::pair<QRectF, QString>> lines;
        QRectF caret;
        bool operator==(const Document&) const = default;
    };
    std::optional<Document> document;
    bool operator==(const DrawnField&) const = default;
};

// The margins of a document's sheet around its text column.
constexpr double sheetMargin = 72;

struct DrawnText {
    std::optional<QRectF> frame;  // screen coordinates; absent: in the column
    QString text;
    // The texts of one paragraph (a message's body, a link inside it) share a group: on one row
    // each follows the one before as the page flows them, whatever their frames say.
    uint64_t group = 0;
    bool link = false;
    // A text of a web page whose words a person selects with the pointer: the page's text
    // marker positions it owns, in order, the marker after them, and the element holding the
    // page's selection ("AXSelectedTextMarkerRange") with the positions it selects of these.
    struct Selectable {
        std::string holder;
        std::vector<std::string> markers;
        std::vector<QString> texts;
        std::string end;
        std::optional<std::pair<size_t, size_t>> selected;  // [first, last) of the positions
        bool operator==(const Selectable&) const = default;
    };
    std::optional<Selectable> selectable;
    bool operator==(const DrawnText&) const = default;
};

// What a window shows of its application, read under the host's lock.
struct Snapshot {
    std::optional<QRectF> windowFrame;
    std::vector<DrawnField> fields;
    std::vector<DrawnText> texts;
    bool operator==(const Snapshot&) const = default;
};

// What a window shows of its application, read under the host's lock.
Snapshot worldSnapshot(int32_t processIdentifier);
bool showsDocument(const Snapshot& snapshot);

// The simulated desktop as the windows reach it: SimulatedWorldAccess.h.

struct SimulatedWorldWindows::State {
    std::shared_ptr<SimulatedWorld> world;
    std::map<int32_t, std::unique_ptr<QWidget>> windows;
    std::unique_ptr<QWidget> strip;
    std::unique_ptr<QTimer> timer;
    Observation input;
    Observation activations;
    bool installedStatusBar = false;

    void sync(int32_t processIdentifier);
    void syncAll();
    void raise(int32_t processIdentifier);
    // A person brings an application forward from the desktop (the switcher): its window opens
    // again when it was closed, and the application comes to the front with its window raised
    // and taking the keys, as a click into the window does.
    void bringForward(int32_t processIdentifier);
    // A person closed an application's window (the window's own close, or Command-W in it): the
    // application's window leaves the world, and the window now on top, if any, comes to the
    // front with its application, as the window server hands the front on.
    void closed(int32_t processIdentifier);
};

// The menu-bar strip's switcher shown as the world stands now (SimulatedWorldWindows.cpp).
void refreshMenuBarStrip(QWidget& strip);

// An application's window, its sync from the application's tree, and the order the windows stand
// in (SimulatedWorldWindows+Window.cpp).
std::unique_ptr<QWidget> makeWorldWindow(SimulatedWorldWindows::State& owner, const SimulatedWorld::Application& application);
void syncWorldWindow(QWidget& window);
void bringWorldWindowToFront(QWidget* window);
// The application of the topmost shown window, if any.
std::optional<int32_t> topWorldWindowProcess();
// A key press as the simulated HID source types it (SimulatedWorldWindows+Field.cpp): the platform's
// flags for the toolkit's modifiers, the key code of a modifier key, and a key with its characters.
struct MappedKey {
    uint16_t keyCode = 0;
    std::u16string characters;
};
uint64_t eventFlags(Qt::KeyboardModifiers modifiers);
std::optional<uint16_t> modifierKeyCode(int key);
std::optional<MappedKey> mapKey(const QKeyEvent& event);

// A live field of a window, drawn at the element's frame (SimulatedWorldWindows+Field.cpp), and
// its display of the field as drawn now, the window's origin on screen being `origin`.
QWidget* makeWorldField(QWidget* window, const std::string& id);
void displayWorldField(QWidget& field, const DrawnField& drawn, QPointF origin);

// A fixture's font as the desktop has it, and as it draws it on `device`; the system font for a
// name it does not know.
Font desktopFont(const std::string& name, double size);
QFont qFont(const std::string& name, double size, const QPaintDevice& device);

}  // namespace corvaline::desktop
