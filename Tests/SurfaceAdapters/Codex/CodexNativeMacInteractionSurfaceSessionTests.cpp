#include "Tests/SurfaceAdapters/Codex/CodexInteractionTestSupport.h"

#include <optional>
#include <vector>

namespace corvaline::testing {
namespace {

using Down = CodexPointerDownInteractionResult::Kind;
using Up = CodexPointerUpInteractionResult::Kind;
using Drag = CodexPointerDragInteractionResult;
using Outcome = CodexResponseSelectionCaptureAttemptOutcome;
using Phase = PointerEventPhase;

class CodexInteractionSessionTest : public CodexReplySelectionTest {};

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

}  // namespace
}  // namespace corvaline::testing
