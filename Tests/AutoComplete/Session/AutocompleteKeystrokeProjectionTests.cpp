// The rules that decide whether a keystroke can be trusted before the field is read again, and
// how a refused render is followed.

#include <gtest/gtest.h>

#include "Tests/AutoComplete/Session/ModelRunScript.h"
#include "AutoComplete/Session/Internal/AutocompleteSessionRules.h"
#include "AutoComplete/Session/AutocompleteSession.h"

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using testing::decisionNames;
using testing::Names;
using Session = AutocompleteSession;
using Keystroke = SuggestionInteraction::Keystroke;
using Modifiers = SuggestionKeystrokeModifiers;

Keystroke key(std::optional<std::string> inserted, int64_t deletedCount, Modifiers modifiers = {}, uint64_t from = 4,
              uint64_t to = 5) {
    return {.surfaceID = "f",
            .fromRevisionId = from,
            .toRevisionId = to,
            .insertedText = std::move(inserted),
            .deletedCount = deletedCount,
            .capturedUptimeNanoseconds = std::nullopt,
            .modifiers = modifiers,
            .projectedSurfaceProof = std::nullopt,
            .projectedDisplayReadiness = SuggestionKeystrokeProjectionDisplayReadiness::preserveCurrent,
            .unsupportedProjectionBehavior = SuggestionKeystrokeUnsupportedProjectionBehavior::preserveSurface};
}

TEST(AutocompleteKeystrokeProjection, OnlyPlainTypingAndWholeCharacterDeletionsProject) {
    struct Case {
        const char* label;
        Keystroke keystroke;
        std::optional<AutocompleteTextEditKind> kind;
        std::string after;
    };
    const std::string draft = "Hi \xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD";  // "Hi " and a thumbs-up with a skin tone
    const std::vector<Case> cases = {
        {"typing", key("a", 0), AutocompleteTextEditKind::inserted("a"), draft + "a"},
        {"shift, option, caps lock and the numeric pad",
         key("A", 0, Modifiers::of({Modifiers::shift, Modifiers::option, Modifiers::capsLock, Modifiers::numericPad})),
         AutocompleteTextEditKind::inserted("A"), draft + "A"},
        {"control", key("a", 0, Modifiers::control), std::nullopt, ""},
        {"command", key("a", 0, Modifiers::command), std::nullopt, ""},
        {"empty text with a deletion", key("", 1), std::nullopt, ""},
        {"text together with a deletion", key("a", 1), std::nullopt, ""},
        {"one deletion takes the whole emoji", key(std::nullopt, 1),
         AutocompleteTextEditKind::deletedBackward("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"), "Hi "},
        {"a deletion with caps lock", key(std::nullopt, 2, Modifiers::capsLock),
         AutocompleteTextEditKind::deletedBackward(" \xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"), "Hi"},
        {"a deletion with shift", key(std::nullopt, 1, Modifiers::shift), std::nullopt, ""},
        {"more deletions than characters", key(std::nullopt, 5), std::nullopt, ""},
        {"nothing typed or deleted", key(std::nullopt, 0), std::nullopt, ""},
        {"another revision than the one held", key("a", 0, {}, 3, 5), std::nullopt, ""},
        {"a revision that does not advance", key("a", 0, {}, 4, 4), std::nullopt, ""},
    };
    for (const Case& c : cases) {
        const std::optional<AutocompleteTextEdit> edit = sessionrules::projectedKeystrokeEdit(c.keystroke, 4, draft);
        ASSERT_EQ(edit.has_value(), c.kind.has_value()) << c.label;
        if (!edit) continue;
        EXPECT_EQ(edit->kind, *c.kind) << c.label;
        EXPECT_EQ(edit->afterDraft, c.after) << c.label;
    }
}

TEST(AutocompleteKeystrokeProjection, AProjectedProofMustShowExactlyTheEdit) {
    const SuggestionSurfaceState current = testing::readySurface("f", 4, "Hi");
    const AutocompleteTextEdit typed = *sessionrules::projectedKeystrokeEdit(key("!", 0), 4, "Hi");
    const auto projected = [](std::string draft, std::optional<std::string> base, bool showable) {
        SuggestionSurfaceState proof = testing::readySurface("f", 5, draft);
        proof.proofKind = SuggestionSurfaceProofKind::projected;
        proof.projectionBaseDraft = std::move(base);
        if (!showable) {
            proof.canInject = false;
            proof.placementReadiness = SuggestionPlacementReadiness::retryableUnavailable();
        }
        return proof;
    };
    using Readiness = SuggestionKeystrokeProjectionDisplayReadiness;
    struct Case {
        const char* label;
        std::optional<SuggestionSurfaceState> proof;
        Readiness readiness;
        bool accepted;
    };
    SuggestionSurfaceState live = testing::readySurface("f", 5, "Hi!");
    SuggestionSurfaceState otherField = projected("Hi!", "Hi", true);
    otherField.surfaceID = "g";
    const std::vector<Case> cases = {
        {"the projected draft", projected("Hi!", "Hi", true), Readiness::preserveCurrent, true},
        {"no proof", std::nullopt, Readiness::preserveCurrent, false},
        {"a live proof", live, Readiness::preserveCurrent, false},
        {"no projection base", projected("Hi!", std::nullopt, true), Readiness::preserveCurrent, false},
        {"a base the draft does not extend", projected("Hi!", "Ho", true), Readiness::preserveCurrent, false},
        {"another draft", projected("Hi?", "Hi", true), Readiness::preserveCurrent, false},
        {"another field", otherField, Readiness::preserveCurrent, false},
        {"showable while the display waits for a live proof", projected("Hi!", "Hi", true), Readiness::suspendUntilLiveProof,
         false},
        {"hidden while the display waits for a live proof", projected("Hi!", "Hi", false), Readiness::suspendUntilLiveProof,
         true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sessionrules::validatedProjectedSurfaceProof(c.proof, current, typed, c.readiness).has_value(), c.accepted)
            << c.label;
    }
}

TEST(AutocompleteKeystrokeProjection, TextEditsAndLineBreaks) {
    EXPECT_EQ(sessionrules::textEditKind("ab", "ab"), AutocompleteTextEditKind::unknown());
    EXPECT_EQ(sessionrules::textEditKind("ab", "abc"), AutocompleteTextEditKind::inserted("c"));
    EXPECT_EQ(sessionrules::textEditKind("abc", "ab"), AutocompleteTextEditKind::deletedBackward("c"));
    EXPECT_EQ(sessionrules::textEditKind("abc", "abd"), AutocompleteTextEditKind::unknown());
    EXPECT_FALSE(sessionrules::textEdit(testing::readySurface("f", 2, "a"), testing::readySurface("f", 2, "ab")));

    const WritingPromptProjectionConstraints lines{.invalidatesOnNewline = true};
    EXPECT_TRUE(sessionrules::trustedPromptProjectionRequiresFullContext("x\r\n", lines));
    EXPECT_TRUE(sessionrules::trustedPromptProjectionRequiresFullContext("\xE2\x80\xA8", lines));  // line separator
    EXPECT_FALSE(sessionrules::trustedPromptProjectionRequiresFullContext("\t", lines));
    EXPECT_FALSE(sessionrules::trustedPromptProjectionRequiresFullContext("\n", WritingPromptProjectionConstraints::unrestricted));
}

// A shown, rendered suggestion for the render and keystroke roads below.
class AutocompleteShownSuggestionTest : public ::testing::Test {
protected:
    testing::ModelRunOwner owner;

    void SetUp() override {
        const AutocompleteModelRequest request = owner.beginTyping("Hello");
        owner.complete(request.id, {" world", " again", " today"});
        ASSERT_TRUE(owner.shown);
        const SuggestionDisplayPlan plan = *owner.shown;
        owner.apply(owner.session.handle(SuggestionInteraction::displayRendered(plan.displayID(), plan.surfaceID(),
                                                                                plan.revisionId(), plan,
                                                                                owner.surface("Hello")),
                                         std::nullopt));
        ASSERT_TRUE(owner.active().renderedDisplayPlan);
    }
};

TEST_F(AutocompleteShownSuggestionTest, ARefusedRenderIsHiddenUntilAProofOrDroppedByItsRecovery) {
    const SuggestionDisplayPlan plan = *owner.shown;
    struct Case {
        SuggestionRenderRejectionReason reason;
        std::string decision;
        AutocompleteReadScope readScope;
    };
    const std::vector<Case> cases = {
        {SuggestionRenderRejectionReason::renderProof(SuggestionRenderProofRejection::placementChangedRequiresRefit),
         "display.renderNeedsRefit", AutocompleteReadScope::surfaceOnly},
        {SuggestionRenderRejectionReason::cannotInject(), "display.renderDeferredForSurfaceProof",
         AutocompleteReadScope::surfaceOnly},
        {SuggestionRenderRejectionReason::renderRejected(), "display.renderRejected", AutocompleteReadScope::fullContext},
    };
    const Session rendered = owner.session;
    for (const Case& c : cases) {
        owner.session = rendered;
        const AutocompleteSessionUpdate update = owner.session.handle(
            SuggestionInteraction::displayRenderRejected(plan.displayID(), plan.surfaceID(), plan.revisionId(), c.reason),
            std::nullopt);
        EXPECT_EQ(decisionNames(update), Names{c.decision});
        EXPECT_EQ(update.requiredReadScope, c.readScope) << c.decision;
        EXPECT_EQ(update.modelSchedulingPolicy, AutocompleteModelSchedulingPolicy::preserveActiveRequest) << c.decision;
        ASSERT_TRUE(owner.session.state.is<Session::ActiveSuggestion>()) << c.decision;
        EXPECT_FALSE(owner.active().renderedDisplayPlan) << c.decision;
        EXPECT_TRUE(owner.active().displaySuspendedUntilSurfaceProof) << c.decision;
    }
}

TEST_F(AutocompleteShownSuggestionTest, ARenderOfAnotherRevisionOrAnUnreadyProofIsIgnored) {
    const SuggestionDisplayPlan plan = *owner.shown;
    const Session rendered = owner.session;
    SuggestionSurfaceState unready = owner.surface("Hello");
    unready.placementReadiness = SuggestionPlacementReadiness::retryableUnavailable();
    EXPECT_EQ(owner.session.handle(SuggestionInteraction::displayRendered(plan.displayID(), plan.surfaceID(),
                                                                          plan.revisionId() + 1, plan, owner.surface("Hello")),
                                   std::nullopt),
              AutocompleteSessionUpdate::unchanged());
    EXPECT_EQ(owner.session.handle(SuggestionInteraction::displayRendered(plan.displayID(), plan.surfaceID(),
                                                                          plan.revisionId(), plan, unready),
                                   std::nullopt),
              AutocompleteSessionUpdate::unchanged());
    EXPECT_EQ(owner.session, rendered);
}

TEST_F(AutocompleteShownSuggestionTest, AKeystrokeForAnotherFieldGoesToTheIdleCatchUp) {
    Keystroke elsewhere = key("a", 0, {}, 1, 2);
    elsewhere.surfaceID = "other:field";
    const AutocompleteSessionUpdate update = owner.session.handle(SuggestionInteraction::keystroke(elsewhere), std::nullopt);
    EXPECT_EQ(update, AutocompleteSessionUpdate::clearHard());
    EXPECT_TRUE(owner.session.state.is<Session::State::Idle>());
}

TEST_F(AutocompleteShownSuggestionTest, AKeystrokeFromAnOlderRevisionClearsHard) {
    Keystroke stale = key("w", 0, {}, 0, 2);
    stale.surfaceID = testing::ModelRunOwner::surfaceID;
    EXPECT_EQ(owner.session.handle(SuggestionInteraction::keystroke(stale), std::nullopt), AutocompleteSessionUpdate::clearHard());
    EXPECT_TRUE(owner.session.state.is<Session::State::Idle>());
}

}  // namespace
}  // namespace corvaline
