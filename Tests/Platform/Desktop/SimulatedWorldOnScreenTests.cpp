// The application as a person meets it, on a virtual display: the entry's own graph over the
// default world shown in its windows, onboarding completed and the model installed in a temporary
// XDG tree, keys pressed in the Slack window, the real overlay drawing the n-gram engine's ghost
// text at the caret, and Tab accepting it. The event tap's thread is real and every wait on it is
// bounded; the main executor runs on virtual time.

#include "Tests/Main/Settle.h"
#include "Tests/Main/SharedSuccessorIndex.h"
#include "Tests/Screenshots/ScreenshotCheck.h"
#include "Tests/Acceptance/OffMainReads.h"

#include "Application/Runtime/InputGateway/InputController.h"
#include "Application/Runtime/Startup/ApplicationModelEngine.h"
#include "CorvalineApp/CorvalineApp.h"
#include "Platform/Accessibility/SimulatedAccessibilityHost.h"
#include "Platform/Accessibility/SimulatedTextField.h"
#include "Platform/Core/Concurrency/TestExecutor.h"
#include "Platform/Desktop/SimulatedDesktop.h"
#include "Platform/Desktop/SimulatedWorld.h"
#include "Platform/Desktop/SimulatedWorldWindows.h"
#include "Platform/EventServices/SimulatedInputSystem.h"
#include "Platform/Model/InferenceEngine.h"
#include "Platform/Model/ModelCacheConfiguration.h"
#include "Platform/Model/ModelDownloadManager.h"
#include "Platform/Preferences/UserDefaults.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtGui/QImage>
#include <QtGui/QKeyEvent>
#include <QtGui/QPixmap>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using desktop::SimulatedDesktop;
using desktop::SimulatedWorld;
using desktop::SimulatedWorldWindows;

constexpr double mainScreenHeight = 900;  // the default world's screen

class SimulatedWorldOnScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::ScreenshotCheck::requireDisplay();
        if (IsSkipped() || HasFailure()) return;
        root = processHome();
        for (const char* variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
            const auto directory = root / variable;
            std::filesystem::create_directories(directory);
            setenv(variable, directory.c_str(), 1);
        }
        UserDefaults::standard()->setFlag("hasCompletedOnboarding", true);
        // The embedded model draws these scenes, and the suite never reaches the hub.
        std::filesystem::create_directories(root / "XDG_CONFIG_HOME" / "corvaline");
        std::ofstream(root / "XDG_CONFIG_HOME" / "corvaline" / "model.json") << R"({"embedded": true})";
        installModel();
        previousEngine = InferenceEngine::replaceSharedForTesting(nullptr);
        ApplicationModelEngine::resetSelectionForTesting();

        CorvalineApp::Inputs inputs;
        inputs.environment = CorvalineAppEnvironment{.variables = {{"HOME", root.string()}}};
        inputs.prepareDesktop = [this] {
            world = SimulatedWorld::load(SimulatedWorld::defaultFile());
            windows = SimulatedWorldWindows::open(world);
        };
        inputs.writeStandardOutput = [](std::string_view) {};
        inputs.endEventLoop = [] {};
        app = CorvalineApp::make(std::move(inputs));
        app->finishLaunching();
        settle(5'000'000'000);
        ASSERT_TRUE(app->parts().inputController->isRunning()) << "the input road did not start";
        slack = *world->processNamed("Slack");
        slackWindow = window(slack);
        ASSERT_NE(slackWindow, nullptr);
    }

    void TearDown() override {
        if (app) {
            app.reset();
            settle(1'000'000'000);
        }
        windows.reset();
        world.reset();
        EXPECT_TRUE(system.waitUntilIdle());
        executor.runUntilIdle();
        if (previousEngine || !root.empty()) {
            InferenceEngine::replaceSharedForTesting(previousEngine);
            ApplicationModelEngine::resetSelectionForTesting();
        }
        SimulatedDesktop::shared().reset();
    }

    // One XDG tree for the whole process, removed when it ends: the shared settings open the
    // directory they first see and keep writing there, so a tree per test would be written again
    // after its removal and left behind.
    static const std::filesystem::path& processHome() {
        struct Home {
            Home() {
                std::string pattern = (std::filesystem::temp_directory_path() / "corvaline-world-XXXXXX").string();
                if (mkdtemp(pattern.data()) != nullptr) path = pattern;
            }
            ~Home() {
                std::error_code ignored;
                if (!path.empty()) std::filesystem::remove_all(path, ignored);
            }
            std::filesystem::path path;
        };
        static const Home home;
        return home.path;
    }

    void installModel() {
        auto manager = std::make_shared<ModelDownloadManager>(ModelCacheConfiguration::standard());
        auto task = Task<bool>::start([manager]() -> Async<bool> {
            co_await manager->downloadModels();
            co_return manager->areModelsDownloaded();
        });
        ASSERT_TRUE(testing::drive(executor, task) && task.result()) << "the model was not installed";
        testing::shareSuccessorIndex(ModelCacheConfiguration::standard());
    }

    // Toolkit events, the tap thread and the main executor until all are idle, with the timers of
    // the next `horizon` nanoseconds of virtual time.
    void settle(uint64_t horizon = 300'000'000) {
        const auto deliver = [&] {
            QCoreApplication::processEvents();
            return system.waitUntilIdle() && corvaline::acceptance::drainOffMainReads(executor);
        };
        ASSERT_TRUE(testing::settle(executor, std::chrono::nanoseconds(horizon), deliver, 5000))
            << "the world never settled (or the input system or the off-main reads never went idle)";
    }

    QWidget* window(int32_t process) const {
        for (auto* widget : QApplication::topLevelWidgets()) {
            if (widget->objectName() == "SimulatedWorldWindow" && widget->property("processIdentifier").toInt() == process) {
                return widget;
            }
        }
        return nullptr;
    }

    // Into the window of the application in `slack` (the one being typed into).
    void press(int key, Qt::KeyboardModifiers modifiers, const QString& text) {
        QKeyEvent down(QEvent::KeyPress, key, modifiers, text);
        QApplication::sendEvent(slackWindow, &down);
        QKeyEvent up(QEvent::KeyRelease, key, modifiers, text);
        QApplication::sendEvent(slackWindow, &up);
        settle();
    }
    void type(const QString& text) {
        for (const QChar character : text) {
            const QString one(character);
            const int key = character == ' ' ? int(Qt::Key_Space) : int(one.toUpper().at(0).unicode());
            press(key, character.isUpper() ? Qt::ShiftModifier : Qt::NoModifier, one);
        }
    }

    std::string field() const {
        const auto contents = SimulatedDesktop::shared().focusedField(slack);
        return contents ? contents->text : std::string("<no field>");
    }
    // The focused field's caret as its layout has it, where the window draws it (screen
    // coordinates, y down).
    ax::Rect caret() const {
        ax::Rect rect{};
        SimulatedDesktop::shared().accessibility()->modifyElements(slack, [&](ax::SimulatedElement& element) {
            const auto* live = ax::SimulatedTextField::of(element);
            if (live && live->focused()) rect = *live->boundsForRange(ax::Range{live->selection().location, 0});
        });
        return rect;
    }
    // The panel stands at the caret: its left edge on the caret, its top on the caret's, and it
    // covers the caret's line.
    void expectAtCaret(const desktop::PanelRecord& panel) const {
        const auto at = caret();
        const double top = mainScreenHeight - panel.frame.maxY();
        EXPECT_LE(std::abs(panel.frame.minX() - at.origin.x), 0.5) << "panel left " << panel.frame.minX();
        EXPECT_LE(std::abs(top - at.origin.y), 0.5) << "panel top " << top;
        EXPECT_GE(panel.frame.size.height, at.size.height - 0.5) << "panel height " << panel.frame.size.height;
    }
    std::optional<desktop::PanelRecord> ghostPanel() const {
        const auto panels = SimulatedDesktop::shared().visiblePanels();
        if (panels.empty()) return std::nullopt;
        return panels.back();
    }

    TestExecutor executor;
    eventservices::SimulatedInputSystem& system = eventservices::SimulatedInputSystem::shared();
    std::filesystem::path root;
    std::shared_ptr<InferenceEngine> previousEngine;
    std::shared_ptr<SimulatedWorld> world;
    std::unique_ptr<SimulatedWorldWindows> windows;
    std::shared_ptr<CorvalineApp> app;
    int32_t slack = 0;
    QWidget* slackWindow = nullptr;
};

TEST_F(SimulatedWorldOnScreenTest, TypingInTheSlackWindowShowsTheGhostTextAtTheCaretAndTabAcceptsIt) {
    // The fixture's draft goes first, the way a person clears a field.
    press(Qt::Key_A, Qt::ControlModifier, QString(QChar(1)));
    press(Qt::Key_Backspace, Qt::NoModifier, "\b");
    ASSERT_EQ(field(), "");
    type("Thanks for the upd");
    ASSERT_EQ(field(), "Thanks for the upd");

    const auto panel = ghostPanel();
    ASSERT_TRUE(panel) << "no ghost text";
    const std::string shown = panel->content.text;
    EXPECT_FALSE(shown.empty());
    expectAtCaret(*panel);
    const auto at = caret();

    // On screen: the ghost colour (the panel's text colour over the field) right of the caret.
    const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
    QDir().mkpath("SimulatedWorld");
    const QString kept = QDir("SimulatedWorld").absoluteFilePath("slack-ghost-text.png");
    screen.save(kept, "PNG");
    const auto& color = panel->content.color;
    const auto expected = [&](double component) { return int(std::lround(255 * ((1 - color.alpha) + component * color.alpha))); };
    const int red = expected(color.red), green = expected(color.green), blue = expected(color.blue);
    int ghostPixels = 0;
    for (int y = int(at.origin.y); y < int(at.origin.y + at.size.height); ++y) {
        for (int x = int(at.origin.x) + 1; x < int(at.origin.x) + 80; ++x) {
            const QRgb pixel = screen.pixel(x, y);
            if (std::abs(qRed(pixel) - red) <= 24 && std::abs(qGreen(pixel) - green) <= 24 && std::abs(qBlue(pixel) - blue) <= 24) {
                ++ghostPixels;
            }
        }
    }
    EXPECT_GE(ghostPixels, 10) << "no ghost colour right of the caret in " << kept.toStdString();

    press(Qt::Key_Tab, Qt::NoModifier, "\t");
    const std::string accepted = field().substr(std::min(field().size(), std::string("Thanks for the upd").size()));
    EXPECT_TRUE(field().starts_with("Thanks for the upd")) << field();
    EXPECT_FALSE(accepted.empty()) << "Tab accepted nothing";
    EXPECT_TRUE(shown.starts_with(accepted)) << "accepted \"" << accepted << "\" of \"" << shown << "\"";
}

// The ghost text follows the caret as a person types on, in every composer of the world whose
// road suggests for a plain draft: the field's live layout is what the windows draw and what the
// adapters read.
TEST_F(SimulatedWorldOnScreenTest, TheGhostTextFollowsTheDrawnCaretInEveryComposer) {
    const std::vector<std::pair<std::string, size_t>> composers = {
        {"Slack", 0},
        {"Messages", 0},
        {"Notes", 0},
        {"WhatsApp", 0},
        {"ChatGPT", 0},
        {"ChatGPT", 1},
        {"Claude", 0},
        {"Google Chrome", 0},
        {"Safari", 1},
    };
    for (const auto& [name, page] : composers) {
        SCOPED_TRACE(name + " page " + std::to_string(page));
        slack = *world->processNamed(name);
        slackWindow = window(slack);
        ASSERT_NE(slackWindow, nullptr);
        ASSERT_TRUE(world->selectPage(slack, page));
        windows->refresh();
        SimulatedDesktop::shared().activate(slack);
        settle(1'000'000'000);
        const std::string before = field();
        // A word the engine is sure how to complete, whatever the draft before it.
        type(" thank you for letting me kn");
        EXPECT_EQ(field(), before + " thank you for letting me kn");
        const auto panel = ghostPanel();
        ASSERT_TRUE(panel) << "no ghost text";
        EXPECT_FALSE(panel->content.text.empty());
        expectAtCaret(*panel);
    }
}

// Long drafts in composers as they grow and scroll: Slack's wraps and grows, WhatsApp's has grown
// to its greatest height and scrolls, Outlook's subject line scrolls sideways (the mail's road
// suggests in its body only). The caret stays inside the field, the ghost text stands at it, and
// the windows look as a person expects.
TEST_F(SimulatedWorldOnScreenTest, ALongDraftKeepsTheCaretAndTheGhostTextInTheComposer) {
    const auto sentences = [](int count) {
        std::string text;
        for (int index = 0; index < count; ++index) text += "Thanks for the update on the release notes, I will read them today. ";
        return text;
    };
    struct Composer {
        std::string application;
        std::string field;
        std::string draft;
        bool scrolls = false;
        bool suggests = true;
        std::string golden;
    };
    const std::vector<Composer> composers = {
        {"Slack", "compose", sentences(6) + "Let me", false, true, "world-slack-long-draft"},
        {"WhatsApp", "compose", sentences(20) + "Let me", true, true, "world-whatsapp-scrolled-draft"},
        {"Outlook", "subject", sentences(2) + "Lunch", true, false, "world-outlook-long-subject"},
    };
    for (const auto& composer : composers) {
        SCOPED_TRACE(composer.application);
        slack = *world->processNamed(composer.application);
        slackWindow = window(slack);
        ASSERT_NE(slackWindow, nullptr);
        SimulatedDesktop::shared().activate(slack);
        SimulatedDesktop::shared().focus(slack, composer.field);
        SimulatedDesktop::shared().accessibility()->modifyElement(slack, composer.field, [&](ax::SimulatedElement& element) {
            ax::SimulatedTextField::of(element)->setText(composer.draft);
        });
        windows->refresh();
        settle(1'000'000'000);
        // A word the engine is sure how to complete.
        type(" kn");
        ax::Rect frame{};
        ax::Point scrolled{};
        SimulatedDesktop::shared().accessibility()->modifyElement(slack, composer.field, [&](ax::SimulatedElement& element) {
            frame = ax::SimulatedTextField::of(element)->state().frame;
            scrolled = ax::SimulatedTextField::of(element)->scrollOffset();
        });
        EXPECT_EQ(scrolled != ax::Point{}, composer.scrolls);
        const auto at = caret();
        EXPECT_GE(at.origin.x, frame.origin.x);
        EXPECT_LE(at.origin.x, frame.origin.x + frame.size.width);
        EXPECT_GE(at.origin.y, frame.origin.y);
        EXPECT_LE(at.origin.y + at.size.height, frame.origin.y + frame.size.height);
        if (composer.suggests) {
            const auto panel = ghostPanel();
            ASSERT_TRUE(panel) << "no ghost text";
            EXPECT_FALSE(panel->content.text.empty());
            expectAtCaret(*panel);
        }
        testing::ScreenshotCheck::expectMatchesGolden(*slackWindow, composer.golden);
    }
}

// A person switches page while a ghost text stands in the page they leave: the press on the tab
// reaches the browser as any press does, and the system takes that ghost text (and the caret drawn
// under it) down within one refresh of the page, not a second later over the other page. The page
// shown may get a suggestion of its own, at its own caret.
TEST_F(SimulatedWorldOnScreenTest, SwitchingPageTakesTheGhostTextDownAtOnce) {
    // Words whose last the engine is sure how to complete, on every page.
    for (const auto& [name, from, to, typed] : std::vector<std::tuple<std::string, size_t, size_t, std::string>>{
             {"ChatGPT", 0, 1, " let me kn"}, {"Google Chrome", 0, 1, " let me kn"}, {"Safari", 1, 0, " thank you for letting me kn"}}) {
        SCOPED_TRACE(name);
        slack = *world->processNamed(name);
        slackWindow = window(slack);
        ASSERT_NE(slackWindow, nullptr);
        ASSERT_TRUE(world->selectPage(slack, from));
        windows->refresh();
        SimulatedDesktop::shared().activate(slack);
        settle(1'000'000'000);
        type(QString::fromStdString(typed));
        const auto left = ghostPanel();
        ASSERT_TRUE(left) << "no ghost text before the switch";
        const auto stillShown = [&] {
            for (const auto& panel : SimulatedDesktop::shared().visiblePanels()) {
                if (panel.identifier == left->identifier) return true;
            }
            return false;
        };

        const auto buttons = slackWindow->findChildren<QPushButton*>("page");
        ASSERT_GT(buttons.size(), qsizetype(to));
        const uint64_t switched = Clock::uptimeNanoseconds();
        buttons[qsizetype(to)]->click();
        // In steps of 10 ms of the main loop's time, for up to two seconds.
        std::optional<uint64_t> gone;
        for (int step = 0; step < 200 && !gone; ++step) {
            settle(0);
            if (!stillShown()) gone = Clock::uptimeNanoseconds() - switched;
            executor.advance(std::chrono::milliseconds(10));
        }
        ASSERT_TRUE(gone) << "the ghost text of the page left still stands two seconds after the switch";
        std::printf("[ figure ] %s: page switch to ghost gone in %.0f ms of the main loop's time\n", name.c_str(),
                    double(*gone) / 1e6);
        EXPECT_LT(*gone, 100'000'000u) << "gone only after " << double(*gone) / 1e6 << " ms";
        ASSERT_TRUE(world->selectPage(slack, from));
        windows->refresh();
        settle(1'000'000'000);
    }
}

// A person closes the window a ghost text stands in: the ghost text goes with it at once, not
// when another application is clicked, and the switcher in the menu-bar strip, which names every
// application (a closed window's dimmed), brings the window back with its draft.
TEST_F(SimulatedWorldOnScreenTest, ClosingAWindowTakesItsGhostTextDownAndTheSwitcherBringsItBack) {
    QWidget* strip = nullptr;
    for (auto* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == "SimulatedMenuBarStrip") strip = widget;
    }
    ASSERT_NE(strip, nullptr);
    const std::string before = field();
    const std::string typed = "ate, let me kn";
    type(QString::fromStdString(typed));
    const auto shown = ghostPanel();
    ASSERT_TRUE(shown) << "no ghost text before the close";

    const uint64_t closed = Clock::uptimeNanoseconds();
    slackWindow->close();
    std::optional<uint64_t> gone;
    for (int step = 0; step < 200 && !gone; ++step) {
        settle(0);
        const auto panels = SimulatedDesktop::shared().visiblePanels();
        if (std::none_of(panels.begin(), panels.end(), [&](const auto& panel) { return panel.identifier == shown->identifier; })) {
            gone = Clock::uptimeNanoseconds() - closed;
        }
        executor.advance(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(gone) << "the ghost text of the closed window still stands two seconds after the close";
    std::printf("[ figure ] window close to ghost gone in %.0f ms of the main loop's time\n", double(*gone) / 1e6);
    EXPECT_LT(*gone, 100'000'000u) << "gone only after " << double(*gone) / 1e6 << " ms";
    EXPECT_FALSE(slackWindow->isVisible());
    EXPECT_NE(SimulatedDesktop::shared().frontProcess(), slack);
    settle(1'000'000'000);
    testing::ScreenshotCheck::expectMatchesGolden(*strip, "world-switcher-closed-window");

    const auto buttons = strip->findChildren<QPushButton*>("switcher");
    ASSERT_FALSE(buttons.empty());
    ASSERT_EQ(buttons[0]->text(), "Slack");
    buttons[0]->click();
    settle(1'000'000'000);
    EXPECT_TRUE(slackWindow->isVisible());
    EXPECT_EQ(SimulatedDesktop::shared().frontProcess(), slack);
    EXPECT_EQ(field(), before + typed);
    testing::ScreenshotCheck::expectMatchesGolden(*strip, "world-switcher");
}

}  // namespace
}  // namespace corvaline
