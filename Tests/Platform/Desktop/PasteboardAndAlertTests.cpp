#include "Tests/Platform/Desktop/DesktopTestSupport.h"
#include "Platform/Core/Concurrency/Task.h"
#include "Platform/Desktop/AlertWindows.h"
#include "Platform/Desktop/Alerts.h"
#include "Platform/Desktop/OffscreenEventLoopHarness.h"
#include "Platform/Desktop/Pasteboard.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QWidget>

namespace corvaline::desktop {
namespace CORVALINE_FILE_LOCAL {

using Kind = PasteboardWrite::Kind;

class PasteboardTest : public testing::DesktopTest {
protected:
    std::shared_ptr<Pasteboard> pasteboard = Pasteboard::general();
};

TEST_F(PasteboardTest, SavedItemsAreWrittenBackAfterBorrowingThePasteboard) {
    // The user copied a rich item and an item whose only type cannot be read.
    PasteboardItem rich = PasteboardItem::text("Dear Ada");
    rich.setData("public.html", PasteboardData{'<', 'b', '>'});
    PasteboardItem unreadable;
    unreadable.setData("com.example.promise", std::nullopt);
    pasteboard->clearContents();
    ASSERT_TRUE(pasteboard->writeObjects({rich, unreadable}));
    EXPECT_EQ(pasteboard->items().at(0).types(), (std::vector<std::string>{"public.utf8-plain-text", "public.html"}));
    EXPECT_EQ(pasteboard->items().at(1).data("com.example.promise"), std::nullopt);

    // Save, borrow for one string, restore.
    const auto saved = pasteboard->items();
    const auto beforeBorrow = pasteboard->changeCount();
    EXPECT_EQ(pasteboard->clearContents(), beforeBorrow + 1);
    ASSERT_TRUE(pasteboard->setString(" thanks"));
    EXPECT_EQ(pasteboard->string(), " thanks");
    EXPECT_EQ(pasteboard->changeCount(), beforeBorrow + 2);
    pasteboard->clearContents();
    ASSERT_TRUE(pasteboard->writeObjects(saved));
    EXPECT_EQ(pasteboard->items(), saved);
    EXPECT_EQ(pasteboard->string(), "Dear Ada");

    const auto writes = desktop.pasteboardWrites();
    ASSERT_EQ(writes.size(), 6u);
    EXPECT_EQ(writes[3].kind, Kind::setData);
    EXPECT_EQ(writes[3].items, (std::vector<PasteboardItem>{PasteboardItem::text(" thanks")}));
    EXPECT_EQ(writes[3].changeCount, beforeBorrow + 2);
    EXPECT_EQ(writes[5].kind, Kind::writeObjects);
}

TEST_F(PasteboardTest, ItemsCarryConcealedAndTransientMarks) {
    auto borrowed = PasteboardItem::text("secret");
    EXPECT_FALSE(borrowed.isConcealed());
    borrowed.setData(pasteboardType::concealed, PasteboardData{});
    borrowed.setData(pasteboardType::transient, PasteboardData{});
    ASSERT_TRUE(pasteboard->writeObjects({borrowed}));
    const auto written = desktop.pasteboardWrites().back().items.at(0);
    EXPECT_TRUE(written.isConcealed());
    EXPECT_TRUE(written.isTransient());
    EXPECT_EQ(written.string(), "secret");
}

// A desktop that runs for hours keeps only the latest writes.
TEST_F(PasteboardTest, OnlyTheLatestWritesAreKept) {
    desktop.reset();
    for (size_t i = 0; i <= SimulatedDesktop::recordCapacity; ++i) ASSERT_TRUE(pasteboard->setString(std::to_string(i)));
    const auto writes = desktop.pasteboardWrites();
    ASSERT_EQ(writes.size(), SimulatedDesktop::recordCapacity);
    EXPECT_EQ(writes.front().items.at(0).string(), "1");
    EXPECT_EQ(writes.back().items.at(0).string(), std::to_string(SimulatedDesktop::recordCapacity));
}

TEST_F(PasteboardTest, RefusedWritesChangeNothing) {
    ASSERT_TRUE(pasteboard->setString("kept"));
    desktop.setPasteboardRefusesWrites(true);
    const auto count = pasteboard->changeCount();
    EXPECT_FALSE(pasteboard->setString("lost"));
    EXPECT_FALSE(pasteboard->writeObjects({PasteboardItem::text("lost")}));
    EXPECT_EQ(pasteboard->string(), "kept");
    EXPECT_EQ(pasteboard->changeCount(), count);
    desktop.reset();
    EXPECT_EQ(pasteboard->items(), std::vector<PasteboardItem>{});
    EXPECT_TRUE(pasteboard->setString("again"));

    // Refusing plain strings only: item and data writes (a restore) still go through.
    desktop.setPasteboardRefusesStrings(true);
    EXPECT_FALSE(pasteboard->setString("lost"));
    EXPECT_EQ(pasteboard->string(), "again");
    EXPECT_TRUE(pasteboard->writeObjects({PasteboardItem::text("restored", "public.rtf")}));
    EXPECT_TRUE(pasteboard->setData("public.png", {1}));
    desktop.reset();
    EXPECT_TRUE(pasteboard->setString("again"));
}

// MARK: Alerts

class AlertTest : public testing::DesktopTest {
protected:
    Task<std::optional<size_t>> show() {
        return Task<std::optional<size_t>>::start([]() -> Async<std::optional<size_t>> {
            auto alert = Alert{.style = AlertStyle::informational,
                               .messageText = "Check for Corvaline updates?",
                               .informativeText = "Automatic weekly checks are off.",
                               .buttons = {"Check for Updates", "Not Now"}};
            co_return co_await runAlert(alert);
        });
    }
};

TEST_F(AlertTest, TheAnswerIsAwaitedUntilTheTestGivesIt) {
    auto task = show();
    executor.runUntilIdle();
    EXPECT_FALSE(task.isFinished());
    EXPECT_EQ(desktop.waitingAlertCount(), 1u);
    EXPECT_EQ(desktop.alerts().at(0).alert.buttons, (std::vector<std::string>{"Check for Updates", "Not Now"}));
    EXPECT_TRUE(desktop.answerAlert(1));
    EXPECT_FALSE(desktop.answerAlert(0));
    executor.runUntilIdle();
    EXPECT_EQ(task.result(), 1u);
    EXPECT_EQ(desktop.alerts().at(0).answer, 1u);
}

TEST_F(AlertTest, ScriptedAnswersAnswerAtOnceAndResetDismissesWaitingAlerts) {
    desktop.scriptAlertAnswer(0);
    auto first = show();
    auto second = show();
    executor.runUntilIdle();
    EXPECT_EQ(first.result(), 0u);
    EXPECT_EQ(desktop.waitingAlertCount(), 1u);
    desktop.reset();
    executor.runUntilIdle();
    EXPECT_EQ(second.result(), std::nullopt);
}

TEST_F(AlertTest, AWaitingAlertIsShownInAWindowWhoseButtonsAnswerIt) {
    desktop.scriptAlertAnswer(1);
    auto scripted = show();
    executor.runUntilIdle();
    EXPECT_TRUE(shownAlertWindows().empty()) << "a scripted answer shows nothing";

    auto task = show();
    executor.runUntilIdle();
    ASSERT_EQ(shownAlertWindows().size(), 1u);
    QWidget* window = shownAlertWindows().front();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->findChild<QLabel*>("alertMessage")->text(), "Check for Corvaline updates?");
    const auto buttons = window->findChildren<QPushButton*>("alertButton");
    ASSERT_EQ(buttons.size(), 2);
    EXPECT_EQ(buttons[0]->text(), "Check for Updates");
    EXPECT_TRUE(buttons[0]->isDefault());
    window->close();
    EXPECT_EQ(desktop.waitingAlertCount(), 1u) << "closing the window is no answer";

    buttons[1]->click();
    executor.runUntilIdle();
    EXPECT_EQ(task.result(), 1u);
    EXPECT_TRUE(shownAlertWindows().empty());
    OffscreenEventLoopHarness::processToolkitEvents();

    // An answer given on the desktop takes the window away too.
    auto other = show();
    executor.runUntilIdle();
    ASSERT_EQ(shownAlertWindows().size(), 1u);
    desktop.answerAlert(0);
    executor.runUntilIdle();
    EXPECT_EQ(other.result(), 0u);
    EXPECT_TRUE(shownAlertWindows().empty());
    OffscreenEventLoopHarness::processToolkitEvents();
}

}  // namespace
}  // namespace corvaline::desktop
