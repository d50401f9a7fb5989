#include "Tests/Apps/OpenAIDesktop/Codex/CodexInteractionTestSupport.h"

#include <future>
#include <optional>
#include <vector>

namespace corvaline::testing {
namespace CORVALINE_FILE_LOCAL {

using Down = CodexPointerDownInteractionResult::Kind;
using Up = CodexPointerUpInteractionResult::Kind;
using Drag = CodexPointerDragInteractionResult;
using Outcome = CodexResponseSelectionCaptureAttemptOutcome;
using Phase = PointerEventPhase;

class CodexInteractionSessionTest : public CodexReplySelectionTest {
protected:
    CodexPointerDownInteractionResult press(uint64_t sequence, uint64_t gesture, int64_t mouseEventNumber,
                                            double x = 300, double y = 210, int64_t clickCount = 1) {
        return session->beginPointerDownInteraction(pointer(Phase::down, sequence, gesture, mouseEventNumber, x, y,
                                                            clickCount),
                                                    OpenAIDesktopSurfaceRoute::codex, true);
    }
    // A drag the stream classifies and the app then receives.
    void drag(uint64_t sequence, uint64_t gesture, int64_t mouseEventNumber) {
        const auto observation = pointer(Phase::dragged, sequence, gesture, mouseEventNumber);
        session->continuePointerDragInteraction(observation, true);
        session->captureHostDeliveredResponseSelectionDrag(observation);
    }
    // Press, one drag over "the time stamp", release and settlement: a sealed selection whose
    // target is proven.
    void sealSelection(uint64_t gesture = 11) {
        ASSERT_EQ(press(1, gesture, 5).kind, Down::responseSelectionStarted);
        select("r1", "r2");
        drag(2, gesture, 5);
        const auto release = session->completePointerUpInteraction(pointer(Phase::up, 3, gesture, 5), true);
        ASSERT_TRUE(release.selectionSettlementRequest);
        bool settled = false;
        session->scheduleResponseSelectionSettlement(*release.selectionSettlementRequest,
                                                     [&](CodexResponseSelectionSettlementCompletion) { settled = true; });
        ASSERT_TRUE(runUntil([&] { return settled; }));
        ASSERT_TRUE(session->hasStableAnnotationActivationTarget());
    }
};

TEST_F(CodexInteractionSessionTest, ASelectionMadeSealedAndActivatedEndsBoundToItsPopup) {
    // Press on the reply and drag across "the time stamp".
    ASSERT_EQ(session->beginPointerDownInteraction(pointer(Phase::down, 1, 11, 5), OpenAIDesktopSurfaceRoute::codex, true)
                  .kind,
              Down::responseSelectionStarted);
    holdPrimaryButton(true);
    select("r1", "r2");
    // The first drag reaches the app before the ordered stream classifies it, and again after.
    const auto first = pointer(Phase::dragged, 2, 11, 5);
    session->captureHostDeliveredResponseSelectionDrag(first);
    EXPECT_EQ(session->provisionalCaptureCount(), 1u);
    EXPECT_EQ(session->continuePointerDragInteraction(first, true), Drag::selectionContinued);
    host->clearRequests();
    session->captureHostDeliveredResponseSelectionDrag(first);
    EXPECT_EQ(session->provisionalCaptureCount(), 0u);
    EXPECT_EQ(host->requestCount("AXSelectedTextMarkerRange"), 0u);  // the provisional snapshot was used
    for (uint64_t sequence : {3u, 4u}) {
        const auto drag = pointer(Phase::dragged, sequence, 11, 5);
        EXPECT_EQ(session->continuePointerDragInteraction(drag, true), Drag::selectionContinued);
        session->captureHostDeliveredResponseSelectionDrag(drag);
    }

    holdPrimaryButton(false);
    const auto release = session->completePointerUpInteraction(pointer(Phase::up, 5, 11, 5), true);
    ASSERT_EQ(release.kind, Up::responseSelectionSettlementRequested);
    ASSERT_TRUE(release.selectionSettlementRequest);
    EXPECT_EQ(release.selectionSettlementRequest->observationSequence, 4u);
    EXPECT_TRUE(release.selectionSettlementRequest->confirmsFinalDeliveredDrag);
    std::optional<CodexResponseSelectionSettlementCompletion> settled;
    session->scheduleResponseSelectionSettlement(*release.selectionSettlementRequest,
                                                 [&](CodexResponseSelectionSettlementCompletion done) { settled = done; });
    ASSERT_TRUE(runUntil([&] { return settled.has_value(); }));
    EXPECT_FALSE(settled->clearedResponseSelection);
    EXPECT_TRUE(session->hasStablePendingResponseSelection());
    EXPECT_TRUE(session->hasStableAnnotationActivationTarget());
    EXPECT_TRUE(session->ownsPhysicalPointerGesture(11));
    EXPECT_FALSE(session->hasInterveningCapturedFocusBoundary(processIdentifier, std::nullopt));

    // The very next input is a press one point left of the button: the cached proof answers.
    const auto press = pointer(Phase::down, 6, 12, 6, 199, 310);
    holdPrimaryButton(true);
    const auto activation = session->beginPointerDownInteraction(press, OpenAIDesktopSurfaceRoute::codex, true);
    ASSERT_EQ(activation.kind, Down::annotationActivationStarted);
    ASSERT_TRUE(activation.activationGesture && activation.activationGesture->selectionIdentity);
    const auto identity = *activation.activationGesture->selectionIdentity;
    EXPECT_EQ(identity.latestObservationSequence, 4u);
    std::optional<CodexResponseAnnotationActivationCompletion> activated;
    session->scheduleResponseAnnotationActivationValidation(processIdentifier, 12, 6, identity,
                                                            [&](CodexResponseAnnotationActivationCompletion done) {
                                                                activated = done;
                                                            });
    holdPrimaryButton(false);
    const auto up = session->completePointerUpInteraction(pointer(Phase::up, 7, 12, 6, 199, 310), true);
    EXPECT_EQ(up.kind, Up::annotationActivationReleased);

    // Passes go on while the popup has not opened; it opens, and the next pass binds it.
    ASSERT_FALSE(runUntil([&] { return activated.has_value(); }, 3));
    showCommentPopup();
    ASSERT_TRUE(runUntil([&] { return activated.has_value(); }));
    EXPECT_TRUE(activated->disposition.is<CodexResponseAnnotationActivationDisposition::PopupBound>());
    EXPECT_FALSE(activated->clearedResponseSelection);
    EXPECT_TRUE(activated->stableFocusBoundarySnapshot);
    EXPECT_TRUE(session->hasBoundResponseAnnotationPopup());
    // Bound: a later focus boundary no longer counts against the selection.
    HostFocusBoundaryCaptureFence::recordBoundary(processIdentifier);
    EXPECT_FALSE(session->hasInterveningCapturedFocusBoundary(processIdentifier, std::nullopt));

    const auto selection =
        store->currentSelection(processIdentifier, element("window"), element("editor"), "response-annotations-attachment:1");
    ASSERT_TRUE(selection);
    EXPECT_EQ(selection->selectedExcerpt, "the time stamp");
    EXPECT_EQ(selection->selectedExcerptUTF16Range, (CodexUTF16Range{.lowerBound = 17, .upperBound = 31}));
    EXPECT_EQ(selection->originatingAssistantMessage, "The key includes the time stamp, so the key changes on every run.");
    EXPECT_EQ(selection->originatingUserTurn, CodexUserTurn::text("Why does the cache miss?"));

    // A press inside the bound editor edits the comment and leaves the capture alone.
    EXPECT_EQ(session->beginPointerDownInteraction(pointer(Phase::down, 8, 13, 7), OpenAIDesktopSurfaceRoute::codex, true)
                  .kind,
              Down::boundAnnotationEditing);
    EXPECT_TRUE(session->hasBoundResponseAnnotationPopup());
}

TEST_F(CodexInteractionSessionTest, ANewPressDuringSettlementCancelsItWithoutCompletion) {
    // Both capture workers are busy, so the drag's capture waits and the settlement waits for it.
    std::promise<void> gate;
    const auto opened = gate.get_future().share();
    for (int worker = 0; worker < 2; ++worker) Session::captureWorkers()->submit([opened] { opened.wait(); });

    ASSERT_EQ(press(1, 11, 5).kind, Down::responseSelectionStarted);
    select("r1", "r2");
    drag(2, 11, 5);
    const auto release = session->completePointerUpInteraction(pointer(Phase::up, 3, 11, 5), true);
    ASSERT_TRUE(release.selectionSettlementRequest);
    ASSERT_TRUE(release.selectionSettlementRequest->deliveredDragCaptureTask);
    bool called = false;
    session->scheduleResponseSelectionSettlement(*release.selectionSettlementRequest,
                                                 [&](CodexResponseSelectionSettlementCompletion) { called = true; });
    executor.runUntilIdle();
    EXPECT_EQ(session->gestureFields().settling, 11u);
    EXPECT_TRUE(session->protectedInteractionTargetProcessIdentifier() == processIdentifier);

    EXPECT_EQ(press(4, 12, 6).kind, Down::responseSelectionStarted);
    gate.set_value();
    EXPECT_FALSE(runUntil([&] { return called; }));
    EXPECT_FALSE(called);
    EXPECT_EQ(session->gestureFields().settling, std::nullopt);
    // The new gesture's selection is the store's; the cancelled capture recorded nothing.
    EXPECT_TRUE(store->ownsPhysicalGesture(12));
    EXPECT_FALSE(store->hasCapture());
}

TEST_F(CodexInteractionSessionTest, AKeyboardSelectionWithoutARootTriesFourTimesAndEndsUnsealed) {
    int rootReads = 0;
    rootAvailable = false;
    session = std::make_shared<Session>(
        [&](int32_t) -> std::optional<AXUIElement> {
            ++rootReads;
            return std::nullopt;
        },
        store);
    const auto gesture = session->beginKeyboardResponseSelection(processIdentifier, std::nullopt);
    ASSERT_TRUE(gesture);
    EXPECT_EQ(gesture->physicalGestureIdentifier, 9223372036854775807u);
    EXPECT_EQ(gesture->focusBoundarySnapshot, HostFocusBoundaryCaptureFence::snapshot(processIdentifier));
    EXPECT_TRUE(session->ownsPhysicalPointerGesture(gesture->physicalGestureIdentifier));
    EXPECT_EQ(session->beginKeyboardResponseSelection(processIdentifier, std::nullopt)->physicalGestureIdentifier,
              9223372036854775808u);

    const auto second = *session->beginKeyboardResponseSelection(processIdentifier, std::nullopt);
    std::optional<CodexResponseSelectionSettlementCompletion> settled;
    const auto start = executor.uptimeNanoseconds();
    session->scheduleResponseSelectionSettlement(second, 1, [&](CodexResponseSelectionSettlementCompletion done) {
        settled = done;
    });
    ASSERT_TRUE(runUntil([&] { return settled.has_value(); }));
    EXPECT_EQ(rootReads, 4);
    // Three waits of 25 ms between the four attempts.
    EXPECT_EQ(elapsedSince(start), std::chrono::milliseconds(75));
    EXPECT_TRUE(settled->clearedResponseSelection);
    EXPECT_FALSE(store->hasCapture());
    EXPECT_FALSE(store->ownsPhysicalGesture(second.physicalGestureIdentifier));
}

TEST_F(CodexInteractionSessionTest, AKeyboardSelectionIsCapturedLiveAfterTheKeyResolves) {
    select("r1", "r2");
    const auto gesture = *session->beginKeyboardResponseSelection(processIdentifier, std::nullopt);
    std::optional<CodexResponseSelectionSettlementCompletion> settled;
    session->scheduleResponseSelectionSettlement(gesture, 9, [&](CodexResponseSelectionSettlementCompletion done) {
        settled = done;
    });
    ASSERT_TRUE(runUntil([&] { return settled.has_value(); }));
    EXPECT_FALSE(settled->clearedResponseSelection);
    // The live capture re-validated the selection: stable at once, sealed, its target proven.
    EXPECT_TRUE(session->hasStablePendingResponseSelection());
    EXPECT_TRUE(session->hasStableAnnotationActivationTarget());
    EXPECT_EQ(session->stablePendingResponseSelectionIdentity(processIdentifier)->latestObservationSequence, 9u);
}

TEST_F(CodexInteractionSessionTest, QuickDragsCaptureTheOneInFlightAndThenTheNewest) {
    ASSERT_EQ(press(1, 11, 5).kind, Down::responseSelectionStarted);
    select("r1", "r2");
    host->clearRequests();
    drag(2, 11, 5);
    executor.runUntilIdle();  // the capture of the first drag is under way
    drag(3, 11, 5);
    drag(4, 11, 5);  // replaces the second, which never runs
    drain();
    // Each capture reads the ranges of the reply's heading and end control once.
    EXPECT_EQ(host->requestCount("AXTextMarkerRangeForUIElement"), 4u);
    EXPECT_EQ(host->requestCount("AXSelectedTextMarkerRange"), 3u);  // one snapshot per delivered drag
    EXPECT_EQ(store->settlementFacts(1, processIdentifier, 4).latestObservationSequence, 4u);

    // The same classified drag reported twice is captured once.
    session->captureHostDeliveredResponseSelectionDrag(pointer(Phase::dragged, 4, 11, 5));
    drain();
    EXPECT_EQ(host->requestCount("AXTextMarkerRangeForUIElement"), 4u);
}

TEST_F(CodexInteractionSessionTest, KeepsAtMost32ProvisionalCapturesAndDropsThoseOfClosedGestures) {
    select("r1", "r2");
    for (int64_t number = 1; number <= 33; ++number) {
        session->captureHostDeliveredResponseSelectionDrag(
            pointer(Phase::dragged, static_cast<uint64_t>(100 + number), 21, number));
    }
    EXPECT_EQ(session->provisionalCaptureCount(), 32u);
    // The lowest sequence (mouse event 1) went; the second is still there to be taken.
    ASSERT_EQ(press(200, 21, 1).kind, Down::responseSelectionStarted);
    for (const int64_t number : {int64_t{1}, int64_t{2}}) {
        const auto observation = pointer(Phase::dragged, static_cast<uint64_t>(100 + number), 21, number);
        ASSERT_EQ(session->continuePointerDragInteraction(observation, true), Drag::selectionContinued);
        host->clearRequests();
        session->captureHostDeliveredResponseSelectionDrag(observation);
        EXPECT_EQ(host->requestCount("AXSelectedTextMarkerRange"), number == 1 ? 1u : 0u) << number;
    }
    EXPECT_EQ(session->provisionalCaptureCount(), 31u);

    // A release closes the gesture; its later delivered drags are dropped with its provisional ones.
    session->completePointerUpInteraction(pointer(Phase::up, 300, 21, 1), true);
    EXPECT_EQ(session->provisionalCaptureCount(), 0u);
    host->clearRequests();
    session->captureHostDeliveredResponseSelectionDrag(pointer(Phase::dragged, 301, 21, 40));
    EXPECT_EQ(session->provisionalCaptureCount(), 0u);
    EXPECT_EQ(host->requestCount("AXSelectedTextMarkerRange"), 0u);
}

TEST_F(CodexInteractionSessionTest, RemembersThe64LatestClosedGestures) {
    for (uint64_t gesture = 1; gesture <= 64; ++gesture) {
        session->completePointerUpInteraction(pointer(Phase::up, gesture, gesture, std::nullopt), true);
    }
    session->completePointerUpInteraction(pointer(Phase::up, 64, 64, std::nullopt), true);  // already closed
    EXPECT_TRUE(session->isClosed(1));
    session->completePointerUpInteraction(pointer(Phase::up, 65, 65, std::nullopt), true);
    EXPECT_FALSE(session->isClosed(1));
    EXPECT_TRUE(session->isClosed(2));
    EXPECT_TRUE(session->isClosed(65));
    // A new press with a closed identifier reopens it.
    press(66, 2, 1);
    EXPECT_FALSE(session->isClosed(2));
}

TEST(CodexInteractionIdentifiersTest, GenerationsAndKeyboardGesturesWrapPastZero) {
    using Session = CodexNativeMacInteractionSurfaceSession;
    EXPECT_EQ(Session::advancedGeneration(5), 6u);
    EXPECT_EQ(Session::advancedGeneration(0), 1u);
    EXPECT_EQ(Session::advancedGeneration(UINT64_MAX), 1u);
    EXPECT_EQ(Session::keyboardGestureIdentifierAfter(9223372036854775807u), 9223372036854775808u);
    EXPECT_EQ(Session::keyboardGestureIdentifierAfter(UINT64_MAX), 9223372036854775807u);
    EXPECT_EQ(codexResponseAnnotationActivationAbandonReason("superseded"),
              CodexResponseAnnotationActivationAbandonReason::superseded);
    EXPECT_EQ(codexResponseAnnotationActivationAbandonReason("incompatible"),
              CodexResponseAnnotationActivationAbandonReason::incompatible);
    EXPECT_EQ(codexResponseAnnotationActivationAbandonReason("cancelled"),
              CodexResponseAnnotationActivationAbandonReason::cancelled);
    EXPECT_EQ(codexResponseAnnotationActivationAbandonReason("Cancelled"), std::nullopt);
}

TEST_F(CodexInteractionSessionTest, ClassifiesPressesThatStartNoSelection) {
    struct Case {
        const char* what;
        std::optional<int32_t> process;
        std::optional<PointerEventButton> button;
        bool modifier;
        OpenAIDesktopSurfaceRoute route;
        Down kind;
    };
    const auto codex = OpenAIDesktopSurfaceRoute::codex;
    for (const auto& c : std::vector<Case>{
             {"modifier", processIdentifier, PointerEventButton::primary, true, codex, Down::invalid},
             {"secondary", processIdentifier, PointerEventButton::secondary, false, codex, Down::invalid},
             {"no process", std::nullopt, PointerEventButton::primary, false, codex, Down::invalid},
             {"chat route", processIdentifier, PointerEventButton::primary, false, OpenAIDesktopSurfaceRoute::chatGPT,
              Down::invalid},
             {"unsupported route", processIdentifier, PointerEventButton::primary, false,
              OpenAIDesktopSurfaceRoute::unsupported, Down::responseSelectionStarted},
         }) {
        SCOPED_TRACE(c.what);
        session->resetResponseSelectionInteraction();
        const PointerEventObservation observation(Phase::down, c.process, c.button, c.modifier, 1, 1, 31, 1, std::nullopt,
                                                  std::nullopt, std::nullopt);
        EXPECT_EQ(session->beginPointerDownInteraction(observation, c.route, true).kind, c.kind);
        if (c.kind == Down::invalid) {
            EXPECT_EQ(session->gestureFields(), Session::GestureFields{});
        }
    }
    // A release of a press that started nothing is ignored and clears nothing.
    session->resetResponseSelectionInteraction();
    const auto up = session->completePointerUpInteraction(pointer(Phase::up, 2, 32, 1), true);
    EXPECT_EQ(up.kind, Up::ignored);
    EXPECT_FALSE(up.clearedResponseSelection);
}

TEST_F(CodexInteractionSessionTest, AReleaseAfterADragWithoutDeliveredEvidenceClearsTheCapture) {
    ASSERT_EQ(press(1, 11, 5).kind, Down::responseSelectionStarted);
    EXPECT_EQ(session->continuePointerDragInteraction(pointer(Phase::dragged, 2, 11, 5), true), Drag::selectionContinued);
    EXPECT_TRUE(store->ownsPhysicalGesture(11));
    const auto up = session->completePointerUpInteraction(pointer(Phase::up, 3, 11, 5), true);
    EXPECT_EQ(up.kind, Up::ignored);
    EXPECT_TRUE(up.clearedResponseSelection);
    EXPECT_FALSE(store->ownsPhysicalGesture(11));
}

TEST_F(CodexInteractionSessionTest, PressesOnASealedSelection) {
    sealSelection();
    EXPECT_FALSE(session->hasInterveningCapturedFocusBoundary(processIdentifier, std::nullopt));
    HostFocusBoundaryCaptureFence::recordBoundary(processIdentifier);
    EXPECT_TRUE(session->hasInterveningCapturedFocusBoundary(processIdentifier, std::nullopt));
    EXPECT_FALSE(session->hasInterveningCapturedFocusBoundary(processIdentifier + 1, std::nullopt));
    // A press on the button that turns into a drag starts a new selection.
    const auto activation = press(10, 41, 9, 220, 310);
    ASSERT_EQ(activation.kind, Down::annotationActivationStarted);
    EXPECT_EQ(session->gestureFields().pendingActivation, 41u);
    const auto before = activation.activationGesture->selectionIdentity->selectionIdentifier;
    EXPECT_EQ(session->continuePointerDragInteraction(pointer(Phase::dragged, 11, 41, 9), true),
              Drag::annotationActivationBecameSelection);
    EXPECT_EQ(session->gestureFields().activeSelection, before + 1);
    EXPECT_FALSE(session->hasStablePendingResponseSelection());
    EXPECT_FALSE(session->hasStableAnnotationActivationTarget());

    // A double press on the button of a sealed selection starts a new selection too.
    sealSelection(51);
    EXPECT_EQ(press(20, 52, 19, 220, 310, 2).kind, Down::responseSelectionStarted);
    EXPECT_FALSE(session->hasStablePendingResponseSelection());
}

TEST_F(CodexInteractionSessionTest, TheCachedTargetServesOnlyTheNextResolvedPressNearIt) {
    sealSelection();
    const auto evaluate = [&](double x, double y, std::optional<HostPhysicalInputCaptureFence::Snapshot> physical) {
        return session->responseAnnotationActivationTargetEvaluation(processIdentifier, PointerEventScreenLocation{x, y},
                                                                     physical);
    };
    const auto next = [&] {
        auto snapshot = HostPhysicalInputCaptureFence::State::recordCapture(processIdentifier);
        HostPhysicalInputCaptureFence::State::recordDispositionResolved(processIdentifier);
        return snapshot;
    };
    // Without a location only the cached target's presence is reported.
    EXPECT_EQ(session->responseAnnotationActivationTargetEvaluation(processIdentifier, std::nullopt, std::nullopt),
              CodexResponseAnnotationActivationTargetEvaluation{.cachedTargetWasAvailable = true});
    const auto adjacent = next();
    EXPECT_TRUE(evaluate(199, 327.5, adjacent).cachedTargetMatched);  // one point outside, below-left
    // 1.5 points outside falls back to the live check, which finds nothing there.
    auto outside = evaluate(198.5, 310, adjacent);
    EXPECT_TRUE(outside.cachedTargetPhysicalInputWasAdjacent);
    EXPECT_FALSE(outside.cachedTargetMatched);
    EXPECT_FALSE(outside.liveTargetMatched);
    // Inside the button the live check proves it.
    EXPECT_TRUE(evaluate(220, 310, adjacent).targetWasProven());
    // Another input in between: two captured generations later the cache is not used.
    next();
    const auto later = next();
    const auto notAdjacent = evaluate(199, 310, later);
    EXPECT_FALSE(notAdjacent.cachedTargetPhysicalInputWasAdjacent);
    EXPECT_FALSE(notAdjacent.targetWasProven());
}

TEST_F(CodexInteractionSessionTest, AValidationWithoutAPopupTimesOutAfterEightReleasedPasses) {
    sealSelection();
    const auto identity = *session->stablePendingResponseSelectionIdentity(processIdentifier);
    std::optional<CodexResponseAnnotationActivationCompletion> done;
    const auto start = executor.uptimeNanoseconds();
    session->scheduleResponseAnnotationActivationValidation(processIdentifier, 0, 0, identity,
                                                            [&](auto completion) { done = completion; });
    ASSERT_TRUE(runUntil([&] { return done.has_value(); }));
    EXPECT_TRUE(done->disposition.is<CodexResponseAnnotationActivationDisposition::TimedOut>());
    EXPECT_TRUE(done->clearedResponseSelection);
    EXPECT_EQ(elapsedSince(start), std::chrono::milliseconds(700));
    EXPECT_FALSE(store->hasCapture());
}

TEST_F(CodexInteractionSessionTest, AValidationWaitsWhileTheButtonIsHeld) {
    sealSelection();
    const auto identity = *session->stablePendingResponseSelectionIdentity(processIdentifier);
    holdPrimaryButton(true);
    ASSERT_EQ(press(10, 42, 9, 220, 310).kind, Down::annotationActivationStarted);
    std::optional<CodexResponseAnnotationActivationCompletion> done;
    session->scheduleResponseAnnotationActivationValidation(processIdentifier, 42, 10, identity,
                                                            [&](auto completion) { done = completion; });
    EXPECT_FALSE(runUntil([&] { return done.has_value(); }, 300));  // three seconds of polling
    EXPECT_TRUE(session->annotationActivationGestureIsCurrent(
        CodexResponseAnnotationActivationGesture{.processIdentifier = processIdentifier,
                                                 .physicalGestureIdentifier = 42,
                                                 .selectionIdentity = identity},
        true));

    // A second validation replaces the first, which then delivers nothing.
    std::optional<CodexResponseAnnotationActivationCompletion> second;
    session->scheduleResponseAnnotationActivationValidation(processIdentifier, 42, 10, identity,
                                                            [&](auto completion) { second = completion; });
    // A new selection supersedes the capture the validation was for; it is not cleared by it.
    ASSERT_TRUE(session->beginKeyboardResponseSelection(processIdentifier, std::nullopt));
    ASSERT_TRUE(runUntil([&] { return second.has_value(); }));
    EXPECT_FALSE(done);
    EXPECT_EQ(second->disposition,
              CodexResponseAnnotationActivationDisposition::abandoned(CodexResponseAnnotationActivationAbandonReason::superseded));
    EXPECT_FALSE(second->clearedResponseSelection);
    EXPECT_TRUE(store->ownsPhysicalGesture(9223372036854775807u));
}

TEST_F(CodexInteractionSessionTest, AValidationWhoseRootNoLongerReadsAsTheAppClearsTheCapture) {
    sealSelection();
    const auto identity = *session->stablePendingResponseSelectionIdentity(processIdentifier);
    rootAvailable = false;
    std::optional<CodexResponseAnnotationActivationCompletion> done;
    session->scheduleResponseAnnotationActivationValidation(processIdentifier, 0, 0, identity,
                                                            [&](auto completion) { done = completion; });
    ASSERT_TRUE(runUntil([&] { return done.has_value(); }));
    EXPECT_EQ(done->disposition, CodexResponseAnnotationActivationDisposition::abandoned(
                                     CodexResponseAnnotationActivationAbandonReason::incompatible));
    EXPECT_TRUE(done->clearedResponseSelection);
    EXPECT_FALSE(store->hasCapture());
}

TEST_F(CodexInteractionSessionTest, APressAwayFromTheButtonWhileThePopupIsFocusedIsAlreadyPublished) {
    sealSelection();
    showCommentPopup();
    const auto result = press(10, 43, 9, 600, 600);
    ASSERT_EQ(result.kind, Down::annotationTargetAlreadyPublished);
    ASSERT_TRUE(result.activationGesture);
    EXPECT_EQ(result.activationGesture->selectionIdentity, std::nullopt);
    EXPECT_EQ(session->gestureFields().pendingActivation, 43u);
    EXPECT_TRUE(session->hasStablePendingResponseSelection());
    EXPECT_EQ(session->focusedWritingSurface(processIdentifier),
              (CodexFocusedWritingSurfaceState{.rootProcessMatched = true,
                                               .route = OpenAIDesktopSurfaceRoute::codex,
                                               .writingTarget = OpenAIDesktopWritingTarget::responseAnnotationComment}));
}

TEST_F(CodexInteractionSessionTest, DroppingTheSessionLeavesItsTasksNothingToDo) {
    sealSelection();
    const auto identity = *session->stablePendingResponseSelectionIdentity(processIdentifier);
    bool called = false;
    session->scheduleResponseAnnotationActivationValidation(processIdentifier, 0, 0, identity,
                                                            [&](auto) { called = true; });
    session.reset();
    EXPECT_FALSE(runUntil([&] { return called; }));
    EXPECT_TRUE(store->hasStablePendingCapture());
}

}  // namespace
}  // namespace corvaline::testing
