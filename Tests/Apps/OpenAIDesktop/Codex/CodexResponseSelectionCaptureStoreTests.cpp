#include "Apps/OpenAIDesktop/Codex/Extraction/CodexResponseSelectionCaptureStore.h"
#include "Tests/Apps/OpenAIDesktop/Codex/CodexTranscriptTestSupport.h"

#include "Platform/Core/Concurrency/Clock.h"
#include "Platform/Core/Concurrency/TestExecutor.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace corvaline::testing {
namespace CORVALINE_FILE_LOCAL {

using namespace std::chrono_literals;
using Store = CodexResponseSelectionCaptureStore;
using Outcome = CodexResponseSelectionCaptureAttemptOutcome;
using Binding = CodexResponseAnnotationPopupBindingOutcome;

constexpr int32_t pid = 6311;
const std::string message = "Added a test for the linker.";

CodexResponseSelectionCaptureCandidate candidate(CodexUTF16Range range = {6, 12}, std::string excerpt = "a test",
                                                 std::string anchor = "reply-2", bool corroborated = false) {
    return {.processIdentifier = pid,
            .windowIdentity = "5f",
            .responseAnchorIdentity = std::move(anchor),
            .selectedExcerpt = std::move(excerpt),
            .selectedExcerptUTF16Range = range,
            .originatingUserTurn = CodexUserTurn::text("Now add a test"),
            .originatingAssistantMessage = message,
            .isSelectionCorroborated = corroborated};
}

TEST(CodexCaptureStoreTest, CarriesOneSelectionFromGestureToBoundPopup) {
    TestExecutor executor;  // the store's default clock reads its virtual time
    Store store;
    EXPECT_EQ(store.beginSelectionGesture(pid, 7), 1u);
    EXPECT_EQ(store.beginSelectionGesture(pid, 8), 2u);  // supersedes the first
    EXPECT_EQ(store.recordOutcome(candidate(), 1, 8, 1), Outcome::storeSelectionIdentifierMismatch);
    EXPECT_EQ(store.recordOutcome(candidate(), 2, 7, 1), Outcome::storePhysicalGestureMismatch);

    EXPECT_EQ(store.recordOutcome(candidate(), 2, 8, 3), Outcome::captured);
    EXPECT_EQ(store.recordOutcome(candidate(), 2, 8, 2), Outcome::storeStaleObservation);
    EXPECT_EQ(store.recordOutcome(candidate({7, 12}, "test"), 2, 8, 3), Outcome::storeNonExtendingReplay);
    EXPECT_FALSE(store.settlementFacts(2, pid, 3).isStableSuccessfulProof);
    EXPECT_EQ(store.recordOutcome(candidate(), 2, 8, 3), Outcome::captured);  // an identical replay is stable
    EXPECT_TRUE(store.settlementFacts(2, pid, 3).isStableSuccessfulProof);

    // A source change after stability makes the gesture ambiguous for good.
    EXPECT_EQ(store.recordOutcome(candidate({6, 12}, "a test", "reply-1"), 2, 8, 4), Outcome::storeStableSourceChanged);
    EXPECT_EQ(store.recordOutcome(candidate(), 2, 8, 5), Outcome::storeAmbiguous);
    EXPECT_FALSE(store.hasCapture());

    // Before stability a change of source starts the capture afresh; an invalid one leaves none.
    const auto third = store.beginSelectionGesture(pid, 9);
    ASSERT_EQ(third, 3u);
    EXPECT_EQ(store.recordOutcome(candidate(), 3, 9, 1), Outcome::captured);
    EXPECT_EQ(store.recordOutcome(candidate({0, 0}, "", "reply-1"), 3, 9, 2), Outcome::storeInvalidCandidate);
    EXPECT_FALSE(store.hasCapture());
    EXPECT_EQ(store.recordOutcome(candidate({6, 12}, "a test", "reply-1"), 3, 9, 3), Outcome::captured);
    EXPECT_TRUE(store.confirmFinalDeliveredDrag(3, 9, pid, 3));
    EXPECT_TRUE(store.sealCompletedSelection(pid));
    EXPECT_TRUE(store.hasStablePendingCapture());
    EXPECT_EQ(store.stablePendingCaptureIdentity(pid),
              (CodexResponseSelectionCaptureIdentity{.selectionIdentifier = 3, .processIdentifier = pid, .latestObservationSequence = 3}));
    EXPECT_EQ(store.protectedTargetProcessIdentifier(), pid);
    EXPECT_EQ(store.recordOutcome(candidate(), 3, 9, 4), Outcome::storeAlreadySealed);

    // Bound, the capture outlives any time-out and is what the adapter reads.
    EXPECT_EQ(store.bindToResponseAnnotationPopup(pid, true, "5f", "Response annotation 1", "editor-1").outcome,
              Binding::bound);
    executor.advance(std::chrono::hours(2));
    const auto read = store.currentSelection(pid, "5f", "Response annotation 1", "editor-1");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->sourceSelectionIdentity, "codex-selection-3");
    EXPECT_EQ(read->selectedExcerpt, "a test");
    EXPECT_EQ(store.currentSelection(pid, "5f"), std::nullopt);  // the bare form never reads a bound capture
    EXPECT_EQ(store.protectedTargetProcessIdentifier(), pid);

    // Pending, reads every 50 s keep it alive; 60 s and 1 ns without one remove it.
    store.beginSelectionGesture(pid, 10);
    ASSERT_TRUE(store.record(candidate({6, 12}, "a test", "r", true), 4, 10, 1));
    for (int reads = 0; reads < 5; ++reads) {
        executor.advance(50s);
        ASSERT_TRUE(store.currentSelection(pid, "5f")) << reads;
    }
    executor.advance(60s);
    EXPECT_TRUE(store.hasPendingCapture());
    executor.advance(1ns);
    EXPECT_EQ(store.currentSelection(pid, "5f"), std::nullopt);
    EXPECT_FALSE(store.hasPendingCapture());
}

TEST(CodexCaptureStoreTest, ValidatesEveryCandidateAgainstItsReply) {
    const std::string emoji = "Try \xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD now";  // a thumb with a skin tone: 4 UTF-16 units
    const std::string composed = "caf\xC3\xA9 time";
    struct Case {
        const char* name;
        std::string message;
        CodexUTF16Range range;
        std::string excerpt;
        bool valid;
    };
    const std::vector<Case> cases{
        {"whole word", message, {6, 12}, "a test", true},
        {"blank excerpt", message, {5, 6}, " ", false},
        {"empty range", message, {0, 0}, "", false},
        {"past the end", message, {6, 40}, "a test for the linker.", false},
        {"reversed", message, {12, 6}, "a test", false},
        {"negative", message, {-1, 3}, "Add", false},
        {"excerpt of other text", message, {6, 12}, "a TEST", false},
        {"whole emoji", emoji, {4, 8}, "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", true},
        {"splits a surrogate pair", emoji, {4, 5}, "", false},
        {"splits the emoji sequence", emoji, {4, 6}, "\xF0\x9F\x91\x8D", false},
        {"normalized differently", composed, {0, 4}, "cafe\xCC\x81", false},
        {"composed as in the reply", composed, {0, 4}, "caf\xC3\xA9", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Store store(Store::defaultTimeoutNanoseconds, [] { return uint64_t{1000}; });
        store.beginSelectionGesture(pid, 1);
        auto offered = candidate(c.range, c.excerpt);
        offered.originatingAssistantMessage = c.message;
        EXPECT_EQ(store.recordOutcome(offered, 1, 1, 1) == Outcome::captured, c.valid);
    }
    Store store(Store::defaultTimeoutNanoseconds, [] { return uint64_t{1000}; });
    store.beginSelectionGesture(pid, 1);
    auto blankTurn = candidate();
    blankTurn.originatingUserTurn = CodexUserTurn::text(" \n");
    EXPECT_EQ(store.recordOutcome(blankTurn, 1, 1, 1), Outcome::storeInvalidCandidate);
    auto otherProcess = candidate();
    otherProcess.processIdentifier = pid + 1;
    EXPECT_EQ(store.recordOutcome(otherProcess, 1, 1, 1), Outcome::storeProcessMismatch);
}

class CodexCaptureBindingTest : public CodexTranscriptTest {
protected:
    void SetUp() override { load("codex-task-view.json"); }

    // A store holding a sealed stable capture taken in the task view's window.
    void seal() {
        store = std::make_unique<Store>(Store::defaultTimeoutNanoseconds, [this] { return now.load(); });
        store->beginSelectionGesture(pid, 1);
        auto offered = candidate({6, 12}, "a test", "reply-2", true);
        offered.windowIdentity = Store::windowIdentity(element("window"));
        ASSERT_EQ(store->recordOutcome(offered, 1, 1, 1), Outcome::captured);
        ASSERT_TRUE(store->sealCompletedSelection(std::nullopt));
    }
    CodexResponseAnnotationPopupBindingResult bind(std::optional<AXUIElement> window, std::optional<AXUIElement> editor,
                                                   std::string identity = "Response annotation 1",
                                                   int32_t process = pid) {
        return store->bindToResponseAnnotationPopup(process, window, editor, identity);
    }

    std::atomic<uint64_t> now{1'000'000'000};
    std::unique_ptr<Store> store;
};

TEST_F(CodexCaptureBindingTest, BindsOnlyAProvenPopupAndEmptiesTheStoreOtherwise) {
    const auto window = element("window");
    const auto editor = element("otherField");
    const auto elsewhere = ax::Element::application(pid + 1);
    struct Case {
        const char* name;
        std::function<CodexResponseAnnotationPopupBindingResult()> bind;
        CodexResponseAnnotationPopupBindingResult expected;
    };
    const auto result = [](Binding outcome, std::optional<uint64_t> sequence, bool capture, bool windowProcess,
                           bool windowMatched) {
        return CodexResponseAnnotationPopupBindingResult{.outcome = outcome,
                                                         .latestObservationSequence = sequence,
                                                         .captureProcessMatched = capture,
                                                         .focusedWindowProcessMatched = windowProcess,
                                                         .windowMatched = windowMatched};
    };
    const std::vector<Case> cases{
        {"bound", [&] { return bind(window, editor); }, result(Binding::bound, 1, true, true, true)},
        {"no process", [&] { return bind(window, editor, "a", 0); },
         result(Binding::popupIdentityMismatch, std::nullopt, false, false, false)},
        {"no editor", [&] { return bind(window, std::nullopt); },
         result(Binding::popupIdentityMismatch, std::nullopt, false, false, false)},
        {"a window of another process", [&] { return bind(elsewhere, editor); },
         result(Binding::processMismatch, 1, true, false, false)},
        {"another window", [&] { return bind(element("otherWindow"), editor); },
         result(Binding::windowMismatch, 1, true, true, false)},
        {"an editor of another process", [&] { return bind(window, elsewhere); },
         result(Binding::popupIdentityMismatch, 1, true, true, true)},
        {"a blank annotation identity", [&] { return bind(window, editor, " \n"); },
         result(Binding::popupIdentityMismatch, 1, true, true, true)},
        {"unsealed",
         [&] {
             store->beginSelectionGesture(pid, 2);
             auto offered = candidate({6, 12}, "a test", "reply-2", true);
             offered.windowIdentity = Store::windowIdentity(window);
             store->recordOutcome(offered, 2, 2, 4);
             return bind(window, editor);
         },
         result(Binding::unsealed, 4, true, true, true)},
        {"expired",
         [&] {
             now += Store::defaultTimeoutNanoseconds + 1;
             return bind(window, editor);
         },
         result(Binding::expired, 1, true, true, true)},
        {"no capture",
         [&] {
             store->clear();
             return bind(window, editor);
         },
         result(Binding::missingCapture, std::nullopt, false, true, false)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        seal();
        const auto bound = c.bind();
        EXPECT_EQ(bound, c.expected);
        EXPECT_EQ(store->hasCapture(), bound.isBound());
        EXPECT_EQ(store->hasBoundPopupCapture(), bound.isBound());
    }

    // The same popup again is already bound; another editor fails and empties the store.
    seal();
    EXPECT_FALSE(store->hasBoundPopupCapture());
    ASSERT_TRUE(bind(window, editor).isBound());
    EXPECT_EQ(bind(window, editor).outcome, Binding::alreadyBound);
    EXPECT_TRUE(store->boundPopupCaptureMatches(pid, window, editor, std::string("Response annotation 1")));
    EXPECT_FALSE(store->boundPopupCaptureMatches(pid, window, element("newTask"), std::string("Response annotation 1")));
    // A popup bound by its element never matches the identity forms.
    EXPECT_FALSE(store->boundPopupCaptureMatches(pid, Store::windowIdentity(window), "Response annotation 1", ""));
    EXPECT_EQ(store->currentSelection(pid, Store::windowIdentity(window), "Response annotation 1", ""), std::nullopt);
    EXPECT_TRUE(store->currentSelection(pid, window, editor, "Response annotation 1"));
    EXPECT_EQ(store->currentSelection(pid, window, element("newTask"), "Response annotation 1"), std::nullopt);
    EXPECT_TRUE(store->hasBoundPopupCapture());  // a mismatched read keeps it
    EXPECT_EQ(bind(window, element("newTask")).outcome, Binding::popupIdentityMismatch);
    EXPECT_FALSE(store->hasCapture());

    // And a popup bound by identity never matches the element forms.
    seal();
    ASSERT_TRUE(store->bindToResponseAnnotationPopup(pid, true, Store::windowIdentity(window), "Response annotation 1",
                                                     "editor-1")
                    .isBound());
    EXPECT_TRUE(store->boundPopupCaptureMatches(pid, Store::windowIdentity(window), "Response annotation 1", "editor-1"));
    EXPECT_FALSE(store->boundPopupCaptureMatches(pid, window, editor, std::string("Response annotation 1")));
    EXPECT_EQ(store->currentSelection(pid, window, editor, "Response annotation 1"), std::nullopt);
    EXPECT_EQ(bind(window, editor).outcome, Binding::popupIdentityMismatch);

    // A pending capture is read whatever editor and annotation are named.
    seal();
    EXPECT_TRUE(store->currentSelection(pid, window, element("newTask"), "anything"));
    EXPECT_FALSE(store->hasBoundPopupCapture());  // reading does not bind

    EXPECT_EQ(codexResponseAnnotationPopupBindingOutcome("windowMismatch"), Binding::windowMismatch);
    EXPECT_EQ(codexResponseAnnotationPopupBindingOutcome("WindowMismatch"), std::nullopt);
    EXPECT_EQ(codexResponseAnnotationPopupBindingOutcome(""), std::nullopt);
}

TEST(CodexCaptureStoreTest, NeverWrapsADeadlineOrIssuesIdentifierZero) {
    // A time-out so long that the modular sum would fall below now: the capture stays pending.
    Store store(std::numeric_limits<uint64_t>::max(), [] { return uint64_t{5'000'000'000}; });
    store.beginSelectionGesture(pid, 1);
    ASSERT_TRUE(store.record(candidate({6, 12}, "a test", "r", true), 1, 1, 1));
    EXPECT_TRUE(store.sealCompletedSelection(pid));
    EXPECT_TRUE(store.hasStablePendingCapture());
    EXPECT_TRUE(store.currentSelection(pid, "5f"));

    EXPECT_EQ(Store::identifierAfter(1), 2u);
    EXPECT_EQ(Store::identifierAfter(std::numeric_limits<uint64_t>::max()), 1u);

    // A begun gesture has no deadline: the queries leave it, the seal empties the store.
    Store begun(Store::defaultTimeoutNanoseconds, [] { return uint64_t{1}; });
    begun.beginSelectionGesture(pid, 3);
    EXPECT_FALSE(begun.hasStablePendingCapture());
    EXPECT_TRUE(begun.ownsPhysicalGesture(3));
    EXPECT_FALSE(begun.ownsPhysicalGesture(0));
    EXPECT_FALSE(begun.sealCompletedSelection(std::nullopt));
    EXPECT_FALSE(begun.ownsPhysicalGesture(3));
    EXPECT_EQ(begun.settlementFacts(1, pid, 0), CodexResponseSelectionSettlementFacts{});
    EXPECT_EQ(begun.beginSelectionGesture(0, 4), std::nullopt);
}

TEST(CodexCaptureStoreTest, RecordsFromSeveralThreadsWhileTheAdapterReads) {
    std::atomic<uint64_t> now{1'000'000'000};
    Store store(Store::defaultTimeoutNanoseconds, [&now] { return now.load(); });
    const auto identifier = store.beginSelectionGesture(pid, 1);
    ASSERT_TRUE(identifier);
    std::atomic<int> finished{0};
    std::vector<std::thread> recorders;
    for (int thread = 0; thread < 4; ++thread) {
        recorders.emplace_back([&, thread] {
            for (uint64_t sequence = 1; sequence <= 200; ++sequence) {
                store.recordOutcome(candidate({6, 12 + (thread % 2) * 4}, thread % 2 ? "a test for" : "a test"),
                                    *identifier, 1, sequence);
                now += 1000;
            }
            ++finished;
        });
    }
    // The adapter's reads meanwhile see a whole capture or none; the wait is bounded in real time.
    const uint64_t giveUpAt = Clock::systemUptimeNanoseconds() + 10'000'000'000;
    while (finished.load() < 4 && Clock::systemUptimeNanoseconds() < giveUpAt) {
        if (const auto selection = store.currentSelection(pid, "5f")) {
            EXPECT_TRUE(selection->selectedExcerpt == "a test" || selection->selectedExcerpt == "a test for");
            EXPECT_EQ(selection->originatingAssistantMessage, message);
        }
    }
    for (auto& recorder : recorders) recorder.join();
    EXPECT_EQ(finished.load(), 4);
    EXPECT_EQ(store.settlementFacts(*identifier, pid, 200).latestObservationSequence, 200u);
    EXPECT_TRUE(store.hasPendingCapture());
}

}  // namespace
}  // namespace corvaline::testing
