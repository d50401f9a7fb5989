// Switching on Docs' screen-reader and braille support: what is posted for which readiness, how
// long the tree is polled, cancellation, failed posts and a browser that left the front.

#include "Apps/GoogleDocs/Runtime/Core/GoogleDocsAccessibilityPreparer.h"
#include "InputEvents/Models/CorvalineEventUserData.h"
#include "Platform/Core/Concurrency/Clock.h"
#include "Platform/Core/Concurrency/Task.h"
#include "Platform/Core/Concurrency/TestExecutor.h"
#include "Platform/EventServices/SimulatedInputSystem.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using Readiness = GoogleDocsAccessibilityReadiness;
using Report = GoogleDocsAccessibilityPreparationReport;

constexpr int32_t kBrowser = 5150;

Readiness readiness(bool text, bool braille, bool placement = true, bool body = true, bool collapsed = true) {
    return Readiness{.hasFocusedBody = body,
                     .hasCollapsedSelection = collapsed,
                     .hasReadableDocumentText = text,
                     .hasPlacement = placement,
                     .hasBrailleSupport = braille,
                     .isAtSupportedDocumentEnd = false,
                     .surfaceID = std::nullopt,
                     .missingReasons = {}};
}

class RecordingShortcutInjector final : public GoogleDocsKeyboardShortcutInjecting {
public:
    mutable std::vector<std::string> posted;
    // Runs after each post: the page reacting.
    std::function<void(const std::string&)> afterPost;
    NativeTextInjectionResult result{.attempted = true, .succeeded = true, .reason = "posted"};

    NativeTextInjectionResult postScreenReaderSupportShortcut() const override { return post("screenReader"); }
    NativeTextInjectionResult postBrailleSupportShortcut() const override { return post("braille"); }

private:
    NativeTextInjectionResult post(const std::string& shortcut) const {
        posted.push_back(shortcut);
        if (afterPost) afterPost(shortcut);
        return result;
    }
};

class GoogleDocsAccessibilityPreparerTest : public ::testing::Test {
protected:
    Readiness read() {
        ++reads;
        if (onRead) onRead(reads);
        return current;
    }

    // Runs the preparation to its end on virtual time; the report and the time it took.
    Report prepare(std::function<void(Task<Report>&)> whileRunning = nullptr) {
        const uint64_t start = Clock::uptimeNanoseconds();
        auto task = Task<Report>::start([this] {
            return preparer.prepareIfNeeded(AXUIElement::application(kBrowser), kBrowser, "refresh.appSwitch");
        });
        executor.runUntilIdle();
        if (whileRunning) whileRunning(task);
        for (int step = 0; step < 1000 && !task.isFinished(); ++step) {
            executor.advanceToNextTimer();
            executor.runUntilIdle();
        }
        EXPECT_TRUE(task.isFinished());
        elapsed = Clock::uptimeNanoseconds() - start;
        return task.isFinished() ? task.result() : Report{};
    }

    TestExecutor executor;
    std::shared_ptr<RecordingShortcutInjector> injector = std::make_shared<RecordingShortcutInjector>();
    Readiness current;
    int reads = 0;
    std::function<void(int)> onRead;
    std::optional<int32_t> frontmost = kBrowser;
    uint64_t elapsed = 0;
    // Every read answers `current`.
    GoogleDocsAccessibilityPreparer preparer{
        injector, [this](const AXUIElement&) { return read(); }, GoogleDocsAccessibilityPreparer::Configuration{},
        [this] { return frontmost; }};
};

TEST_F(GoogleDocsAccessibilityPreparerTest, PostsNothingWhenNoShortcutWouldHelp) {
    struct Case {
        const char* label;
        Readiness readiness;
    };
    const Case cases[] = {
        {"ready, with a placement and braille", readiness(true, true)},
        {"readable, braille missing, but no placement", readiness(true, false, false)},
        {"no focused body", readiness(false, false, true, false)},
        {"a selection that is not a caret", readiness(false, false, true, true, false)},
        {"braille without readable text", readiness(false, true)},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.label);
        current = test.readiness;
        reads = 0;
        const Report report = prepare();
        EXPECT_TRUE(report.actions.empty());
        EXPECT_TRUE(injector->posted.empty());
        EXPECT_EQ(report.before, test.readiness);
        EXPECT_EQ(report.after, report.before);
        EXPECT_FALSE(report.screenReaderShortcut);
        EXPECT_FALSE(report.brailleShortcut);
        EXPECT_EQ(report.screenReaderPollCount + report.braillePollCount, 0);
        EXPECT_EQ(reads, 1);
    }
}

TEST_F(GoogleDocsAccessibilityPreparerTest, TextReadableAtOnceAfterTheScreenReaderShortcutThenBraille) {
    current = readiness(false, false);
    injector->afterPost = [this](const std::string& shortcut) {
        current = shortcut == "screenReader" ? readiness(true, false) : readiness(true, true);
    };
    const Report report = prepare();
    EXPECT_EQ(injector->posted, (std::vector<std::string>{"screenReader", "braille"}));
    EXPECT_EQ(report.actions, (std::vector<std::string>{"screenReaderSupportShortcut", "brailleSupportShortcut"}));
    EXPECT_EQ(report.screenReaderPollCount, 1);
    EXPECT_EQ(report.braillePollCount, 1);
    EXPECT_FALSE(report.screenReaderPollTimedOut || report.braillePollTimedOut);
    EXPECT_EQ(report.before, readiness(false, false));
    EXPECT_EQ(report.after, readiness(true, true));
    EXPECT_EQ(elapsed, 0u);

    // Readable, but without a placement: no braille.
    injector->posted.clear();
    current = readiness(false, false);
    injector->afterPost = [this](const std::string&) { current = readiness(true, false, false); };
    EXPECT_EQ(prepare().actions, (std::vector<std::string>{"screenReaderSupportShortcut"}));
}

TEST_F(GoogleDocsAccessibilityPreparerTest, UnreadableTextTimesOutAfterThreeSecondsThenBrailleOnceForAtMostOne) {
    current = readiness(false, false);
    const Report report = prepare();
    EXPECT_EQ(injector->posted, (std::vector<std::string>{"screenReader", "braille"}));
    // One read at once and one every 50 ms for each step's whole time.
    EXPECT_EQ(report.screenReaderPollCount, 61);
    EXPECT_TRUE(report.screenReaderPollTimedOut);
    EXPECT_EQ(report.braillePollCount, 21);
    EXPECT_TRUE(report.braillePollTimedOut);
    EXPECT_EQ(reads, 1 + 61 + 21);
    EXPECT_EQ(elapsed, 4'000'000'000u);
}

TEST_F(GoogleDocsAccessibilityPreparerTest, CancellationInTheFirstSleepEndsThePollQuietly) {
    current = readiness(false, false);
    const Report report = prepare([](Task<Report>& task) { task.cancel(); });
    EXPECT_EQ(report.screenReaderPollCount, 1);
    EXPECT_FALSE(report.screenReaderPollTimedOut);
    // Decided on that one read: the text is still unreadable after a posted shortcut.
    EXPECT_EQ(injector->posted, (std::vector<std::string>{"screenReader", "braille"}));
    EXPECT_EQ(report.braillePollCount, 1);
    EXPECT_FALSE(report.braillePollTimedOut);
    EXPECT_EQ(elapsed, 0u);
}

TEST_F(GoogleDocsAccessibilityPreparerTest, AFailedPostEndsThePreparation) {
    current = readiness(false, false);
    injector->result = NativeTextInjectionResult{.attempted = true, .succeeded = false, .reason = "shortcutEventCreationFailed"};
    const Report report = prepare();
    EXPECT_EQ(report.actions, (std::vector<std::string>{"screenReaderSupportShortcut"}));
    EXPECT_EQ(report.screenReaderShortcut, injector->result);
    EXPECT_FALSE(report.brailleShortcut);
    EXPECT_EQ(report.screenReaderPollCount, 0);
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(report.after, report.before);

    // A failed braille post is not polled.
    injector->posted.clear();
    current = readiness(true, false);
    const Report braille = prepare();
    EXPECT_EQ(braille.brailleShortcut, injector->result);
    EXPECT_EQ(braille.braillePollCount, 0);
}

TEST_F(GoogleDocsAccessibilityPreparerTest, NothingIsPostedOnceAnotherApplicationIsInFront) {
    const NativeTextInjectionResult notFrontmost{.attempted = false, .succeeded = false, .reason = "shortcutTargetNotFrontmost"};
    current = readiness(false, false);
    frontmost = 777;
    Report report = prepare();
    EXPECT_TRUE(injector->posted.empty());
    EXPECT_EQ(report.screenReaderShortcut, notFrontmost);
    EXPECT_FALSE(report.brailleShortcut);
    EXPECT_EQ(report.screenReaderPollCount, 0);

    // The front changes while the screen-reader step polls: the braille shortcut is not posted.
    frontmost = kBrowser;
    onRead = [this](int read) {
        if (read == 3) frontmost = std::nullopt;
    };
    report = prepare();
    EXPECT_EQ(injector->posted, (std::vector<std::string>{"screenReader"}));
    EXPECT_EQ(report.brailleShortcut, notFrontmost);
    EXPECT_EQ(report.braillePollCount, 0);
}

TEST(GoogleDocsKeyboardShortcutInjector, PostsMarkedCommandOptionPairsAtTheHIDLocation) {
    using eventservices::SimulatedInputSystem;
    TestExecutor executor;
    const GoogleDocsKeyboardShortcutInjector injector;
    struct Case {
        NativeTextInjectionResult (GoogleDocsKeyboardShortcutInjector::*post)() const;
        uint16_t keyCode;
        const char* reason;
    };
    for (const Case test : {Case{&GoogleDocsKeyboardShortcutInjector::postScreenReaderSupportShortcut, 6,
                                 "postedScreenReaderSupportShortcut"},
                            Case{&GoogleDocsKeyboardShortcutInjector::postBrailleSupportShortcut, 4,
                                 "postedBrailleSupportShortcut"}}) {
        SCOPED_TRACE(test.reason);
        const size_t before = SimulatedInputSystem::shared().postings().size();
        EXPECT_EQ((injector.*test.post)(),
                  (NativeTextInjectionResult{.attempted = true, .succeeded = true, .reason = test.reason}));
        const auto postings = SimulatedInputSystem::shared().postings();
        ASSERT_EQ(postings.size(), before + 2);
        const std::vector<eventservices::EventType> types = {eventservices::EventType::keyDown, eventservices::EventType::keyUp};
        for (size_t index = 0; index < 2; ++index) {
            const auto& posting = postings[before + index];
            EXPECT_EQ(posting.route, SimulatedInputSystem::Route::hidEventTap);
            EXPECT_EQ(posting.event.type(), types[index]);
            EXPECT_EQ(posting.event.integerField(eventservices::EventField::keyCode), test.keyCode);
            EXPECT_EQ(posting.event.flags() & eventservices::EventFlag::modifierMask,
                      eventservices::EventFlag::command | eventservices::EventFlag::option);
            // What the system's own tap looks for to let an event pass unobserved.
            EXPECT_TRUE(CorvalineEventUserData::isGeneratedByCorvaline(posting.event));
        }
    }
}

}  // namespace
}  // namespace corvaline
