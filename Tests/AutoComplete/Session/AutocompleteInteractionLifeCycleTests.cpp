// One suggestion's whole life on the session value: the model answers, the plan is rendered, Tab
// accepts it unit by unit, the user types into and deletes out of the ghost text, and every way an
// interaction ends it.

#include <gtest/gtest.h>

#include "Tests/AutoComplete/Session/ModelRunScript.h"
#include "AutoComplete/Session/AutocompleteSession.h"

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using testing::decisionNames;
using testing::ModelRunOwner;
using testing::Names;
using Session = AutocompleteSession;
using Keystroke = SuggestionInteraction::Keystroke;

class AutocompleteInteractionLifeCycleTest : public ::testing::Test {
protected:
    ModelRunOwner owner;
    uint64_t revision = 1;

    // 'Hello' in the field, the model's answer shown and its render confirmed.
    void SetUp() override {
        const AutocompleteModelRequest request = owner.beginTyping("Hello");
        owner.complete(request.id, {" world", " again", " today", " and", " tomorrow"});
        ASSERT_TRUE(owner.shown);
        confirmRender();
    }

    std::string draft() { return std::string(owner.active().expectedDraft()); }
    std::string surfaceID() const { return ModelRunOwner::surfaceID; }

    const AutocompleteSessionUpdate& confirmRender() {
        const SuggestionDisplayPlan plan = *owner.shown;
        const AutocompleteSessionUpdate& update = owner.apply(owner.session.handle(
            SuggestionInteraction::displayRendered(plan.displayID(), plan.surfaceID(), plan.revisionId(), plan,
                                                   owner.surface(plan.expectedDraft(), plan.revisionId())),
            std::nullopt));
        EXPECT_EQ(decisionNames(update), Names{"display.rendered"});
        return update;
    }

    // The surface the pipeline expects once `typed` is in the field.
    SuggestionSurfaceState projected(const std::string& before, const std::string& typed, uint64_t revisionId) const {
        SuggestionSurfaceState proof = owner.surface(before + typed, revisionId);
        proof.proofKind = SuggestionSurfaceProofKind::projected;
        proof.projectionBaseDraft = before;
        return proof;
    }

    // Prepares the shown plan's next unit, injects it and feeds it back as the pipeline does.
    const AutocompleteSessionUpdate& acceptNextUnit() {
        const SuggestionAcceptanceToken token = owner.shown->nextAcceptanceToken();
        const SuggestionSurfaceState surface = owner.active().surfaceProof;
        const std::optional<AutocompletePreparedAcceptance> prepared = owner.session.prepareAcceptance(surface, token);
        EXPECT_TRUE(prepared);
        const std::string before = draft();
        return owner.apply(owner.session.handle(prepared->interaction,
                                                projected(before, token.textToInject(), ++revision)));
    }

    // The field is read again and shows what was typed into it.
    const AutocompleteSessionUpdate& liveRead() {
        const SuggestionSurfaceState surface = owner.surface(draft(), ++revision);
        return owner.apply(owner.session.update(
            testing::writingContract(surface, ModelRunOwner::promptPrefix, std::nullopt,
                                     WritingPromptProjectionConstraints::unrestricted),
            surface, std::nullopt));
    }

    Keystroke keystroke(std::optional<std::string> inserted, int64_t deletedCount,
                        SuggestionKeystrokeModifiers modifiers = {}) {
        const std::string before = draft();
        std::string after = before;
        if (inserted) after += *inserted;
        if (deletedCount > 0) after.resize(after.size() - static_cast<std::size_t>(deletedCount));
        SuggestionSurfaceState proof = owner.surface(after, revision + 1);
        proof.proofKind = SuggestionSurfaceProofKind::projected;
        // The last live draft the projection extends: for a deletion, what is left of it.
        proof.projectionBaseDraft = after.size() < before.size() ? after : before;
        return {.surfaceID = surfaceID(),
                .fromRevisionId = revision,
                .toRevisionId = revision + 1,
                .insertedText = std::move(inserted),
                .deletedCount = deletedCount,
                .capturedUptimeNanoseconds = std::nullopt,
                .modifiers = modifiers,
                .projectedSurfaceProof = proof,
                .projectedDisplayReadiness = SuggestionKeystrokeProjectionDisplayReadiness::preserveCurrent,
                .unsupportedProjectionBehavior = SuggestionKeystrokeUnsupportedProjectionBehavior::preserveSurface};
    }

    const AutocompleteSessionUpdate& type(const Keystroke& key) {
        const AutocompleteSessionUpdate& update = owner.apply(owner.session.handle(SuggestionInteraction::keystroke(key), std::nullopt));
        if (owner.session.state.is<Session::ActiveSuggestion>()) revision = key.toRevisionId;
        return update;
    }
};

TEST_F(AutocompleteInteractionLifeCycleTest, TabAcceptsTheShownPlanUnitByUnitAndTheNextReadSettlesIt) {
    const SuggestionDisplayPlan shown = *owner.shown;
    const SuggestionAcceptanceToken first = shown.nextAcceptanceToken();
    EXPECT_EQ(owner.updates.back().tabCapture, AutocompleteTabCaptureUpdate::available(shown.nextAcceptanceCapture()));

    // Asking changes nothing, however often.
    const Session untouched = owner.session;
    const SuggestionSurfaceState surface = owner.active().surfaceProof;
    EXPECT_TRUE(owner.session.canPrepareAcceptance(surface, first));
    EXPECT_TRUE(owner.session.canPrepareAcceptance(surface, first));
    EXPECT_EQ(owner.session, untouched);

    // Preparing freezes the display and refuses a second Tab before the first is settled.
    const std::optional<AutocompletePreparedAcceptance> prepared = owner.session.prepareAcceptance(surface, first);
    ASSERT_TRUE(prepared);
    EXPECT_EQ(prepared->authorizedInjection.textToInject(), first.textToInject());
    EXPECT_TRUE(owner.active().inFlightAcceptance);
    EXPECT_FALSE(owner.session.prepareAcceptance(surface, first));
    EXPECT_FALSE(owner.session.canPrepareAcceptance(surface, first));

    // The injected unit fed back with the surface the pipeline expects after it.
    const uint64_t displayBefore = owner.active().displayID;
    const AutocompleteSessionUpdate& accepted =
        owner.apply(owner.session.handle(prepared->interaction, projected("Hello", first.textToInject(), ++revision)));
    ASSERT_FALSE(decisionNames(accepted).empty());
    EXPECT_EQ(decisionNames(accepted).front(), "tab.accepted");
    EXPECT_EQ(accepted.tabCapture, AutocompleteTabCaptureUpdate::swallowUntilNextState());
    ASSERT_TRUE(owner.session.state.is<Session::ActiveSuggestion>());
    EXPECT_NE(owner.active().displayID, displayBefore);
    EXPECT_FALSE(owner.active().inFlightAcceptance);
    EXPECT_EQ(owner.active().pendingAcceptedText, first.textToInject());
    EXPECT_EQ(owner.active().lastProvenDraft, "Hello");

    // The next live read proves the accepted text and settles the exact physical acceptance.
    confirmRender();
    const AutocompleteSessionUpdate& read = liveRead();
    EXPECT_EQ(owner.active().pendingAcceptedText, "");
    EXPECT_EQ(owner.active().lastProvenDraft, "Hello" + first.textToInject());
    EXPECT_TRUE(read.exactPhysicalAcceptanceSettlement.is<AutocompleteExactPhysicalAcceptanceSettlement::Ready>());

    // A second Tab accepts the next unit.
    confirmRender();
    const std::string secondUnit = owner.shown->nextAcceptanceToken().textToInject();
    EXPECT_EQ(decisionNames(acceptNextUnit()).front(), "tab.accepted");
    EXPECT_EQ(owner.active().pendingAcceptedText, secondUnit);
    EXPECT_EQ(owner.active().basePrompt.userDraft(), "Hello" + first.textToInject() + secondUnit);
}

TEST_F(AutocompleteInteractionLifeCycleTest, AFieldCatchingUpWithTheAcceptanceIsTakenOnlyWithAProofOfIt) {
    const std::string unit = owner.shown->nextAcceptanceToken().textToInject();
    acceptNextUnit();
    ASSERT_EQ(owner.active().pendingAcceptedText, unit);
    const SuggestionSurfaceState before = owner.surface("Hello", revision);
    const SuggestionSurfaceState after = owner.surface("Hello" + unit, revision + 1);
    const Session accepted = owner.session;

    const AutocompleteSessionUpdate acknowledged =
        owner.session.handle(SuggestionInteraction::surfaceTextChanged(before, after), after);
    ASSERT_FALSE(decisionNames(acknowledged).empty());
    EXPECT_EQ(decisionNames(acknowledged).front(), "pendingAcceptance.acknowledged");
    EXPECT_EQ(owner.active().lastProvenDraft, "Hello" + unit);

    // The after state of the change is not itself a proof the caller holds.
    owner.session = accepted;
    EXPECT_EQ(owner.session.handle(SuggestionInteraction::surfaceTextChanged(before, after), std::nullopt),
              AutocompleteSessionUpdate::clearHard());
    EXPECT_TRUE(owner.session.state.is<Session::State::Idle>());
}

TEST_F(AutocompleteInteractionLifeCycleTest, TypedGhostCharactersAreConsumedAndBackspaceRestoresThem) {
    const std::string ghost = *owner.active().localVisibleSuggestionText;
    ASSERT_EQ(ghost.substr(0, 3), " wo");

    EXPECT_EQ(decisionNames(type(keystroke(" ", 0))).front(), "manualGhost.inserted");
    EXPECT_EQ(decisionNames(type(keystroke("w", 0, SuggestionKeystrokeModifiers::shift))).front(), "manualGhost.inserted");
    EXPECT_EQ(owner.active().lastProvenDraft, "Hello w");
    EXPECT_EQ(owner.active().localVisibleSuggestionText, ghost.substr(2));
    EXPECT_EQ(owner.active().locallyAcceptableDisplayID, owner.active().displayID);
    EXPECT_EQ(owner.shownText(), ghost.substr(2));

    EXPECT_EQ(decisionNames(type(keystroke(std::nullopt, 1))).front(), "manualGhost.restored");
    EXPECT_EQ(owner.active().lastProvenDraft, "Hello ");
    EXPECT_EQ(owner.active().chunk0.text.substr(0, 2), "wo");
    EXPECT_EQ(owner.shownText(), ghost.substr(1));

    // A character the ghost text does not show ends the suggestion, keeping the cache.
    const AutocompleteSessionUpdate& typedOver = type(keystroke("x", 0));
    EXPECT_EQ(decisionNames(typedOver), Names{"surface.typedInsertionCleared"});
    EXPECT_EQ(typedOver.cancellationCachePolicy, AutocompleteCancellationCachePolicy::preserveCache);
    EXPECT_TRUE(owner.session.state.is<Session::State::Idle>());
}

TEST_F(AutocompleteInteractionLifeCycleTest, KeystrokesThatCannotFollowTheGhostTextEndTheSuggestion) {
    struct Case {
        const char* label;
        bool invalidatesOnNewline;
        Keystroke key;
        Names decisions;
        AutocompleteReadScope readScope;
    };
    const std::vector<Case> cases = {
        {"a Command-key press", false, keystroke("w", 0, SuggestionKeystrokeModifiers::command), {}, AutocompleteReadScope::fullContext},
        {"a newline in a prompt that cannot span lines", true, keystroke("\n", 0), {"model.initialRequestReanchorRequired"}, AutocompleteReadScope::fullContext},
        {"a deletion of the proven draft", false, keystroke(std::nullopt, 1), {"model.initialRequestSuppressed"}, AutocompleteReadScope::surfaceOnly},
    };
    const Session shown = owner.session;
    for (const Case& c : cases) {
        owner.session = shown;
        owner.active().promptProjectionConstraints.invalidatesOnNewline = c.invalidatesOnNewline;
        const AutocompleteSessionUpdate& update = type(c.key);
        EXPECT_EQ(decisionNames(update), c.decisions) << c.label;
        EXPECT_TRUE(update.display.is<AutocompleteDisplayUpdate::Clear>()) << c.label;
        EXPECT_EQ(update.modelSchedulingPolicy, AutocompleteModelSchedulingPolicy::cancelActiveRequest) << c.label;
        EXPECT_EQ(update.requiredReadScope, c.readScope) << c.label;
        EXPECT_TRUE(owner.session.state.is<Session::State::Idle>()) << c.label;
        // Every keystroke was remembered before its outcome: the next read of the field waits for it.
        EXPECT_TRUE(owner.session.hasPendingSurfaceTextMutationRead() || c.readScope == AutocompleteReadScope::surfaceOnly)
            << c.label;
    }
}

TEST_F(AutocompleteInteractionLifeCycleTest, AnInteractionDuringAnAcceptanceEndsOrThawsItConsistently) {
    const SuggestionAcceptanceToken token = owner.shown->nextAcceptanceToken();
    const SuggestionSurfaceState surface = owner.active().surfaceProof;
    const Session rendered = owner.session;
    const auto prepare = [&] {
        owner.session = rendered;
        EXPECT_TRUE(owner.session.prepareAcceptance(surface, token));
    };

    // The frozen plan's own render is confirmed and Tab stays swallowed; a render of anything else
    // ends the suggestion.
    prepare();
    const SuggestionDisplayPlan plan = *owner.shown;
    const AutocompleteSessionUpdate frozen = owner.session.handle(
        SuggestionInteraction::displayRendered(plan.displayID(), surfaceID(), plan.revisionId(), plan, surface), std::nullopt);
    EXPECT_EQ(decisionNames(frozen), Names{"display.rendered"});
    EXPECT_EQ(frozen.tabCapture, AutocompleteTabCaptureUpdate::swallowUntilNextState());
    EXPECT_TRUE(owner.active().inFlightAcceptance);
    const SuggestionDisplayPlan other = testing::handoffPlan(plan.displayID(), surfaceID(), plan.revisionId(),
                                                             plan.expectedDraft(), {" word"});
    EXPECT_EQ(decisionNames(owner.session.handle(SuggestionInteraction::displayRendered(plan.displayID(), surfaceID(),
                                                                                        plan.revisionId(), other, surface),
                                                 std::nullopt)),
              Names{"candidate.terminal"});

    prepare();
    const AutocompleteSessionUpdate refused = owner.session.handle(
        SuggestionInteraction::displayRenderRejected(plan.displayID(), surfaceID(), plan.revisionId(),
                                                     SuggestionRenderRejectionReason::renderRejected()),
        std::nullopt);
    EXPECT_EQ(decisionNames(refused), (Names{"display.renderRejectedDuringAcceptance", "candidate.terminal"}));
    EXPECT_TRUE(owner.session.state.is<Session::State::Idle>());

    prepare();
    const AutocompleteSessionUpdate preparationFailed =
        owner.session.handleAcceptancePreparationFailed(surface, "prepareAcceptanceReturnedNil");
    EXPECT_EQ(decisionNames(preparationFailed), Names{"acceptance.preparationFailed"});
    EXPECT_EQ(preparationFailed.cancellationCachePolicy, AutocompleteCancellationCachePolicy::preserveCache);
    EXPECT_TRUE(owner.session.state.is<Session::State::Idle>());
    EXPECT_FALSE(owner.session.hasPendingSurfaceTextMutationRead());

    prepare();
    const AutocompleteSessionUpdate injectionFailed = owner.session.handleAcceptanceInjectionFailed(surface, "posted", true);
    EXPECT_EQ(decisionNames(injectionFailed), Names{"acceptance.injectionFailed"});
    EXPECT_EQ(injectionFailed.requiredReadScope, AutocompleteReadScope::fullContext);
    EXPECT_TRUE(owner.session.state.is<Session::State::Idle>());

    // Never attempted: the display thaws on the plan still on screen and Tab is offered again.
    prepare();
    const AutocompleteSessionUpdate notAttempted = owner.session.handleAcceptanceInjectionNotAttempted(surface, "notPosted");
    ASSERT_FALSE(decisionNames(notAttempted).empty());
    EXPECT_EQ(decisionNames(notAttempted).front(), "acceptance.injectionNotAttempted");
    EXPECT_FALSE(owner.active().inFlightAcceptance);
    EXPECT_EQ(notAttempted.tabCapture, AutocompleteTabCaptureUpdate::available(plan.nextAcceptanceCapture()));
    EXPECT_TRUE(owner.session.canPrepareAcceptance(surface, token));
}

}  // namespace
}  // namespace corvaline
