#include "Apps/OpenAIDesktop/Codex/Extraction/CodexNativeMacSurfaceAdapter.h"

#include "Platform/Core/Concurrency/MainThread.h"
#include "Platform/Core/Concurrency/Task.h"
#include "Platform/Core/Concurrency/ThreadSafety.h"
#include "Tests/Main/SpinWait.h"
#include "Tests/Apps/OpenAIDesktop/Codex/CodexSurfaceTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace corvaline::testing {
namespace CORVALINE_FILE_LOCAL {

using ::testing::MatchesRegex;
using Contracts = CodexNativeMacSurfaceAdapter::Contracts;
using Evidence = CodexTranscriptEvidence;
using Comment = CodexWritingTarget::ResponseAnnotationComment;

class CodexSurfaceAdapterTest : public CodexSurfaceTest {};

TEST_F(CodexSurfaceAdapterTest, ReadsTheTaskComposerWithItsThread) {
    loadTaskComposer();
    const auto contracts = adapter.surfaceContracts(root(), 7);
    ASSERT_TRUE(contracts);
    const auto& product = contracts->product;
    EXPECT_THAT(product.surfaceID, MatchesRegex("codex:task-composer:[0-9a-f]{1,16}"));
    EXPECT_EQ(product.revisionId, 7u);
    EXPECT_EQ(product.compose.draft, "Add a test");
    EXPECT_EQ(product.compose.writingTarget, CodexWritingTarget::taskComposer());
    const auto exchanges = product.transcriptEvidence.provenValue();
    ASSERT_TRUE(product.transcriptEvidence.is<Evidence::Proven>());
    ASSERT_EQ(exchanges->size(), 2u);
    EXPECT_EQ((*exchanges)[0].userTurn.text(), "Fix the build");
    EXPECT_EQ((*exchanges)[1].agentMessage, "Linked against the missing library.");

    const auto& surface = contracts->suggestionSurface;
    EXPECT_EQ(surface.surfaceID, product.surfaceID);
    EXPECT_EQ(surface.draft, "Add a test");
    EXPECT_TRUE(surface.canInject);
    EXPECT_EQ(surface.proofKind, SuggestionSurfaceProofKind::live);
    const auto placement = surface.placement();
    ASSERT_TRUE(placement);
    // Ten characters of 8 points after the 10-point inset.
    EXPECT_EQ(placement->caretRect, (SuggestionRect{410, 652, 0, 20}));
    EXPECT_EQ(placement->remainingInlineWidth, 470);
    EXPECT_EQ(adapter.suggestionSurfaceState(root(), 7), surface);
    EXPECT_EQ(adapter.surfaceProductContract(root(), 7), product);

    // The caret after the first word: facts, but nothing to offer.
    setText("composer", "Add a test", ax::Range{3, 0});
    const auto facts = CodexNativeMacSurfaceAdapter::facts(root(), 8, reader, true, std::nullopt);
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->selectedRange, (CodexTextRange{3, 0}));
    EXPECT_EQ(facts->draft, "Add a test");
    EXPECT_EQ(adapter.surfaceContracts(root(), 8), std::nullopt);
    EXPECT_EQ(adapter.suggestionSurfaceState(root(), 8), std::nullopt);
    EXPECT_EQ(adapter.injectionTarget(root(), 8), std::nullopt);

    // Typing and resizing keep the surface; without a placement it stays retryable.
    host->modifyElement(processIdentifier, "composer", [](ax::SimulatedElement& composer) {
        auto state = ax::SimulatedTextField::of(composer)->state();
        state.frame = ax::Rect{{320, 640}, {100, 44}};
        state.kind = ax::SimulatedTextFieldKind::fixed;  // the draft runs past the narrow frame
        state.text = "Add a test for it";
        state.selection = std::nullopt;
        composer.behaviour = std::make_shared<ax::SimulatedTextField>(state);
    });
    const auto narrow = adapter.suggestionSurfaceState(root(), 9);
    ASSERT_TRUE(narrow);
    EXPECT_EQ(narrow->surfaceID, product.surfaceID);
    EXPECT_TRUE(narrow->placementReadiness.is<SuggestionPlacementReadiness::RetryableUnavailable>());
    const auto target = adapter.injectionTarget(root(), 9);
    ASSERT_TRUE(target);
    EXPECT_EQ(target->element, element("composer"));
}

TEST_F(CodexSurfaceAdapterTest, TheStateReadNeitherSearchesNorReadsTheThread) {
    loadTaskComposer();
    host->clearRequests();
    ASSERT_TRUE(adapter.suggestionSurfaceState(root(), 1));
    const auto threadReads = [&] {
        return requests("transcript", "AXChildren") + requests("reply2Text", "AXValue") +
               requests("user1", "AXDOMClassList");
    };
    EXPECT_EQ(threadReads(), 0u);
    // The router walks up once; the scope search walks up from the composer again.
    const auto routerWalks = requests("composerArea", "AXParent");
    host->clearRequests();
    ASSERT_TRUE(adapter.surfaceContracts(root(), 2));
    EXPECT_GT(threadReads(), 0u);
    EXPECT_EQ(requests("composerArea", "AXParent"), routerWalks + 1);
}

TEST_F(CodexSurfaceAdapterTest, TheNewTaskPageIsProvenEmptyWithoutReadingAThread) {
    loadNewTask();
    const auto contracts = adapter.surfaceContracts(root(), 1);
    ASSERT_TRUE(contracts);
    EXPECT_TRUE(contracts->product.transcriptEvidence.is<Evidence::ProvenEmpty>());
    EXPECT_EQ(contracts->product.compose.draft, "Add a test");
    const auto snapshot = adapter.surfaceValidationSnapshot(root(), 1, reader, std::nullopt);
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->domClasses, std::vector<std::string>{"ProseMirror"});
    EXPECT_EQ(snapshot->windowTitle, "Codex");
    EXPECT_TRUE(snapshot->transcriptEvidence.is<Evidence::ProvenEmpty>());
    // The state read carries no evidence at all.
    const auto facts = CodexNativeMacSurfaceAdapter::facts(root(), 1, reader, false, std::nullopt);
    ASSERT_TRUE(facts);
    EXPECT_TRUE(facts->transcriptEvidence.is<Evidence::NotRead>());
}

TEST_F(CodexSurfaceAdapterTest, ACommentEditorReadsTheBoundCaptureAsItsContext) {
    loadCommentEditor();
    EXPECT_EQ(adapter.surfaceContracts(root(), 1), std::nullopt);  // nothing captured
    capture(true);
    host->clearRequests();
    const auto contracts = adapter.surfaceContracts(root(), 2);
    ASSERT_TRUE(contracts);
    const auto& product = contracts->product;
    EXPECT_THAT(product.surfaceID, MatchesRegex("codex:response-annotation-comment:[0-9a-f]{1,16}"));
    EXPECT_EQ(product.compose.draft, "Use the hash");
    const auto* comment = product.compose.writingTarget.as<Comment>();
    ASSERT_TRUE(comment);
    EXPECT_EQ(comment->context.annotationIdentity, annotationIdentity());
    EXPECT_EQ(comment->context.selectedExcerpt, "time stamp");
    EXPECT_EQ(comment->context.selectedExcerptUTF16Range, (CodexUTF16Range{21, 31}));
    EXPECT_EQ(comment->context.originatingUserTurn, CodexUserTurn::text("Why does the cache miss?"));
    EXPECT_EQ(comment->context.originatingAssistantMessage, codexReply);
    EXPECT_EQ(comment->context.sourceSelectionIdentity, "codex-selection-1");
    EXPECT_TRUE(product.transcriptEvidence.is<Evidence::NotRead>());
    EXPECT_EQ(requests("transcript", "AXChildren") + requests("userMessage", "AXValue"), 0u);

    const auto state = adapter.suggestionSurfaceState(root(), 3);
    ASSERT_TRUE(state);
    EXPECT_EQ(state->surfaceID, product.surfaceID);

    // Another store knows nothing of the capture.
    const auto other = adapter.withResponseSelectionStore(std::make_shared<CodexResponseSelectionCaptureStore>());
    EXPECT_EQ(other.surfaceContracts(root(), 4), std::nullopt);
}

TEST_F(CodexSurfaceAdapterTest, AnExpiredCaptureLeavesTheCommentEditorUnread) {
    loadCommentEditor();
    capture(false);
    ASSERT_TRUE(adapter.suggestionSurfaceState(root(), 1));  // pending, and kept alive by the read
    executor.advance(std::chrono::seconds(61));
    EXPECT_EQ(adapter.surfaceContracts(root(), 2), std::nullopt);
    EXPECT_EQ(adapter.suggestionSurfaceState(root(), 2), std::nullopt);
    // Not a task-composer read either, whatever the generic reads are told.
    EXPECT_EQ(adapter.surfaceContracts(root(), 2, reader, std::nullopt), std::nullopt);
    EXPECT_EQ(adapter.suggestionSurfaceState(root(), 2, reader), std::nullopt);
}

TEST_F(CodexSurfaceAdapterTest, AContextIsTakenOnlyWhenItProvesItsExcerpt) {
    loadCommentEditor();
    const std::string emojiReply = "Try \xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD now";  // a thumb with a skin tone
    struct Case {
        const char* name;
        std::function<void(CodexResponseAnnotationCommentContext&)> edit;
        bool taken;
    };
    const std::vector<Case> cases{
        {"as captured", [](auto&) {}, true},
        {"excerpt differs by one character", [](auto& c) { c.selectedExcerpt = "time stamq"; }, false},
        {"range ends past the reply", [](auto& c) { c.selectedExcerptUTF16Range = {21, 40}; }, false},
        {"empty range", [](auto& c) { c.selectedExcerptUTF16Range = {21, 21}; }, false},
        {"untrimmed excerpt compared as it is", [](auto& c) { c.selectedExcerpt = " time stamp"; }, false},
        {"another annotation", [](auto& c) { c.annotationIdentity += "0"; }, false},
        {"blank source selection", [](auto& c) { c.sourceSelectionIdentity = " \n"; }, false},
        {"a turn of no annotations", [](auto& c) { c.originatingUserTurn = CodexUserTurn::responseAnnotations({}); },
         false},
        {"a turn of two annotations",
         [](auto& c) { c.originatingUserTurn = CodexUserTurn::responseAnnotations({.count = 2}); }, true},
        {"a turn of spaces and newlines", [](auto& c) { c.originatingUserTurn = CodexUserTurn::text("  \n "); }, false},
        {"a whole character outside the first plane",
         [&](auto& c) {
             c.originatingAssistantMessage = emojiReply;
             c.selectedExcerpt = "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD";
             c.selectedExcerptUTF16Range = {4, 8};
         },
         true},
        {"a range inside the character",
         [&](auto& c) {
             c.originatingAssistantMessage = emojiReply;
             c.selectedExcerpt = "\xF0\x9F\x91\x8D";
             c.selectedExcerptUTF16Range = {4, 6};
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto context = commentContext();
        c.edit(context);
        const auto contracts = adapter.surfaceContracts(root(), 1, reader, context);
        ASSERT_EQ(contracts.has_value(), c.taken);
        if (!c.taken) continue;
        EXPECT_EQ(contracts->product.compose.writingTarget, CodexWritingTarget::responseAnnotationComment(context));
    }

    // A task composer offered a context is refused.
    loadTaskComposer();
    EXPECT_EQ(adapter.surfaceContracts(root(), 1, reader, commentContext()), std::nullopt);
    EXPECT_TRUE(adapter.surfaceContracts(root(), 1, reader, std::nullopt));
}

TEST_F(CodexSurfaceAdapterTest, ACommentOnAnotherSelectionIsAnotherSurface) {
    loadCommentEditor();
    const auto first = adapter.surfaceContracts(root(), 1, reader, commentContext());
    auto otherSelection = commentContext();
    otherSelection.selectedExcerpt = "key";
    otherSelection.selectedExcerptUTF16Range = {4, 7};
    otherSelection.sourceSelectionIdentity = "codex-selection-2";
    const auto second = adapter.surfaceContracts(root(), 1, reader, otherSelection);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first->product.surfaceID, second->product.surfaceID);

    // The focus class, the class order, the draft and the frame leave a composer's identifier.
    const auto id = [](std::vector<std::string> classes) {
        return CodexSurfaceIdentity::surfaceID("AXTextArea", "", "", "", "Ask Codex", "", "", "Codex", classes,
                                               CodexWritingTarget::taskComposer());
    };
    EXPECT_EQ(id({"ProseMirror", "ProseMirror-focused", "composer"}), id({"composer", "ProseMirror"}));
    EXPECT_NE(id({"ProseMirror"}), id({"ProseMirror", "composer"}));
    EXPECT_THAT(id({"ProseMirror"}), MatchesRegex("codex:task-composer:[0-9a-f]{1,16}"));
}

// MARK: Off the main thread

class CodexOffMainReadTest : public CodexSurfaceTest {
protected:
    using Read = std::optional<Contracts>;

    Task<Read> start(std::shared_ptr<const HookedLiveAXReader> through) {
        return Task<Read>::start([this, through]() -> Async<Read> {
            auto read = co_await adapter.surfaceContractsOffMain(root(), 1, through);
            resumedOnMainThread = isMainThread();
            co_return read;
        });
    }
    // Runs the main executor until the task has its result.
    bool finish(const Task<Read>& task) {
        return spinUntil(
            [&] {
                executor.runUntilIdle();
                return task.isFinished();
            },
            "the off-main read delivered");
    }

    std::atomic<bool> resumedOnMainThread{false};
};

TEST_F(CodexOffMainReadTest, ReadsOnTheExecutorAndDeliversOnTheMainThread) {
    loadTaskComposer();
    const auto mainThread = std::this_thread::get_id();
    auto through = std::make_shared<HookedLiveAXReader>();
    Mutex lock;
    std::vector<std::thread::id> threads;
    through->beforeRead = [&](std::string_view, const AXUIElement&) {
        MutexLock guard(lock);
        threads.push_back(std::this_thread::get_id());
    };
    const auto task = start(through);
    ASSERT_TRUE(finish(task));
    EXPECT_EQ(task.result(), adapter.surfaceContracts(root(), 1));
    EXPECT_TRUE(resumedOnMainThread);
    ASSERT_FALSE(threads.empty());
    for (const auto thread : threads) EXPECT_NE(thread, mainThread);

    // The live reader's road gives the same.
    const auto live = Task<Read>::start([this]() -> Async<Read> { co_return co_await adapter.surfaceContractsOffMain(root(), 1); });
    ASSERT_TRUE(finish(live));
    EXPECT_EQ(live.result(), task.result());
}

TEST_F(CodexOffMainReadTest, ACommentEditorTakesItsCaptureOnTheExecutor) {
    loadCommentEditor();
    capture(true);
    const auto task = start(std::make_shared<HookedLiveAXReader>());
    ASSERT_TRUE(finish(task));
    ASSERT_TRUE(task.result());
    EXPECT_TRUE(task.result()->product.compose.writingTarget.is<Comment>());
    EXPECT_EQ(task.result(), adapter.surfaceContracts(root(), 1));
}

TEST_F(CodexOffMainReadTest, TwoReadsStartedTogetherRunOneAfterTheOther) {
    loadTaskComposer();
    Mutex lock;
    std::vector<char> log;
    std::atomic<bool> secondStarted{false};
    const auto readerFor = [&](char name) {
        auto through = std::make_shared<HookedLiveAXReader>();
        through->beforeRead = [&, name](std::string_view, const AXUIElement&) {
            bool first = false;
            {
                MutexLock guard(lock);
                first = log.empty();
                if (name == 'b') secondStarted = true;
                log.push_back(name);
            }
            // The first read lingers on its first request: a second read running beside it would
            // start meanwhile.
            if (first) {
                for (int spin = 0; spin < 20000 && !secondStarted; ++spin) std::this_thread::yield();
            }
        };
        return through;
    };
    const auto a = start(readerFor('a'));
    const auto b = start(readerFor('b'));
    ASSERT_TRUE(finish(a));
    ASSERT_TRUE(finish(b));
    ASSERT_TRUE(a.result() && b.result());
    MutexLock guard(lock);
    const auto firstB = std::find(log.begin(), log.end(), 'b');
    ASSERT_NE(firstB, log.end());
    EXPECT_EQ(std::find(firstB, log.end(), 'a'), log.end()) << "the reads overlapped";
    EXPECT_EQ(log.front(), 'a');
}

TEST_F(CodexOffMainReadTest, ACancelledReadDeliversNothingAndStopsReading) {
    loadTaskComposer();
    // Cancelled before it starts: not a single request.
    auto idle = std::make_shared<HookedLiveAXReader>();
    std::atomic<int> idleReads{0};
    idle->beforeRead = [&](std::string_view, const AXUIElement&) { ++idleReads; };
    const auto early = start(idle);
    early.cancel();
    ASSERT_TRUE(finish(early));
    EXPECT_EQ(early.result(), std::nullopt);
    EXPECT_EQ(idleReads, 0);

    // Cancelled while the thread is read: the reading stops at once.
    const auto firstEntry = element("userHeading1");
    auto through = std::make_shared<HookedLiveAXReader>();
    std::optional<Task<Read>> task;
    std::atomic<bool> cancelled{false};
    std::atomic<int> readsAfterCancel{0};
    std::atomic<int> readsAfterEntry{0};
    Mutex taskLock;
    through->beforeRead = [&](std::string_view, const AXUIElement& element) {
        if (cancelled) {
            ++readsAfterCancel;
            return;
        }
        if (element == firstEntry) {
            cancelled = true;
            MutexLock guard(taskLock);
            task->cancel();
        }
    };
    {
        MutexLock guard(taskLock);
        task = start(through);
    }
    ASSERT_TRUE(finish(*task));
    EXPECT_EQ(task->result(), std::nullopt);
    EXPECT_TRUE(cancelled);
    EXPECT_LE(readsAfterCancel, 2);

    // Uncancelled, the same read goes on well past that entry.
    auto counting = std::make_shared<HookedLiveAXReader>();
    bool reached = false;
    counting->beforeRead = [&](std::string_view, const AXUIElement& element) {
        if (reached) ++readsAfterEntry;
        if (element == firstEntry) reached = true;
    };
    const auto whole = start(counting);
    ASSERT_TRUE(finish(whole));
    EXPECT_TRUE(whole.result());
    EXPECT_GT(readsAfterEntry, 10);
}

}  // namespace
}  // namespace corvaline::testing
