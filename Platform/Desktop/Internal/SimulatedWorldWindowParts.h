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
#include <QtGui/QColor>
#include <QtGui/QFont>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class QKeyEvent;
class QPaintDevice;
class QPainter;
class QTimer;
class QWidget;

namespace corvaline::ax {
struct SimulatedElement;
}  // namespace corvaline::ax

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
    // In a box of its own; without, it is the page it stands on (a note).
    bool boxed = true;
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
    // What the text is to a reader of the page: its body, a heading, a message's sender or its
    // time, each drawn in its own face.
    enum class Role { body,
                      heading,
                      sender,
                      time };
    std::optional<QRectF> frame;  // screen coordinates; absent: in the column
    QString text;
    Role role = Role::body;
    // In the application's toolbar: drawn in the row along the top, a text field's (a browser's
    // address) in its field.
    bool toolbar = false;
    bool field = false;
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

// A message of a conversation as its application draws it, read from the elements that show it:
// a transcript's row whose description says who wrote what and when, a chat message under its
// author, an assistant thread's turn after the heading only a screen reader hears.
struct DrawnMessage {
    struct Block {
        enum class Kind { paragraph,
                          heading,
                          item };
        Kind kind = Kind::paragraph;
        QString text;
        QString bullet;  // an item's marker
        bool operator==(const Block&) const = default;
    };
    QString sender;
    QString time;
    QString status;  // "Read"
    bool own = false;
    // Centred between the messages without a bubble: a day's time, "Ada added Alan to the chat".
    bool notice = false;
    // From the sender of the message before: no label of its own.
    bool followUp = false;
    // Where the application puts it (screen coordinates); absent, it follows the one before.
    std::optional<QRectF> frame;
    // Shown by what stands at its frame (a live field editing the turn, a text drawn at its
    // place): its blocks are not drawn, and the ones after it follow that frame.
    bool shownAtFrame = false;
    std::vector<Block> blocks;
    bool operator==(const DrawnMessage&) const = default;
};

// A list of the application's items beside its content (a notes app's notes), the first one
// selected: a title and a line of detail each.
struct DrawnList {
    std::vector<std::pair<QString, QString>> rows;
    bool operator==(const DrawnList&) const = default;
};

// What a window shows of its application, read under the host's lock.
struct Snapshot {
    std::string bundleIdentifier;  // whose look the window takes
    std::optional<QRectF> windowFrame;
    std::vector<DrawnField> fields;
    std::vector<DrawnText> texts;
    std::vector<DrawnMessage> messages;
    std::optional<DrawnList> list;
    bool operator==(const Snapshot&) const = default;
};

// The names of a web element's class list ("AXDOMClassList": a list of names, or one string of
// them).
std::vector<std::string> domClasses(const ax::SimulatedElement& element);

// Reads an application's conversation from its elements as the snapshot visits them, in order
// (SimulatedWorldWindows+Conversation.cpp). `enter` comes first for every element shown; `take`
// then says what the conversation makes of one with its frame and its text, if any.
class ConversationReader final {
public:
    enum class Taken {
        no,     // not the conversation's
        text,   // its text is a message's: not one of the window's texts
        whole,  // a message, or part of one, read whole: nothing below it is drawn
    };
    void enter(const ax::SimulatedElement& element, std::string_view role);
    Taken take(const ax::SimulatedElement& element, std::string_view role, const std::optional<QRectF>& frame,
               const std::optional<std::string>& text);
    // A live field inside a turn (its editor) shows the turn at its frame.
    void field(const ax::SimulatedElement& element, const QRectF& frame);
    std::vector<DrawnMessage> messages() &&;

private:
    struct Known {
        uint64_t parent = 0;
        std::string role;
        bool screenReaderOnly = false;  // a screen reader hears it, nobody sees it
        bool author = false;            // names the author of the messages after it
    };
    // The turn being read: its message, the element whose subtree it is read from, and the parent
    // of its last text (the runs of one paragraph share one).
    struct Turn {
        size_t message = 0;
        uint64_t scope = 0;
        uint64_t lastParent = 0;
    };
    bool within(uint64_t identity, uint64_t ancestor) const;

    std::map<uint64_t, Known> known_;
    std::vector<DrawnMessage> messages_;
    std::optional<Turn> turn_;
    std::optional<uint64_t> transcript_;  // the parent of a transcript's described rows
    QString author_;
    std::map<uint64_t, QString> bullets_;  // a list item's marker, by the item
};

// How an application draws its window and its conversation: the person's own turns and everyone
// else's, each in a bubble of its fill (a transparent one draws plain text, as an assistant's
// reply), with the sender and time above it or the time inside it.
struct WindowLook {
    QColor background = QColor(0xF6, 0xF6, 0xF6);
    QColor ownFill = QColor(0xEC, 0xEC, 0xEC);
    QColor ownInk = Qt::black;
    QColor otherFill = Qt::transparent;
    QColor otherInk = QColor(0x20, 0x20, 0x20);
    double radius = 16;
    bool timeInBubble = false;
    bool avatars = false;     // a square with the sender's initials before the sender's name
    bool boxedFields = true;  // without, a field is the page it stands on (a note)
};
const WindowLook& windowLook(std::string_view bundleIdentifier);

// What a window paints of its conversation, its list or an avatar, in its own coordinates: a
// rounded fill and texts, each in its face.
struct PlacedBox {
    struct Part {
        QRectF at;
        QString text;
        QFont font;
        QColor ink;
        int flags = 0;
    };
    QRectF bounds;  // all it paints
    QRectF bubble;  // empty: no fill
    QColor fill;
    double radius = 0;
    std::vector<Part> parts;
};
// Where a conversation goes in its window: between `left` and `right`, from `top` down.
struct ConversationColumn {
    double left = 0;
    double right = 0;
    double top = 0;
};
// Messages with frames stand at them (screen coordinates, the window's origin at `origin`),
// each at least below the one before.
std::vector<PlacedBox> layoutConversation(const std::vector<DrawnMessage>& messages, const WindowLook& look,
                                          const ConversationColumn& column, QPointF origin, const QPaintDevice& device);
std::vector<PlacedBox> layoutList(const DrawnList& list, const QRectF& area, const QPaintDevice& device);
// A sender's avatar before the name drawn at `nameAt`.
std::vector<PlacedBox> layoutAvatar(const QString& sender, const QRectF& nameAt, const QPaintDevice& device);
void paintBoxes(QPainter& painter, const std::vector<PlacedBox>& boxes, const QRectF& exposed);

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
