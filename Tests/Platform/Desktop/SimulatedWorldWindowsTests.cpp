#include "Tests/Platform/Desktop/DesktopTestSupport.h"

#include "Platform/Accessibility/SimulatedAccessibilityHost.h"
#include "Platform/Accessibility/SimulatedTextField.h"
#include "Platform/Core/Concurrency/RunLoopThread.h"
#include "Platform/Core/Concurrency/ThreadSafety.h"
#include "Platform/Desktop/ApplicationActivation.h"
#include "Platform/Desktop/Font.h"
#include "Platform/Desktop/Internal/SimulatedWorldWindowParts.h"
#include "Platform/Desktop/OffscreenEventLoopHarness.h"
#include "Platform/Desktop/Popover.h"
#include "Platform/Desktop/SimulatedWorld.h"
#include "Platform/Desktop/SimulatedWorldWindows.h"
#include "Platform/Desktop/StatusItem.h"
#include "Platform/Desktop/StatusItemToolkit.h"
#include "Platform/Desktop/Workspace.h"
#include "Platform/EventServices/EventTap.h"
#include "Platform/EventServices/SimulatedInputSystem.h"

#include <QtGui/QIcon>
#include <QtGui/QImage>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QWidget>

#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <future>

namespace corvaline::desktop {
namespace CORVALINE_FILE_LOCAL {

using eventservices::Event;
using eventservices::EventField;
using eventservices::EventFlag;
using eventservices::EventTap;
using eventservices::EventType;

struct LiveField {
    std::string id;
    ax::Rect frame;
    double advance = 0;
    ax::Point inset;
    double lineHeight = 0;
};

std::vector<LiveField> liveFields(int32_t process) {
    std::vector<LiveField> fields;
    SimulatedDesktop::shared().accessibility()->modifyElements(process, [&](ax::SimulatedElement& element) {
        if (const auto* field = ax::SimulatedTextField::of(element)) {
            fields.push_back(LiveField{element.id, field->state().frame, field->state().advance, field->state().inset,
                                       field->state().lineHeight});
        }
    });
    return fields;
}

// A listen-only tap at the HID level that records the keys it sees.
class ObservingTap {
public:
    ObservingTap() {
        thread_->start();
        tap_ = EventTap::create(eventservices::EventTapLocation::hidEventTap, eventservices::EventTapPlacement::headInsert,
                                eventservices::EventTapOptions::listenOnly,
                                eventservices::eventMaskBit(EventType::keyDown) | eventservices::eventMaskBit(EventType::flagsChanged),
                                [this](EventType, Event event) -> std::optional<Event> {
                                    MutexLock guard(lock_);
                                    seen_.push_back(event);
                                    return event;
                                });
        source_ = tap_->createRunLoopSource(0);
        std::promise<void> added;
        thread_->perform([&] {
            source_->addTo(thread_);
            added.set_value();
        });
        EXPECT_EQ(added.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);
    }
    ~ObservingTap() {
        thread_->perform([source = source_, thread = thread_] { source->removeFrom(thread); });
        thread_->stop();
    }
    std::vector<Event> seen() {
        MutexLock guard(lock_);
        return seen_;
    }

private:
    std::shared_ptr<RunLoopThread> thread_ = std::make_shared<RunLoopThread>("Test.WorldTap");
    std::shared_ptr<EventTap> tap_;
    std::shared_ptr<eventservices::RunLoopSource> source_;
    Mutex lock_;
    std::vector<Event> seen_ GUARDED_BY(lock_);
};

class SimulatedWorldWindowsTest : public testing::DesktopTest {
protected:
    SimulatedWorldWindowsTest() { EXPECT_TRUE(harness.settle()); }
    ~SimulatedWorldWindowsTest() override {
        windows.reset();
        EXPECT_TRUE(eventservices::SimulatedInputSystem::shared().waitUntilIdle());
        executor.runUntilIdle();
    }

    QWidget* window(int32_t process) const {
        for (auto* widget : QApplication::topLevelWidgets()) {
            if (widget->objectName() == "SimulatedWorldWindow" && widget->property("processIdentifier").toInt() == process) {
                return widget;
            }
        }
        return nullptr;
    }
    std::vector<QWidget*> worldWindows() const {
        std::vector<QWidget*> found;
        for (auto* widget : QApplication::topLevelWidgets()) {
            if (widget->objectName() == "SimulatedWorldWindow") found.push_back(widget);
        }
        return found;
    }
    static QWidget* strip() {
        for (auto* widget : QApplication::topLevelWidgets()) {
            if (widget->objectName() == "SimulatedMenuBarStrip") return widget;
        }
        return nullptr;
    }
    static QRect onScreen(const QWidget& widget) { return QRect(widget.mapToGlobal(QPoint(0, 0)), widget.size()); }

    void key(QWidget* target, int key, Qt::KeyboardModifiers modifiers, const QString& text) {
        QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
        QApplication::sendEvent(target, &release);
        ASSERT_TRUE(eventservices::SimulatedInputSystem::shared().waitUntilIdle());
        ASSERT_TRUE(harness.settle());
    }
    void click(QWidget* target, QPointF at) {
        QMouseEvent press(QEvent::MouseButtonPress, at, target->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, target->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(target, &release);
        ASSERT_TRUE(eventservices::SimulatedInputSystem::shared().waitUntilIdle());
        ASSERT_TRUE(harness.settle());
    }

    OffscreenEventLoopHarness harness{executor};
    std::shared_ptr<SimulatedWorld> world = SimulatedWorld::load(SimulatedWorld::defaultFile());
    std::unique_ptr<SimulatedWorldWindows> windows = SimulatedWorldWindows::open(world);
};

TEST_F(SimulatedWorldWindowsTest, EveryApplicationHasAWindowWhoseFieldsStandAtTheirFrames) {
    EXPECT_EQ(worldWindows().size(), world->applications().size());
    for (const auto& application : world->applications()) {
        const auto* shown = window(application.processIdentifier);
        ASSERT_NE(shown, nullptr) << application.name;
        EXPECT_EQ(shown->windowTitle().toStdString(), application.name);
        EXPECT_TRUE(shown->isVisible()) << application.name;
        const auto fields = liveFields(application.processIdentifier);
        ASSERT_FALSE(fields.empty()) << application.name;
        const auto seen = desktop.fieldStacking(application.processIdentifier);
        for (const auto& field : fields) {
            const auto* drawn = shown->findChild<QWidget*>(QString::fromStdString(field.id));
            // A field of a window behind the focused one, which covers it, is not drawn.
            if (std::find(seen.begin(), seen.end(), field.id) == seen.end()) {
                EXPECT_EQ(drawn, nullptr) << application.name << " " << field.id;
                continue;
            }
            ASSERT_NE(drawn, nullptr) << application.name << " " << field.id;
            // Its box at its frame, a little wider where the text would touch the border (a field
            // smaller than a line shows only its caret).
            const bool hidden = field.frame.size.width < field.advance || field.frame.size.height < field.lineHeight;
            const int padX = hidden ? 0 : std::max(0, 8 - int(field.inset.x));
            const int padY = hidden ? 0 : std::max(0, 8 - int(field.inset.y));
            const QRect frame(int(field.frame.origin.x) - padX, int(field.frame.origin.y) - padY,
                              int(field.frame.size.width) + 2 * padX, int(field.frame.size.height) + 2 * padY);
            EXPECT_EQ(onScreen(*drawn), frame) << application.name << " " << field.id;
        }
    }
    // Offscreen there is no tray: the strip stands in for the status bar, and items get its button.
    EXPECT_TRUE(windows->hasMenuBarStrip());
    EXPECT_TRUE(SimulatedStatusBar::isInstalled());
}

TEST_F(SimulatedWorldWindowsTest, KeysInAWindowTravelThroughTheTapsToTheField) {
    ObservingTap tap;
    const auto slack = *world->processNamed("Slack");
    auto* shown = window(slack);
    key(shown, Qt::Key_A, Qt::NoModifier, "a");
    key(shown, Qt::Key_T, Qt::ShiftModifier, "T");
    key(shown, Qt::Key_Tab, Qt::NoModifier, "\t");  // not the toolkit's focus chain
    EXPECT_EQ(desktop.focusedField(slack)->text, "Thanks for the updaT\t");
    key(shown, Qt::Key_Backspace, Qt::NoModifier, "\b");
    key(shown, Qt::Key_A, Qt::ControlModifier, QString(QChar(1)));  // Ctrl stands for Command: select all
    EXPECT_EQ(desktop.focusedField(slack)->selection, (ax::Range{0, 20}));

    std::vector<std::tuple<int64_t, uint64_t, std::u16string>> keys;
    for (const auto& event : tap.seen()) {
        if (event.type() != EventType::keyDown) continue;
        keys.emplace_back(event.integerField(EventField::keyCode), event.flags() & EventFlag::modifierMask,
                          std::u16string(event.unicodeString()));
        EXPECT_EQ(event.integerField(EventField::sourceProcessIdentifier), 0) << "hardware input";
    }
    EXPECT_THAT(keys, ::testing::ElementsAre(std::tuple(int64_t{0}, uint64_t{0}, std::u16string(u"a")),
                                             std::tuple(int64_t{17}, EventFlag::shift, std::u16string(u"T")),
                                             std::tuple(int64_t{48}, uint64_t{0}, std::u16string(u"\t")),
                                             std::tuple(int64_t{51}, uint64_t{0}, std::u16string(u"\x7f")),
                                             std::tuple(int64_t{0}, EventFlag::command, std::u16string(u"a"))));
}

TEST_F(SimulatedWorldWindowsTest, AClickActivatesTheApplicationAndMovesTheCaret) {
    std::vector<int32_t> activated;
    auto observation = Workspace::observeActivations(
        [&](const RunningApplication& application) { activated.push_back(application.processIdentifier); });
    const auto teams = *world->processNamed("Teams");
    const auto field = liveFields(teams).front();
    auto* shown = window(teams);
    // Just right of the third character's middle: the caret goes after it.
    const QPointF at = shown->mapFromGlobal(QPointF(field.frame.origin.x + field.inset.x + 2.6 * field.advance,
                                                    field.frame.origin.y + field.inset.y + 4));
    click(shown, at);
    EXPECT_EQ(Workspace::frontmostApplication()->processIdentifier, teams);
    EXPECT_THAT(activated, ::testing::ElementsAre(teams));
    EXPECT_EQ(desktop.focusedField(teams)->selection, (ax::Range{3, 0}));
    const auto delivered = eventservices::SimulatedInputSystem::shared().deliveredEvents(teams);
    ASSERT_EQ(delivered.size(), 2u);
    EXPECT_EQ(delivered[0].type(), EventType::leftMouseDown);
    EXPECT_EQ(delivered[0].location().x, field.frame.origin.x + field.inset.x + 2.6 * field.advance);
    EXPECT_EQ(delivered[1].type(), EventType::leftMouseUp);
}

// Escape closes the status item's popover as it goes down, and its release reaches the window
// under the pointer: the application in front stays there, and the keys go to it.
TEST_F(SimulatedWorldWindowsTest, AKeysReleaseAloneLeavesTheFrontWhereItIs) {
    const auto slack = *world->processNamed("Slack");
    const auto teams = *world->processNamed("Teams");
    ASSERT_EQ(desktop.frontProcess(), slack);
    const auto item = StatusItem::make();
    const auto popover = Popover::make();
    auto* content = new QWidget;
    popover->setContent(content);
    popover->setContentSize({320, 120});
    popover->show(*item->buttonFrame());
    ASSERT_TRUE(harness.settle());
    std::vector<int32_t> activated;
    auto observation = Workspace::observeActivations(
        [&](const RunningApplication& application) { activated.push_back(application.processIdentifier); });

    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, "\x1b");
    QApplication::sendEvent(content, &press);
    popover->close();
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier, "\x1b");
    QApplication::sendEvent(window(teams), &release);
    ASSERT_TRUE(eventservices::SimulatedInputSystem::shared().waitUntilIdle());
    ASSERT_TRUE(harness.settle());

    EXPECT_EQ(desktop.frontProcess(), slack);
    EXPECT_TRUE(activated.empty());
    EXPECT_TRUE(eventservices::SimulatedInputSystem::shared().deliveredEvents(teams).empty());
    const auto delivered = eventservices::SimulatedInputSystem::shared().deliveredEvents(slack);
    ASSERT_FALSE(delivered.empty());
    EXPECT_EQ(delivered.back().type(), EventType::keyUp);
    // The front application's window holds the keys again, and a key the pointer's window gets
    // still goes to the application in front.
    EXPECT_EQ(QApplication::activeWindow(), window(slack));
    const auto draft = desktop.focusedField(slack)->text;
    key(window(teams), Qt::Key_X, Qt::NoModifier, "x");
    EXPECT_EQ(desktop.frontProcess(), slack);
    EXPECT_EQ(desktop.focusedField(slack)->text, draft + "x");
    EXPECT_TRUE(activated.empty());
}

TEST_F(SimulatedWorldWindowsTest, APageButtonSwitchesTheBrowsersPage) {
    const auto chrome = *world->processNamed("Google Chrome");
    auto* shown = window(chrome);
    const auto buttons = shown->findChildren<QPushButton*>("page");
    ASSERT_EQ(buttons.size(), 3);
    EXPECT_EQ(buttons[1]->text(), "Gmail");
    EXPECT_TRUE(buttons[0]->isChecked());
    ASSERT_NE(shown->findChild<QWidget*>("composer"), nullptr);

    buttons[1]->click();
    ASSERT_TRUE(harness.settle());
    EXPECT_EQ(world->application(chrome)->selectedPage, 1u);
    EXPECT_TRUE(buttons[1]->isChecked());
    EXPECT_FALSE(buttons[0]->isChecked());
    EXPECT_EQ(Workspace::frontmostApplication()->processIdentifier, chrome);
    EXPECT_EQ(shown->findChild<QWidget*>("composer"), nullptr);
    const auto* body = shown->findChild<QWidget*>("body");
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(onScreen(*body), QRect(416, 416, 608, 208));  // the reply's frame, its box 8 points from its text
    EXPECT_EQ(desktop.focusedField(chrome)->text, "Sounds good");
}

TEST_F(SimulatedWorldWindowsTest, TheStripHoldsTheStatusItemsButton) {
    const auto item = StatusItem::make();
    ASSERT_TRUE(item->hasButton());
    int fired = 0;
    item->setAction([&] { ++fired; });
    QWidget* strip = nullptr;
    for (auto* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == "SimulatedMenuBarStrip") strip = widget;
    }
    ASSERT_NE(strip, nullptr);
    const auto frame = *item->buttonFrame();
    click(strip, QPointF(frame.minX() + 4, 900 - frame.maxY() + 4));
    EXPECT_EQ(fired, 1);
    click(strip, QPointF(10, 10));
    EXPECT_EQ(fired, 1);
}

// The strip draws the status item as the tray draws its icon: afresh at the pixel ratio the strip
// is shown at, its corner on a whole pixel, not a bitmap of another ratio scaled to it (which
// blurs or drops the rows and columns of a thin ring at 1x and between).
TEST_F(SimulatedWorldWindowsTest, TheStripDrawsTheStatusItemAtThePixelRatioItIsShownAt) {
    const auto item = StatusItem::make();
    const StatusItemImage image{
        .size = {16, 16},
        .shapes = {ImageShape{.kind = ImageShape::Kind::ring, .rect = {{0.5, 0.5}, {15, 15}}, .lineWidth = 1.5},
                   ImageShape{.kind = ImageShape::Kind::roundedRect, .rect = {{5, 4}, {2, 8}}, .cornerRadius = 1},
                   ImageShape{.kind = ImageShape::Kind::roundedRect, .rect = {{9, 4}, {2, 8}}, .cornerRadius = 1}}};
    item->setImage(image);
    const auto frame = *item->buttonFrame();
    const QColor background(0xEC, 0xEC, 0xEC);
    for (const double ratio : {1.0, 1.5, 2.0}) {
        SCOPED_TRACE(ratio);
        QImage drawn(strip()->size() * ratio, QImage::Format_ARGB32_Premultiplied);
        drawn.setDevicePixelRatio(ratio);
        strip()->render(&drawn);
        const QImage icon = statusItemIcon(image).pixmap(QSize(16, 16), ratio).toImage();
        const int left = int(std::lround((frame.minX() + frame.size.width / 2 - 8) * ratio));
        const int top = int(std::lround((900 - frame.maxY() + frame.size.height / 2 - 8) * ratio));
        int worst = 0;
        for (int y = 0; y < icon.height(); ++y) {
            for (int x = 0; x < icon.width(); ++x) {
                // Black ink over the strip's grey, by the icon's coverage.
                const int expected = int(std::lround(background.red() * (1 - qAlpha(icon.pixel(x, y)) / 255.0)));
                worst = std::max(worst, std::abs(qGray(drawn.pixel(left + x, top + y)) - expected));
            }
        }
        EXPECT_LE(worst, 3) << "the strip's item differs from the tray's icon by " << worst;
    }
}

// The strip's switcher names every application of the world; a click on a name brings that
// application to the front, its window over the others and taking the keys into its field.
TEST_F(SimulatedWorldWindowsTest, TheSwitcherBringsEachApplicationForward) {
    const auto buttons = strip()->findChildren<QPushButton*>("switcher");
    ASSERT_EQ(buttons.size(), qsizetype(world->applications().size()));
    for (qsizetype index = 0; index < buttons.size(); ++index) {
        const auto& application = world->applications()[size_t(index)];
        SCOPED_TRACE(application.name);
        EXPECT_EQ(buttons[index]->text().toStdString(), application.name);
        buttons[index]->click();
        ASSERT_TRUE(harness.settle());
        EXPECT_EQ(desktop.frontProcess(), application.processIdentifier);
        EXPECT_EQ(QApplication::activeWindow(), window(application.processIdentifier));
        EXPECT_TRUE(buttons[index]->styleSheet().contains("bold"));
        // Every button stands within the strip, the names one after another.
        EXPECT_LE(buttons[index]->geometry().right(), strip()->width());
        if (index > 0) {
            EXPECT_GT(buttons[index]->x(), buttons[index - 1]->geometry().right());
        }
    }
    const auto notes = *world->processNamed("Notes");
    buttons[3]->click();
    ASSERT_TRUE(harness.settle());
    const auto before = desktop.focusedField(notes)->text;
    key(QApplication::activeWindow(), Qt::Key_X, Qt::NoModifier, "x");
    EXPECT_EQ(desktop.focusedField(notes)->text.size(), before.size() + 1);
}

// A closed window takes its application's window out of the world at once (what was read of it
// is gone), the window on top comes to the front, and the switcher opens the window again with
// its draft as it was.
TEST_F(SimulatedWorldWindowsTest, AClosedWindowLeavesTheWorldUntilTheSwitcherOpensIt) {
    const auto slack = *world->processNamed("Slack");
    const auto teams = *world->processNamed("Teams");
    key(window(slack), Qt::Key_X, Qt::NoModifier, "x");
    const auto draft = desktop.focusedField(slack)->text;
    const auto field = desktop.accessibility()->element(slack, liveFields(slack).front().id);
    std::vector<int32_t> activated;
    auto observation = Workspace::observeActivations(
        [&](const RunningApplication& application) { activated.push_back(application.processIdentifier); });

    window(slack)->close();
    ASSERT_TRUE(harness.settle());
    EXPECT_FALSE(window(slack)->isVisible());
    EXPECT_TRUE(world->application(slack)->windowClosed);
    EXPECT_EQ(desktop.focusedField(slack), std::nullopt);
    EXPECT_TRUE(liveFields(slack).empty());
    EXPECT_EQ(ax::SimulatedAccessibilityHost::validity(field), ax::invalidElement);
    // Slack runs on; the application of the window on top is in front now.
    EXPECT_TRUE(desktop.application(slack));
    ASSERT_EQ(activated.size(), 1u);
    EXPECT_NE(activated[0], slack);
    EXPECT_EQ(desktop.frontProcess(), activated[0]);
    EXPECT_TRUE(window(activated[0])->isVisible());
    const auto buttons = strip()->findChildren<QPushButton*>("switcher");
    EXPECT_TRUE(buttons[0]->styleSheet().contains("#808080"));

    // Command-W in a window closes it as well.
    key(window(teams), Qt::Key_W, Qt::ControlModifier, QString(QChar(0x17)));
    EXPECT_FALSE(window(teams)->isVisible());
    EXPECT_TRUE(world->application(teams)->windowClosed);

    buttons[0]->click();
    ASSERT_TRUE(harness.settle());
    EXPECT_TRUE(window(slack)->isVisible());
    EXPECT_FALSE(world->application(slack)->windowClosed);
    EXPECT_EQ(desktop.frontProcess(), slack);
    EXPECT_EQ(desktop.focusedField(slack)->text, draft);
    EXPECT_FALSE(buttons[0]->styleSheet().contains("#808080"));
}

// The ghost text stands at the caret and paints what lies under it first: that must be the field
// as it is now, with the caret that moved into the panel after an accepted word, not the field as
// it was when the panel was shown.
TEST_F(SimulatedWorldWindowsTest, AGhostPanelShowsTheCaretThatMovedUnderIt) {
    const auto slack = *world->processNamed("Slack");
    const auto caretAt = [&] {
        ax::Rect caret{};
        desktop.accessibility()->modifyElements(slack, [&](ax::SimulatedElement& element) {
            if (const auto* live = ax::SimulatedTextField::of(element); live && live->focused()) {
                caret = *live->boundsForRange(ax::Range{live->selection().location, 0});
            }
        });
        return caret;
    };
    const auto before = caretAt();
    auto panel = testing::ghostPanel({200, before.size.height}, {before.origin.x, 900 - before.origin.y}, "ate");
    panel->orderFrontRegardless();
    key(window(slack), Qt::Key_A, Qt::NoModifier, "a");
    key(window(slack), Qt::Key_T, Qt::NoModifier, "t");
    const auto after = caretAt();
    ASSERT_GT(after.origin.x, before.origin.x + 1);

    QWidget* shown = nullptr;
    for (auto* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == "SimulatedPanel" && widget->isVisible()) shown = widget;
    }
    ASSERT_NE(shown, nullptr);
    const QImage image = shown->grab().toImage();
    const int column = int(after.origin.x - before.origin.x);
    int caretPixels = 0;
    for (int y = 0; y < image.height(); ++y) caretPixels += qGray(image.pixel(column, y)) < 60 ? 1 : 0;
    EXPECT_GE(caretPixels, int(after.size.height) - 2) << "no caret at column " << column << " of the panel";
}

TEST_F(SimulatedWorldWindowsTest, NoWindowStandsUnderTheMenuBarStrip) {
    // Slack, Teams and WhatsApp place their windows at the screen's top.
    for (auto* shown : worldWindows()) {
        EXPECT_GE(onScreen(*shown).top(), 25) << shown->windowTitle().toStdString();
    }
    EXPECT_EQ(onScreen(*window(*world->processNamed("Messages"))), QRect(200, 100, 600, 500));
}

// Onboarding brings Corvaline to the front; when its last window closes it becomes a menu-bar
// application again and the one a person was using is in front once more, as the strip says.
TEST_F(SimulatedWorldWindowsTest, AMenuBarApplicationThatStepsBackGivesTheFrontBack) {
    const auto slack = *world->processNamed("Slack");
    ASSERT_EQ(desktop.frontProcess(), slack);
    ApplicationActivation::setActivationPolicy(ActivationPolicy::regular);
    ApplicationActivation::activate(true);
    EXPECT_EQ(Workspace::frontmostApplication()->localizedName, "Corvaline");
    ApplicationActivation::setActivationPolicy(ActivationPolicy::accessory);
    EXPECT_EQ(desktop.frontProcess(), slack);
    EXPECT_EQ(Workspace::frontmostApplication()->localizedName, "Slack");
    // Stepping back when another application is in front changes nothing.
    ApplicationActivation::setActivationPolicy(ActivationPolicy::accessory);
    EXPECT_EQ(desktop.frontProcess(), slack);
    ApplicationActivation::reset();
}

// Claude keeps a second window whose composer stands at the same frame, and Gmail a standalone
// compose window inside the conversation's: a person sees the focused window, which covers the
// other, and a click there stays in it.
TEST_F(SimulatedWorldWindowsTest, AClickGoesToTheFieldAPersonSees) {
    const auto claude = *world->processNamed("Claude");
    auto* shown = window(claude);
    EXPECT_NE(shown->findChild<QWidget*>("composer"), nullptr);
    EXPECT_EQ(shown->findChild<QWidget*>("composer2"), nullptr) << "the covered window's composer is drawn";
    const auto frame = liveFields(claude).front().frame;
    click(shown, shown->mapFromGlobal(QPointF(frame.origin.x + frame.size.width - 20, frame.origin.y + 20)));
    EXPECT_EQ(desktop.focusedField(claude)->text, "What should I");
    EXPECT_EQ(desktop.fieldStacking(claude), (std::vector<std::string>{"composer"}));

    const auto chrome = *world->processNamed("Google Chrome");
    ASSERT_TRUE(world->selectPage(chrome, 1));
    windows->refresh();
    auto* browser = window(chrome);
    EXPECT_NE(browser->findChild<QWidget*>("body"), nullptr);
    EXPECT_EQ(browser->findChild<QWidget*>("standalone-body"), nullptr) << "the reply is drawn over the covered \"Hello\"";
    // Where only the covered compose window's body lies, a press reaches no field.
    click(browser, browser->mapFromGlobal(QPointF(300, 700)));
    EXPECT_EQ(desktop.focusedField(chrome)->text, "Sounds good");
}

// A document page shows the document as a person sees one: its lines in the text column where the
// page lays them out, the caret where typing goes, and what is typed appearing there.
TEST_F(SimulatedWorldWindowsTest, ADocumentPageDrawsItsTextAndCaret) {
    const auto chrome = *world->processNamed("Google Chrome");
    auto* shown = window(chrome);
    ASSERT_TRUE(world->selectPage(chrome, 2));
    desktop.activate(chrome);
    ASSERT_TRUE(harness.settle());
    key(shown, Qt::Key_S, Qt::NoModifier, "s");
    const auto* sheet = shown->findChild<QWidget*>("text-target");
    ASSERT_NE(sheet, nullptr);
    ASSERT_GT(sheet->width(), 600);
    const QImage image = const_cast<QWidget*>(sheet)->grab().toImage();
    const QPoint origin = onScreen(*sheet).topLeft();
    // The fixture's column starts at (292, 296) with lines 17 points apart; the caret's frame is
    // the page's caret element.
    const auto inkIn = [&](QRect onScreenRect) {
        int ink = 0;
        const QRect local = onScreenRect.translated(-origin).intersected(image.rect());
        for (int y = local.top(); y <= local.bottom(); ++y) {
            for (int x = local.left(); x <= local.right(); ++x) ink += qGray(image.pixel(x, y)) < 128 ? 1 : 0;
        }
        return ink;
    };
    EXPECT_GT(inkIn(QRect(292, 296, 100, 17)), 40) << "no first paragraph";
    EXPECT_GT(inkIn(QRect(292, 313, 500, 17)), 200) << "no second line";
    EXPECT_EQ(inkIn(QRect(292, 296 - 40, 600, 38)), 0) << "ink above the column";
    ax::Rect caret{};
    desktop.accessibility()->modifyElement(chrome, "caret", [&](ax::SimulatedElement& element) {
        caret = ax::Rect{*element.attributes.at("AXPosition").value->unpackPoint(), *element.attributes.at("AXSize").value->unpackSize()};
    });
    EXPECT_GE(inkIn(QRect(int(caret.origin.x), int(caret.origin.y) + 2, 1, 13)), 12) << "no caret at the page's caret";
    // The typed "s" stands just before the caret.
    EXPECT_GT(inkIn(QRect(int(caret.origin.x) - 7, int(caret.origin.y) + 5, 6, 10)), 3) << "the typed letter is not drawn";
    EXPECT_NE(desktop.focusedField(chrome)->text.find("the notess"), std::string::npos) << "the key went elsewhere";
}

// One caret on the screen at any time: the focused field of the window in front draws it, and
// every other window's focused field shows none until its application comes to the front.
TEST_F(SimulatedWorldWindowsTest, OnlyTheFrontWindowsFocusedFieldDrawsACaret) {
    // With every field empty, whatever ink a field draws is its caret.
    for (const auto& application : world->applications()) {
        desktop.accessibility()->modifyElements(application.processIdentifier, [](ax::SimulatedElement& element) {
            if (auto* live = ax::SimulatedTextField::of(element)) live->setText("");
        });
    }
    for (const auto& application : world->applications()) {
        SCOPED_TRACE(application.name);
        desktop.activate(application.processIdentifier);
        ASSERT_TRUE(harness.settle());
        std::vector<std::string> carets;
        for (auto* shown : worldWindows()) {
            for (auto* field : shown->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
                if (!field->isVisible() || qobject_cast<QPushButton*>(field)) continue;
                const QImage image = field->grab().toImage();
                bool ink = false;
                for (int y = 0; y < image.height() && !ink; ++y) {
                    for (int x = 0; x < image.width() && !ink; ++x) ink = qGray(image.pixel(x, y)) < 60;
                }
                if (ink) carets.push_back(shown->windowTitle().toStdString() + " " + field->objectName().toStdString());
            }
        }
        std::string focused;
        desktop.accessibility()->modifyElements(application.processIdentifier, [&](ax::SimulatedElement& element) {
            if (const auto* live = ax::SimulatedTextField::of(element); live && live->focused()) focused = element.id;
        });
        EXPECT_THAT(carets, ::testing::ElementsAre(application.name + " " + focused));
    }
}

// A person reads one line of text in every field: the letters of a word stand side by side
// without gaps or overlaps, and the caret follows the last letter without a space's width between
// them (the field's reported layout is the drawn one).
TEST_F(SimulatedWorldWindowsTest, AFieldsTextReadsAsOneLineWithTheCaretAfterItsLastLetter) {
    for (const auto& name : {"Slack", "Teams", "Messages", "Notes", "WhatsApp", "Outlook", "Claude"}) {
        SCOPED_TRACE(name);
        const auto process = *world->processNamed(name);
        std::string id, text;
        ax::Rect caret{};
        std::vector<ax::Rect> letters;
        desktop.accessibility()->modifyElements(process, [&](ax::SimulatedElement& element) {
            const auto* live = ax::SimulatedTextField::of(element);
            if (!live || !live->focused()) return;
            id = element.id;
            text = live->text().substr(0, live->text().find('\n'));
            caret = *live->boundsForRange(ax::Range{int64_t(text.size()), 0});
            for (size_t index = 0; index < text.size(); ++index) letters.push_back(*live->boundsForRange(ax::Range{int64_t(index), 1}));
        });
        ASSERT_FALSE(text.empty());
        windows->refresh();
        auto* field = window(process)->findChild<QWidget*>(QString::fromStdString(id));
        ASSERT_NE(field, nullptr);
        const QImage image = field->grab().toImage();
        const QPoint origin = onScreen(*field).topLeft();
        const auto inked = [&](int x) {
            for (int y = int(caret.origin.y); y < int(caret.origin.y + caret.size.height); ++y) {
                if (qGray(image.pixel(x - origin.x(), y - origin.y())) < 200) return true;
            }
            return false;
        };
        // Within each word, no run of columns without ink wider than 3 pixels.
        size_t start = 0;
        while (start < text.size()) {
            const size_t end = std::min(text.find(' ', start), text.size());
            if (end > start + 1) {
                int gap = 0, widest = 0;
                for (int x = int(std::ceil(letters[start].origin.x)) + 1; x < int(letters[end - 1].origin.x + letters[end - 1].size.width) - 1; ++x) {
                    gap = inked(x) ? 0 : gap + 1;
                    widest = std::max(widest, gap);
                }
                EXPECT_LE(widest, 3) << "a gap inside \"" << text.substr(start, end - start) << "\"";
            }
            start = end + 1;
        }
        // The caret (drawn a pixel wide at its place) right after the last letter's ink.
        int lastInk = int(caret.origin.x) - 1;
        while (lastInk > int(letters.front().origin.x) && !inked(lastInk)) --lastInk;
        EXPECT_LE(caret.origin.x - lastInk, 3.0) << "the caret stands apart from \"" << text << "\"";
        EXPECT_GE(caret.origin.x - lastInk, 0.0) << "the caret stands inside \"" << text << "\"";
    }
}

// What the applications show and nothing more: WhatsApp's bubbles hold their messages (the
// texts inside a bubble that draws its own value stay inside it), and a popup the application has
// not revealed is not drawn, its comment editor included, until it is shown.
TEST_F(SimulatedWorldWindowsTest, WindowsShowWhatTheApplicationShowsAndNoMore) {
    auto* whatsApp = window(*world->processNamed("WhatsApp"));
    const QImage image = whatsApp->grab().toImage();
    const QPoint origin = onScreen(*whatsApp).topLeft();
    const auto inkIn = [&](QRect onScreenRect) {
        int ink = 0;
        const QRect local = onScreenRect.translated(-origin).intersected(image.rect());
        for (int y = local.top(); y <= local.bottom(); ++y) {
            for (int x = local.left(); x <= local.right(); ++x) ink += qGray(image.pixel(x, y)) < 128 ? 1 : 0;
        }
        return ink;
    };
    EXPECT_EQ(inkIn(QRect(2, 30, 380, 120)), 0) << "texts without a place stand in the window's corner";
    for (const int top : {100, 140, 180}) EXPECT_GT(inkIn(QRect(420, top, 500, 30)), 30) << "an empty bubble at " << top;
    // Slack's message reads "See the run", its link's text after the word before it.
    auto* slack = window(*world->processNamed("Slack"));
    const QImage message = slack->grab().toImage();
    const QPoint slackOrigin = onScreen(*slack).topLeft();
    int widest = 0, inked = 0;
    std::optional<int> lastInk;
    for (int x = 160; x < 420; ++x) {
        bool ink = false;
        for (int y = 324; y < 344; ++y) ink = ink || qGray(message.pixel(x - slackOrigin.x(), y - slackOrigin.y())) < 160;
        if (!ink) continue;
        ++inked;
        if (lastInk) widest = std::max(widest, x - *lastInk - 1);
        lastInk = x;
    }
    EXPECT_GT(inked, 100);
    EXPECT_LT(widest, 12) << "a gap in the message where its link was";

    windows.reset();
    world = SimulatedWorld::load(std::filesystem::path(SimulatedWorld::defaultFile()).parent_path() / "codex-comment.json");
    windows = SimulatedWorldWindows::open(world);
    const auto codex = *world->processNamed("Codex");
    auto* shown = window(codex);
    EXPECT_EQ(shown->findChild<QWidget*>("editor"), nullptr) << "the comment editor stands while its popup is hidden";
    // "Add to chat" opens the popup with its editor focused, and what a person types goes there.
    click(shown, shown->mapFromGlobal(QPointF(245, 314)));
    EXPECT_NE(shown->findChild<QWidget*>("editor"), nullptr) << "the popup did not open";
    key(shown, Qt::Key_O, Qt::NoModifier, "o");
    key(shown, Qt::Key_K, Qt::NoModifier, "k");
    ASSERT_TRUE(desktop.focusedField(codex));
    EXPECT_EQ(desktop.focusedField(codex)->text, "ok");
}

// Each window draws its application's conversation as the application does, from the values an
// assistive client reads: who wrote what and when taken apart from a row's description, the
// person's own turns known, a message's runs together, a list item with its bullet, a heading as
// a heading, nothing of what only a screen reader hears; a notes app's notes beside the note.
TEST_F(SimulatedWorldWindowsTest, EachWindowReadsItsConversationAsItsApplicationShowsIt) {
    const auto described = [](const DrawnMessage& message) {
        std::string line = message.notice ? "notice " : message.own    ? "own "
                                                    : message.followUp ? "more "
                                                                       : "";
        for (const auto& label : {message.sender, message.time, message.status}) {
            if (!label.isEmpty()) line += label.toStdString() + " | ";
        }
        if (message.shownAtFrame) line += "at its frame: ";
        for (const auto& block : message.blocks) {
            const auto kind = block.kind == DrawnMessage::Block::Kind::heading ? "# "
                              : block.kind == DrawnMessage::Block::Kind::item  ? block.bullet.toStdString() + " "
                                                                               : std::string();
            line += (&block == &message.blocks.front() ? "" : " / ") + kind + block.text.toStdString();
        }
        return line;
    };
    const std::vector<std::tuple<std::string, size_t, std::vector<std::string>>> surfaces = {
        {"Messages", 0, {"Ada Lovelace | 12:01 PM | Are we still on for lunch?", "notice Today 12:02", "own 12:03 PM | Yes! Where?", "Ada Lovelace | 12:04 PM | The noodle bar by the station?"}},
        {"WhatsApp", 0, {"12:01 | Are we still on for lunch?", "own 12:02 | Read | Yes, at noon", "12:03 | Great"}},
        {"Teams", 0, {"Grace Hopper | Did the build pass?", "notice Ada Lovelace added Alan Turing to the chat.", "Ada Lovelace | Yes, all green", "more Shipping it now"}},
        {"ChatGPT", 0, {"own Plan a picnic for Saturday", "# Menu / Bring bread and fruit. / \u2022 Bread / \u2022 Grapes"}},
        {"ChatGPT", 1, {"own Fix the build", "The linker misses a library.", "own Now link it", "Linked against the missing library."}},
        {"Claude", 0, {"own Plan a picnic for Saturday", "# Menu / \u2022 Bread / \u2022 Grapes"}},
        // The turn being edited stands in its editor.
        {"Google Chrome", 0, {"own at its frame: Plan a picnic", "Bring bread and fruit."}},
        {"Safari", 0, {"own How do I greet my new team?", "Keep it short and warm: / \u2022 Say hello / \u2022 Say what you work on"}},
        {"Slack", 0, {}},
    };
    for (const auto& [name, page, expected] : surfaces) {
        SCOPED_TRACE(name + " page " + std::to_string(page));
        const auto process = *world->processNamed(name);
        ASSERT_TRUE(world->selectPage(process, page));
        std::vector<std::string> messages;
        for (const auto& message : worldSnapshot(process).messages) messages.push_back(described(message));
        EXPECT_EQ(messages, expected);
    }

    // Slack's follow-up times stand on their message's line, its senders' names in their face.
    const auto slack = worldSnapshot(*world->processNamed("Slack"));
    std::map<std::string, std::pair<DrawnText::Role, double>> texts;
    for (const auto& text : slack.texts) texts[text.text.toStdString()] = {text.role, text.frame ? text.frame->center().y() : 0};
    EXPECT_EQ(texts["Grace Hopper"].first, DrawnText::Role::sender);
    EXPECT_EQ(texts["10:02"].first, DrawnText::Role::time);
    EXPECT_EQ(texts["10:03"].second, texts["and the changelog"].second);

    const auto notes = worldSnapshot(*world->processNamed("Notes"));
    ASSERT_TRUE(notes.list);
    EXPECT_EQ(notes.list->rows.front(), std::pair(QString("Packing list for the weekend"), QString("Today  No additional text")));
    EXPECT_EQ(notes.list->rows.size(), 3u);

    // Drawn: the person's own message in its tint at the right, the other's at the left.
    auto* messages = window(*world->processNamed("Messages"));
    const QImage image = messages->grab().toImage();
    const auto& look = windowLook("com.apple.MobileSMS");
    int ownLeft = image.width(), otherRight = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel == look.ownFill) ownLeft = std::min(ownLeft, x);
            if (pixel == look.otherFill) otherRight = std::max(otherRight, x);
        }
    }
    EXPECT_LT(otherRight, image.width() / 2) << "no bubble of the other's at the left";
    EXPECT_GT(ownLeft, otherRight / 2) << "the person's own message is not set apart";
    EXPECT_LT(ownLeft, image.width()) << "no bubble of the person's own";
}

// A person drags across words of a page's text: the page selects the words the pointer passed
// over (its text marker range), the window highlights them, and the drag reaches the application
// as a person's does. A link's text follows the words before it on their row.
TEST_F(SimulatedWorldWindowsTest, DraggingAcrossAPagesTextSelectsItsWords) {
    windows.reset();
    world = SimulatedWorld::load(std::filesystem::path(SimulatedWorld::defaultFile()).parent_path() / "codex-comment.json");
    windows = SimulatedWorldWindows::open(world);
    const auto codex = *world->processNamed("Codex");
    auto* shown = window(codex);
    ASSERT_NE(shown, nullptr);
    const auto selection = [&] {
        const auto answer = desktop.accessibility()->storedAttribute(codex, "webArea", "AXSelectedTextMarkerRange");
        const auto* range = answer && answer->value ? answer->value->asTextMarkerRange() : nullptr;
        return range ? std::optional(std::pair(range->start.data, range->end.data)) : std::nullopt;
    };
    const auto at = [&](double x) { return shown->mapFromGlobal(QPointF(x, 210)); };
    const auto send = [&](QEvent::Type type, double x, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at(x), shown->mapToGlobal(at(x)), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(shown, &event);
        ASSERT_TRUE(eventservices::SimulatedInputSystem::shared().waitUntilIdle());
        ASSERT_TRUE(harness.settle());
    };
    const QImage before = shown->grab().toImage();
    // Where "the time stamp" starts and ends in the reply drawn at x 100.
    const auto font = *Font::system(13);
    const double start = 100 + font.width("The key includes ");
    const double end = start + font.width("the time stamp");
    send(QEvent::MouseButtonPress, start + 4, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, start + 30, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(selection(), std::pair(std::string("r1"), std::string("r2")));
    send(QEvent::MouseMove, end + 20, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(selection(), std::pair(std::string("r1"), std::string("fk"))) << "past the excerpt, the rest of the reply";
    send(QEvent::MouseMove, end - 4, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, end - 4, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(selection(), std::pair(std::string("r1"), std::string("r2")));
    const QImage after = shown->grab().toImage();
    int highlighted = 0;
    for (int y = 214; y < 226; ++y) {
        for (double x = start + 2; x < end - 2; ++x) {
            const QPoint local = shown->mapFromGlobal(QPointF(x, y)).toPoint();
            highlighted += before.pixel(local) != after.pixel(local) ? 1 : 0;
        }
    }
    EXPECT_GT(highlighted, 300) << "the selected words are not highlighted";
}

}  // namespace
}  // namespace corvaline::desktop
