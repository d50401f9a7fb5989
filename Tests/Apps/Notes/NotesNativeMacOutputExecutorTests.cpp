#include "Tests/Apps/Notes/NotesTestSupport.h"

#include "Apps/Notes/Output/NotesNativeMacOutputExecutor.h"
#include "Platform/Core/Concurrency/Task.h"
#include "SurfaceAdapters/Injection/NativeKeyboardTextInjector.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

// An injector whose keyboard events cannot be made.
class FailingTextInjector final : public NativeTextInjecting {
public:
    using NativeTextInjecting::inject;
    NativeTextInjectionResult inject(std::string_view, const SuggestionKeyboardEventPostDestination&,
                                     const ShouldContinue&) const override {
        return NativeTextInjectionResult::failed("keyboardEventCreationFailed");
    }
};

class NotesNativeMacOutputExecutorTest : public testing::NotesSurfaceTest {
public:
    void SetUp() override {
        launch("focused-note.json");
        output = makeExecutor(std::make_shared<NativeKeyboardTextInjector>());
    }

    std::shared_ptr<NotesNativeMacOutputExecutor> makeExecutor(std::shared_ptr<const NativeTextInjecting> injector) {
        return NotesNativeMacOutputExecutor::make(adapter, std::move(injector),
                                                  [this] { return std::optional<AXUIElement>(root()); });
    }

    static SuggestionDisplayPlan planFor(const SuggestionSurfaceState& surface, const std::string& suggestion) {
        const auto token = *SuggestionAcceptanceToken::make(3, surface.surfaceID, surface.revisionId, 1, suggestion);
        return *SuggestionDisplayPlan::make(
            3, surface.surfaceID, surface.revisionId, surface.draft, suggestion, {suggestion}, 20,
            SuggestionAcceptanceCaptureContract{.token = token,
                                                .dispatchReadiness = SuggestionAcceptanceDispatchReadiness::ready});
    }

    std::shared_ptr<SuggestionRenderCommit> recordingCommit() {
        return std::make_shared<SuggestionRenderCommit>(
            [](const SuggestionSurfaceState& proof, const auto& physicalShow, const auto&) {
                return physicalShow() ? SuggestionRenderResult::rendered(proof) : SuggestionRenderResult::rejected();
            },
            [](const SuggestionRenderRejectionReason& reason, const auto& physicalClear) {
                physicalClear();
                return SuggestionRenderResult::rejected(reason);
            },
            [](const SuggestionSurfaceState& proof, const auto& physicalClear) {
                physicalClear();
                return SuggestionRenderResult::placementChanged(proof);
            });
    }

    template <class T>
    T run(std::function<Async<T>()> body) {
        auto task = Task<T>::start(std::move(body));
        executor.runUntilIdle();
        return task.result();
    }

    SuggestionRenderResult render(const SuggestionDisplayPlan& plan, const SuggestionSurfaceState& proof) {
        auto commit = recordingCommit();
        return run<SuggestionRenderResult>([&]() -> Async<SuggestionRenderResult> {
            co_return co_await output->render(plan, proof, commit);
        });
    }

    SuggestionInjectionResult inject(const SuggestionSurfaceState& proof, const std::string& text, bool current = true) {
        const auto injection = *SuggestionAuthorizedInjection::make(3, proof.surfaceID, proof.revisionId, 1, text, text);
        const auto authorization = SuggestionInjectionPostAuthorization::withUncheckedDestinationAndPasteboard(
            SuggestionKeyboardEventPostDestination::processIdentifier(processIdentifier),
            [current](const auto& step) { return current && step(); });
        const auto result = run<SuggestionInjectionResult>([&]() -> Async<SuggestionInjectionResult> {
            co_return co_await output->inject(injection, proof, proof, authorization, [] { return true; });
        });
        EXPECT_TRUE(eventservices::SimulatedInputSystem::shared().waitUntilIdle());
        return result;
    }

    std::shared_ptr<NotesNativeMacOutputExecutor> output;
};

TEST_F(NotesNativeMacOutputExecutorTest, DrawsOverAndTypesIntoALongNoteThroughItsDraftTruth) {
    const std::string note = longNote(2000);
    setText(note);
    const auto full = read(1);
    ASSERT_TRUE(full);

    // A keystroke projected by the runtime before the app shows it: the render finds no current
    // surface and the draft truth stays.
    auto projected = *full;
    projected.draft = note + "s";
    adapter->applyRuntimeDraftProjection(processIdentifier, *full, projected);
    EXPECT_EQ(render(planFor(projected, " gear"), projected).rejectionReason,
              SuggestionRenderRejectionReason::renderProof(SuggestionRenderProofRejection::currentSurfaceMissing));
    ASSERT_TRUE(adapter->liveObservation());
    EXPECT_EQ(adapter->liveObservation()->draft, note + "s");

    type(u"s");
    const auto shown = read(2);
    ASSERT_TRUE(shown);
    ASSERT_TRUE(render(planFor(*shown, " gear"), *shown).rendered());
    ASSERT_EQ(desktop.visiblePanels().size(), 1u);
    EXPECT_NEAR(desktop.visiblePanels()[0].frame.origin.x, shown->readyPlacement()->caretRect.x, 1);
    EXPECT_TRUE(output->visibleDisplayPlan());

    host->clearRequests();
    const auto result = inject(*shown, " gear");
    EXPECT_TRUE(result.succeeded()) << result.reason();
    EXPECT_EQ(bodyText(), note + "s gear");
    const auto& observation = adapter->liveObservation();
    ASSERT_TRUE(observation);
    EXPECT_EQ(observation->draft, note + "s gear");
    EXPECT_EQ(observation->selectedRange, (NotesTextRange{2006, 0}));
    EXPECT_FALSE(observation->placement);

    // The next read checks only the new tail.
    const auto after = read(3);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->draft, note + "s gear");
    EXPECT_EQ(fullTextReads(), 0u);
}

TEST_F(NotesNativeMacOutputExecutorTest, OnlyASucceededPostMovesTheDraftTruth) {
    const auto state = read(1);
    ASSERT_TRUE(state);
    const auto before = adapter->liveObservation()->tailProof;

    EXPECT_EQ(inject(*state, " gear", false).reason(), "acceptanceInvalidatedBeforePost");
    ASSERT_TRUE(adapter->liveObservation());
    EXPECT_EQ(adapter->liveObservation()->tailProof, before);

    output = makeExecutor(std::make_shared<FailingTextInjector>());
    const auto failed = inject(*state, " gear");
    EXPECT_FALSE(failed.succeeded());
    EXPECT_EQ(failed.reason(), "keyboardEventCreationFailed");
    ASSERT_TRUE(adapter->liveObservation());
    EXPECT_EQ(adapter->liveObservation()->tailProof, before);
    EXPECT_EQ(bodyText(), "Packing list for the weekend");
}

TEST_F(NotesNativeMacOutputExecutorTest, InjectedLineBreakIsTypedButDropsTheDraftTruth) {
    const auto state = read(1);
    ASSERT_TRUE(state);
    EXPECT_TRUE(inject(*state, " -\u00a0tent").succeeded());
    ASSERT_TRUE(adapter->liveObservation());

    const auto next = read(2);
    ASSERT_TRUE(next);
    EXPECT_TRUE(inject(*next, " and\u2028stove").succeeded());
    EXPECT_FALSE(adapter->liveObservation());
    host->clearRequests();
    const auto full = read(3);
    ASSERT_TRUE(full);
    EXPECT_EQ(full->draft, "Packing list for the weekend -\u00a0tent and\u2028stove");
    EXPECT_EQ(fullTextReads(), 1u);

    // A line feed is typed as well.
    EXPECT_TRUE(inject(*full, "\n- matches").succeeded());
    EXPECT_FALSE(adapter->liveObservation());
    EXPECT_EQ(bodyText(), "Packing list for the weekend -\u00a0tent and\u2028stove\n- matches");
}

TEST_F(NotesNativeMacOutputExecutorTest, InjectionAfterInvalidationReadsTheNoteAfresh) {
    const auto state = read(1);
    ASSERT_TRUE(state);
    adapter->invalidateDraftTruth();
    host->clearRequests();
    EXPECT_TRUE(inject(*state, " gear").succeeded());
    EXPECT_EQ(fullTextReads(), 1u);
    EXPECT_EQ(adapter->liveObservation()->draft, "Packing list for the weekend gear");

    // The note changed since the proof: the target is read, and the proof rule refuses it.
    setText("Packing list");
    EXPECT_EQ(inject(*state, " gear").reason(), "surfaceProofRejectedBeforePost");
}

}  // namespace
}  // namespace corvaline
