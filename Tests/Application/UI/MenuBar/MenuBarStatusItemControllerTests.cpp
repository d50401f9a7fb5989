#include "Tests/Application/UI/MenuBar/MenuBarTestSupport.h"

#include "Application/UI/ViewWidgets.h"
#include "Platform/Desktop/LocalEventMonitor.h"
#include "Platform/Desktop/StatusItemToolkit.h"
#include "Platform/EventServices/SimulatedHIDSource.h"

#include <gmock/gmock.h>

#include <QtGui/QIcon>
#include <QtGui/QImage>
#include <QtGui/QMouseEvent>
#include <QtGui/QPixmap>
#include <QtGui/QWindow>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace corvaline::testing {
namespace CORVALINE_FILE_LOCAL {

using desktop::SimulatedStatusBar;
using eventservices::EventType;
using eventservices::SimulatedHIDSource;
using ::testing::ElementsAre;

// The drawn pixels of a status item image in a square of `side` points, at `ratio` pixels a
// point: ink where at least a quarter of a pixel is covered.
struct Piece {
    int left = 0, top = 0, right = 0, bottom = 0;  // inclusive, in pixels
    std::vector<std::pair<int, int>> pixels{};
    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
};

struct Ink {
    int side = 0;
    std::vector<bool> cells{};

    size_t index(int x, int y) const { return size_t(y) * size_t(side) + size_t(x); }
    bool at(int x, int y) const { return x >= 0 && y >= 0 && x < side && y < side && cells[index(x, y)]; }

    // Whether the background reachable from the image's border (through edges) touches `piece`.
    bool outsideTouches(const Piece& piece) const {
        std::vector<bool> outside(cells.size(), false);
        std::vector<std::pair<int, int>> open;
        for (int i = 0; i < side; ++i) {
            for (const auto& [x, y] : {std::pair(i, 0), std::pair(i, side - 1), std::pair(0, i), std::pair(side - 1, i)}) {
                if (!at(x, y)) open.emplace_back(x, y);
            }
        }
        while (!open.empty()) {
            const auto [x, y] = open.back();
            open.pop_back();
            if (x < 0 || y < 0 || x >= side || y >= side || at(x, y) || outside[index(x, y)]) continue;
            outside[index(x, y)] = true;
            open.insert(open.end(), {{x + 1, y}, {x - 1, y}, {x, y + 1}, {x, y - 1}});
        }
        return std::any_of(piece.pixels.begin(), piece.pixels.end(), [&](const std::pair<int, int>& pixel) {
            const auto [x, y] = pixel;
            for (const auto& [nx, ny] : {std::pair(x + 1, y), std::pair(x - 1, y), std::pair(x, y + 1), std::pair(x, y - 1)}) {
                if (nx >= 0 && ny >= 0 && nx < side && ny < side && outside[index(nx, ny)]) return true;
            }
            return false;
        });
    }

    std::string picture() const {
        std::string text;
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x) text += at(x, y) ? '#' : '.';
            text += '\n';
        }
        return text;
    }
};

Ink inkOf(const QImage& drawn) {
    Ink ink{.side = drawn.width(), .cells = std::vector<bool>(size_t(drawn.width()) * size_t(drawn.width()), false)};
    EXPECT_EQ(drawn.height(), drawn.width());
    for (int y = 0; y < ink.side && y < drawn.height(); ++y) {
        for (int x = 0; x < ink.side; ++x) ink.cells[ink.index(x, y)] = qAlpha(drawn.pixel(x, y)) >= 64;
    }
    return ink;
}

Ink inkOf(const desktop::StatusItemImage& image, int side, double ratio) {
    const QImage drawn = desktop::statusItemIcon(image).pixmap(QSize(side, side), ratio).toImage();
    EXPECT_EQ(drawn.width(), int(side * ratio));
    return inkOf(drawn);
}

// The connected pieces of ink (pixels that touch at a corner are one piece), the largest first,
// the others from left to right and top to bottom.
std::vector<Piece> piecesOf(const Ink& ink) {
    std::vector<bool> seen(ink.cells.size(), false);
    std::vector<Piece> pieces;
    for (int startY = 0; startY < ink.side; ++startY) {
        for (int startX = 0; startX < ink.side; ++startX) {
            if (!ink.at(startX, startY) || seen[ink.index(startX, startY)]) continue;
            Piece piece{.left = startX, .top = startY, .right = startX, .bottom = startY};
            std::vector<std::pair<int, int>> open{{startX, startY}};
            seen[ink.index(startX, startY)] = true;
            while (!open.empty()) {
                const auto [x, y] = open.back();
                open.pop_back();
                piece.pixels.emplace_back(x, y);
                piece.left = std::min(piece.left, x);
                piece.right = std::max(piece.right, x);
                piece.top = std::min(piece.top, y);
                piece.bottom = std::max(piece.bottom, y);
                for (int dy = -1; dy <= 1; ++dy) {
                    for (int dx = -1; dx <= 1; ++dx) {
                        if (!ink.at(x + dx, y + dy) || seen[ink.index(x + dx, y + dy)]) continue;
                        seen[ink.index(x + dx, y + dy)] = true;
                        open.emplace_back(x + dx, y + dy);
                    }
                }
            }
            pieces.push_back(std::move(piece));
        }
    }
    std::sort(pieces.begin(), pieces.end(), [](const Piece& a, const Piece& b) { return a.pixels.size() > b.pixels.size(); });
    if (pieces.size() > 1) {
        std::sort(pieces.begin() + 1, pieces.end(),
                  [](const Piece& a, const Piece& b) { return std::pair(a.left, a.top) < std::pair(b.left, b.top); });
    }
    return pieces;
}

class MenuBarStatusItemControllerTest : public MenuBarTest {
protected:
    // A press and release of a mouse button on a widget of this application, `at` in the
    // widget's own coordinates, delivered to its window as the toolkit would.
    void clickInWindow(QWidget& widget, QPoint at, Qt::MouseButton button = Qt::LeftButton) {
        QWidget* window = widget.window();
        QWindow* handle = window->windowHandle();
        ASSERT_NE(handle, nullptr);
        const QPointF local(widget.mapTo(window, at));
        const QPointF global = widget.mapToGlobal(QPointF(at));
        QMouseEvent press(QEvent::MouseButtonPress, local, global, button, button, Qt::NoModifier);
        QApplication::sendEvent(handle, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, local, global, button, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(handle, &release);
        settle();
    }

    // A click that reaches another application (in front), in display coordinates.
    void clickInOtherApplication(EventType down, EventType up) {
        constexpr int32_t editor = 4242;
        if (!desktop.application(editor)) {
            desktop.launch(desktop::RunningApplication{.processIdentifier = editor, .bundleIdentifier = "com.example.editor"});
        }
        desktop.activate(editor);
        ASSERT_TRUE(SimulatedHIDSource::mouse(down, {200, 400}));
        ASSERT_TRUE(SimulatedHIDSource::mouse(up, {200, 400}));
        settle();
    }

    void openPopover() {
        clickStatusItem();
        ASSERT_TRUE(popoverShown());
    }

    MenuBarViewWidget& shownContent() {
        MenuBarViewWidget* content = controller->popoverContent();
        EXPECT_NE(content, nullptr);
        return *content;
    }

    void pressPrimaryButton() {
        shownContent().primaryButton()->click();
        settle();
    }
};

TEST_F(MenuBarStatusItemControllerTest, TheIconAndTextsFollowTheRunStateAndThePauseSwitch) {
    struct Case {
        std::string state;
        bool pauseSetting;
        std::string symbol;  // empty: the drawn icon
        std::string description;
    };
    const std::vector<Case> cases{
        {"launch", false, "exclamationmark.circle", "Corvaline \u2014 Starting..."},
        {"ready", false, "", "Corvaline \u2014 Suggestions Ready"},
        // The switch wins over ready; disabled wins over the switch.
        {"ready", true, "pause.circle", "Corvaline \u2014 Autocomplete Paused"},
        {"paused", false, "pause.circle", "Corvaline \u2014 Autocomplete Paused"},
        {"accessibility", true, "exclamationmark.circle", "Corvaline \u2014 Text Field & Keyboard Access Needed"},
        {"model", false, "exclamationmark.circle", "Corvaline \u2014 Model Download Required"},
    };
    makeController();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state + (c.pauseSetting ? " with the pause switch on" : ""));
        settings->setAutocompletePaused(c.pauseSetting);
        if (c.state == "ready") appState->setReady();
        if (c.state == "paused") appState->setPaused();
        if (c.state == "accessibility") {
            appState->setDisabled("Text Field & Keyboard Access Needed", AppState::PermissionRequirement::accessibility);
        }
        if (c.state == "model") appState->setModelRecoveryRequired("Model Download Required");
        const desktop::StatusItemButtonRecord& button = controller->statusItem().button();
        EXPECT_EQ(button.image.symbolName, c.symbol);
        if (c.symbol.empty()) {
            EXPECT_EQ(button.image, menuBarIcon());
        } else {
            EXPECT_EQ(button.image.accessibilityDescription, c.description);
            EXPECT_FALSE(button.image.shapes.empty()) << "drawn as shapes, not as a glyph of a font";
            EXPECT_TRUE(button.image.isTemplate);
        }
        EXPECT_EQ(button.toolTip, c.description);
        EXPECT_EQ(button.accessibilityLabel, c.description);
        EXPECT_EQ(button.accessibilityHelp, "Open Corvaline menu. " + c.description);
        EXPECT_TRUE(button.imageOnly);
    }
}

TEST_F(MenuBarStatusItemControllerTest, ThePauseSwitchChangesTheIconAtOnceBeforeTheRunStateFollows) {
    appState->setReady();
    makeController();
    settings->setAutocompletePaused(true);
    EXPECT_EQ(controller->statusItem().button().image.symbolName, "pause.circle");
    EXPECT_EQ(controller->statusItem().button().toolTip, "Corvaline \u2014 Autocomplete Paused");
    settings->setAutocompletePaused(false);
    EXPECT_EQ(controller->statusItem().button().image, menuBarIcon());
    EXPECT_EQ(controller->statusItem().button().toolTip, "Corvaline \u2014 Suggestions Ready");
}

TEST_F(MenuBarStatusItemControllerTest, TheTooltipNamesTheModelThatServesOnceOneIsLoaded) {
    appState->setReady();
    makeController();
    appState->setServingModel(AppState::ServingModel{.name = "Embedded trigram model", .note = "offline"});
    EXPECT_EQ(controller->statusItem().button().toolTip, "Corvaline \u2014 Suggestions Ready\nModel: Embedded trigram model");
    settings->setAutocompletePaused(true);
    EXPECT_EQ(controller->statusItem().button().toolTip, "Corvaline \u2014 Autocomplete Paused\nModel: Embedded trigram model");
    // The spoken label stays the run state alone.
    EXPECT_EQ(controller->statusItem().button().accessibilityLabel, "Corvaline \u2014 Autocomplete Paused");
    // Standing in for the chosen model while it installs, then the chosen model.
    appState->setServingModel(AppState::ServingModel{.name = "Embedded trigram model",
                                                     .note = "It serves while tiny-lab/TinyChat-1M installs.",
                                                     .installing = "tiny-lab/TinyChat-1M"});
    EXPECT_EQ(controller->statusItem().button().toolTip,
              "Corvaline \u2014 Autocomplete Paused\nModel: Embedded trigram model while tiny-lab/TinyChat-1M installs");
    appState->setServingModel(AppState::ServingModel{.name = "tiny-lab/TinyChat-1M"});
    EXPECT_EQ(controller->statusItem().button().toolTip, "Corvaline \u2014 Autocomplete Paused\nModel: tiny-lab/TinyChat-1M");
}

TEST_F(MenuBarStatusItemControllerTest, TheDrawnIconIsACaretAndThreeFadingDots) {
    const desktop::StatusItemImage& icon = menuBarIcon();
    EXPECT_EQ(icon.size, (desktop::Size{22, 18}));
    EXPECT_TRUE(icon.isTemplate);
    EXPECT_FALSE(icon.isSymbol());
    using Shape = desktop::ImageShape;
    EXPECT_THAT(icon.shapes,
                ElementsAre(Shape{Shape::Kind::roundedRect, {{2, 1}, {1.5, 16}}, 0.75, 1},
                            Shape{Shape::Kind::oval, {{9 - 1.8, 7.2}, {3.6, 3.6}}, 0, 0.85},
                            Shape{Shape::Kind::oval, {{14 - 1.8, 7.2}, {3.6, 3.6}}, 0, 0.55},
                            Shape{Shape::Kind::oval, {{19 - 1.8, 7.2}, {3.6, 3.6}}, 0, 0.3}));
}

// The symbols as the tray draws them, at 16 pixels and at twice that: a mark whose parts stay
// apart inside a closed ring that stays apart from them.
TEST_F(MenuBarStatusItemControllerTest, ThePausedAndDisabledSymbolsStayLegibleAtSixteenPixels) {
    appState->setReady();
    makeController();
    settings->setAutocompletePaused(true);
    const desktop::StatusItemImage paused = controller->statusItem().button().image;
    settings->setAutocompletePaused(false);
    appState->setDisabled("Text Field & Keyboard Access Needed", AppState::PermissionRequirement::accessibility);
    const desktop::StatusItemImage disabled = controller->statusItem().button().image;
    ASSERT_EQ(paused.symbolName, "pause.circle");
    ASSERT_EQ(disabled.symbolName, "exclamationmark.circle");

    for (const double ratio : {1.0, 2.0}) {
        SCOPED_TRACE(ratio == 1 ? "16 pixels" : "32 pixels");
        for (const desktop::StatusItemImage* image : {&paused, &disabled}) {
            SCOPED_TRACE(image->symbolName);
            const Ink ink = inkOf(*image, 16, ratio);
            const std::vector<Piece> pieces = piecesOf(ink);
            ASSERT_EQ(pieces.size(), 3u) << "a ring and a mark of two parts, none touching another:\n"
                                         << ink.picture();
            // The ring is the outermost piece, nearly as large as the image, and closed: the
            // background outside it reaches none of the mark.
            const Piece& ring = pieces[0];
            EXPECT_GE(ring.width(), ink.side - ink.side / 8);
            EXPECT_GE(ring.height(), ink.side - ink.side / 8);
            for (const Piece* part : {&pieces[1], &pieces[2]}) {
                EXPECT_FALSE(ink.outsideTouches(*part)) << "the ring is open:\n"
                                                        << ink.picture();
                EXPECT_GE(part->left - ring.left, ink.side / 4) << "the mark stands clear of the ring";
                EXPECT_GE(ring.right - part->right, ink.side / 4);
            }
            // Pieces in reading order: left to right, then top to bottom.
            const Piece& first = pieces[1];
            const Piece& second = pieces[2];
            if (image == &paused) {
                // Two upright bars of one size side by side, with background between them.
                EXPECT_GE(second.left - first.right - 1, ratio) << ink.picture();
                EXPECT_GE(first.height(), 3 * first.width());
                EXPECT_EQ(first.height(), second.height());
                EXPECT_EQ(first.width(), second.width());
                EXPECT_EQ(first.top, second.top);
            } else {
                // A stem over a dot in one column, a row of background between them.
                EXPECT_GE(second.top - first.bottom - 1, ratio) << ink.picture();
                EXPECT_GE(first.height(), 2 * first.width());
                EXPECT_EQ(first.left, second.left);
                EXPECT_EQ(first.right, second.right);
            }
        }
    }
}

// The popover's pause button draws its pause as shapes at the pixel ratio it is shown at, as the
// item draws its symbols, rather than a font's thin double bar: two solid bars of one size with
// background between them, their sides on whole pixels.
TEST_F(MenuBarStatusItemControllerTest, ThePopoversPauseIsTwoSolidBarsAtEveryPixelRatio) {
    appState->setReady();
    completeOnboarding();
    makeController();
    openPopover();
    views::SymbolBadge* found = nullptr;
    for (auto* widget : shownContent().primaryButton()->findChildren<QWidget*>()) {
        if (widget->accessibleName() == "pause.fill") found = dynamic_cast<views::SymbolBadge*>(widget);
    }
    ASSERT_NE(found, nullptr) << "the button's pause";
    views::SymbolBadge& badge = *found;
    EXPECT_TRUE(badge.glyph().isEmpty()) << "drawn as a glyph of a font";
    ASSERT_EQ(badge.size(), QSize(16, 16));

    for (const double ratio : {1.0, 2.0}) {
        SCOPED_TRACE(ratio == 1 ? "16 pixels" : "32 pixels");
        QImage drawn(badge.size() * ratio, QImage::Format_ARGB32_Premultiplied);
        drawn.setDevicePixelRatio(ratio);
        drawn.fill(Qt::transparent);
        badge.render(&drawn, QPoint(), QRegion(), QWidget::DrawChildren);
        const Ink ink = inkOf(drawn);
        const std::vector<Piece> pieces = piecesOf(ink);
        ASSERT_EQ(pieces.size(), 2u) << "two bars, apart:\n"
                                     << ink.picture();
        const Piece& first = pieces[0].left < pieces[1].left ? pieces[0] : pieces[1];
        const Piece& second = &first == &pieces[0] ? pieces[1] : pieces[0];
        EXPECT_EQ(first.width(), second.width());
        EXPECT_EQ(first.height(), second.height());
        EXPECT_EQ(first.top, second.top);
        EXPECT_GE(first.width(), 2 * ratio) << "thinner than a bar";
        EXPECT_GE(first.height(), 3 * first.width());
        EXPECT_GE(second.left - first.right - 1, ratio) << ink.picture();
        // Solid and crisp: the bars' middle rows are all ink from side to side, with none beside them.
        for (const Piece* bar : {&first, &second}) {
            const int y = (bar->top + bar->bottom) / 2;
            for (int x = bar->left; x <= bar->right; ++x) EXPECT_EQ(qAlpha(drawn.pixel(x, y)), 255) << x << "," << y;
            EXPECT_EQ(qAlpha(drawn.pixel(bar->left - 1, y)), 0);
            EXPECT_EQ(qAlpha(drawn.pixel(bar->right + 1, y)), 0);
        }
    }
}

TEST_F(MenuBarStatusItemControllerTest, WithoutATrayHostNothingIsShownAndNothingOpens) {
    SimulatedStatusBar::remove();
    makeController();
    EXPECT_FALSE(controller->statusItem().hasButton());
    EXPECT_EQ(controller->statusItem().button(), desktop::StatusItemButtonRecord{});
    EXPECT_EQ(controller->statusItem().buttonFrame(), std::nullopt);
    appState->setReady();
    clickStatusItem();
    EXPECT_FALSE(popoverShown());
    EXPECT_EQ(controller->popoverContent(), nullptr);
}

TEST_F(MenuBarStatusItemControllerTest, AClickOpensThePopoverUnderTheIconAndASecondClickClosesItOnce) {
    makeController();
    openPopover();
    const desktop::Rect button = SimulatedStatusBar::defaultButtonFrame();
    const auto frame = controller->popover().frame();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->size.width, 318);
    EXPECT_EQ(frame->maxY(), button.minY() - desktop::Popover::anchorGap);
    EXPECT_GE(frame->maxX(), button.maxX());
    EXPECT_LE(frame->maxX(), 1440);
    EXPECT_TRUE(controller->statusItem().button().highlighted);
    EXPECT_TRUE(controller->isMonitoringOutsideClicks());
    EXPECT_EQ(shownContent().content().variant, MenuBarContent::Variant::onboarding);

    // The press on the button is no outside click; the release toggles.
    clickStatusItem();
    EXPECT_FALSE(popoverShown());
    EXPECT_FALSE(controller->statusItem().button().highlighted);
    EXPECT_FALSE(controller->isMonitoringOutsideClicks());
    settle();
    EXPECT_FALSE(popoverShown());

    // A right click is a press on the button but no action.
    openPopover();
    clickStatusItem(SimulatedStatusBar::Button::right);
    EXPECT_TRUE(popoverShown());
}

TEST_F(MenuBarStatusItemControllerTest, PressesOutsideThePopoverCloseItAndPressesInsideDoNot) {
    makeController();
    QWidget otherWindow;
    otherWindow.setGeometry(40, 300, 200, 120);
    otherWindow.show();
    settle();

    openPopover();
    clickInWindow(shownContent(), QPoint(150, 20));
    EXPECT_TRUE(popoverShown()) << "a press inside the popover";
    EXPECT_TRUE(controller->isMonitoringOutsideClicks());
    clickStatusItem();

    struct Case {
        std::string where;
        std::function<void()> click;
    };
    const std::vector<Case> cases{
        {"left in another application", [&] { clickInOtherApplication(EventType::leftMouseDown, EventType::leftMouseUp); }},
        {"right in another application", [&] { clickInOtherApplication(EventType::rightMouseDown, EventType::rightMouseUp); }},
        {"left in another of this application's windows", [&] { clickInWindow(otherWindow, QPoint(10, 10)); }},
        {"right in another of this application's windows",
         [&] { clickInWindow(otherWindow, QPoint(10, 10), Qt::RightButton); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        openPopover();
        c.click();
        EXPECT_FALSE(popoverShown());
        EXPECT_FALSE(controller->isMonitoringOutsideClicks());
    }
}

TEST_F(MenuBarStatusItemControllerTest, PauseKeepsThePopoverOpenAndTheOtherCommandsCloseItBeforeTheirHandler) {
    completeOnboarding();
    appState->setReady();
    makeController();
    controller->installOpenSettingsWindowHandler([this](AppState::SettingsDestination destination) {
        log.push_back("settings " + std::string(name(destination)) + (popoverShown() ? " (shown)" : " (closed)"));
    });
    controller->installOpenPermissionSettingsHandler([this](AppState::PermissionRequirement requirement) {
        log.push_back("permission " + std::string(name(requirement)) + (popoverShown() ? " (shown)" : " (closed)"));
    });

    openPopover();
    EXPECT_EQ(shownContent().primaryButton()->accessibleName(), "Pause Autocomplete");
    pressPrimaryButton();
    EXPECT_THAT(log, ElementsAre("pause"));
    EXPECT_TRUE(popoverShown());
    // The button flips with the switch while the popover stays open.
    settings->setAutocompletePaused(true);
    settle();
    EXPECT_EQ(shownContent().primaryButton()->accessibleName(), "Resume Autocomplete");

    shownContent().commandButtons().front()->click();
    settle();
    EXPECT_FALSE(popoverShown());

    appState->setDisabled("Text Field & Keyboard Access Needed", AppState::PermissionRequirement::textFieldAccessRefresh);
    openPopover();
    pressPrimaryButton();
    EXPECT_FALSE(popoverShown());
    EXPECT_THAT(log, ElementsAre("pause", "settings general (closed)", "permission textFieldAccessRefresh (closed)"));

    // Nothing installed behind the model command: it still closes the popover.
    appState->setModelRecoveryRequired("Model Download Required");
    openPopover();
    pressPrimaryButton();
    EXPECT_FALSE(popoverShown());
}

TEST_F(MenuBarStatusItemControllerTest, AHandlerInstalledWhileShownRebuildsTheContentInPlace) {
    completeOnboarding();
    appState->setModelRecoveryRequired("Model Download Required");
    makeController();
    installLoggingHandlers();
    EXPECT_EQ(controller->popoverContent(), nullptr) << "installing before the first opening builds nothing";

    openPopover();
    const MenuBarViewWidget* first = controller->popoverContent();
    controller->installOpenModelRecoveryHandler([this] { log.push_back("model (replaced)"); });
    settle();
    EXPECT_NE(controller->popoverContent(), first);
    EXPECT_TRUE(popoverShown());
    EXPECT_TRUE(shownContent().isVisible());
    pressPrimaryButton();
    EXPECT_THAT(log, ElementsAre("model (replaced)"));
}

TEST_F(MenuBarStatusItemControllerTest, StatisticsAreReadAgainEachTimeThePopoverOpens) {
    completeOnboarding();
    makeController();
    stats->recordAcceptedSuggestion("see you tomorrow then", now);
    openPopover();
    EXPECT_EQ(shownContent().content().statistics[0].today, "1");
    clickStatusItem();

    now = now.addingTimeInterval(2 * 86400);
    openPopover();
    EXPECT_EQ(shownContent().content().statistics[0].today, "0");
    EXPECT_EQ(shownContent().content().statistics[0].allTime, "1");
}

TEST_F(MenuBarStatusItemControllerTest, CallbacksThatOutliveTheControllerDoNothing) {
    completeOnboarding();
    appState->setDisabled("Text Field & Keyboard Access Needed", AppState::PermissionRequirement::accessibility);
    makeController();
    installLoggingHandlers();
    openPopover();
    const std::function<void()> press = shownContent().content().primaryButton.action;
    controller.reset();
    press();
    settle();
    EXPECT_TRUE(log.empty());
}

}  // namespace
}  // namespace corvaline::testing
