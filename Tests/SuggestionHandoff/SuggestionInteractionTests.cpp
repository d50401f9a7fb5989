#include "SuggestionHandoff/SuggestionInteraction.h"

#include <gtest/gtest.h>

#include "Tests/SuggestionHandoff/HandoffFixtures.h"

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using namespace testing_fixtures;
using Modifiers = SuggestionKeystrokeModifiers;

TEST(SuggestionKeystrokeModifiers, SetOperationsOnTheRawValue) {
    EXPECT_EQ(Modifiers::of({Modifiers::shift, Modifiers::command}), Modifiers{9});
    EXPECT_EQ(Modifiers::of({}).rawValue, 0u);
    EXPECT_TRUE(Modifiers{0}.isEmpty());

    const Modifiers shiftOption = Modifiers::of({Modifiers::shift, Modifiers::option});
    EXPECT_EQ(shiftOption.unionWith(Modifiers::command).rawValue, 13u);
    EXPECT_EQ(shiftOption.intersection(Modifiers{5 | 8}).rawValue, 5u);
    EXPECT_EQ(shiftOption.symmetricDifference(Modifiers{1 | 2}).rawValue, 6u);
    EXPECT_EQ(shiftOption.subtracting(Modifiers::shift), Modifiers::option);
    EXPECT_TRUE(shiftOption.contains(Modifiers::option));
    EXPECT_FALSE(shiftOption.contains(Modifiers::of({Modifiers::option, Modifiers::control})));
    EXPECT_TRUE(Modifiers::shift.isSubset(shiftOption));
    EXPECT_FALSE(shiftOption.isSubset(Modifiers::shift));
    EXPECT_TRUE(shiftOption.isDisjoint(Modifiers::of({Modifiers::capsLock, Modifiers::numericPad})));
    // Bits that name no key are kept.
    EXPECT_EQ(Modifiers{1u << 20}.unionWith(Modifiers::shift).rawValue, (1u << 20) | 1u);
}

TEST(SuggestionKeystrokeModifiers, InsertAndRemoveReportPresence) {
    Modifiers modifiers = Modifiers::shift;
    EXPECT_EQ(modifiers.remove(Modifiers::option), std::nullopt);
    EXPECT_EQ(modifiers, Modifiers::shift);

    const auto again = modifiers.insert(Modifiers::shift);
    EXPECT_FALSE(again.inserted);
    EXPECT_EQ(again.memberAfterInsert, Modifiers::shift);

    const auto added = modifiers.insert(Modifiers::control);
    EXPECT_TRUE(added.inserted);
    EXPECT_EQ(modifiers.rawValue, 3u);

    EXPECT_EQ(modifiers.remove(Modifiers::of({Modifiers::shift, Modifiers::command})), Modifiers::shift);
    EXPECT_EQ(modifiers, Modifiers::control);
}

SuggestionInteraction::Keystroke backspace() {
    return SuggestionInteraction::Keystroke{
        .surfaceID = "slack:3f2a",
        .fromRevisionId = 7,
        .toRevisionId = 8,
        .insertedText = std::nullopt,
        .deletedCount = 1,
        .capturedUptimeNanoseconds = std::nullopt,
        .modifiers = Modifiers{},
        .projectedSurfaceProof = std::nullopt,
        .projectedDisplayReadiness = SuggestionKeystrokeProjectionDisplayReadiness::suspendUntilLiveProof,
        .unsupportedProjectionBehavior = SuggestionKeystrokeUnsupportedProjectionBehavior::invalidateSurface,
    };
}

TEST(SuggestionInteraction, EqualityIsCaseByCaseAndValueByValue) {
    const auto rendered = [](SuggestionAcceptanceDispatchReadiness readiness) {
        return SuggestionInteraction::displayRendered(3, "slack:3f2a", 7, plan(readiness),
                                                      liveSurface("Thanks for the upd"));
    };
    EXPECT_EQ(rendered(SuggestionAcceptanceDispatchReadiness::ready),
              rendered(SuggestionAcceptanceDispatchReadiness::awaitingAcceptedDraftProof));
    EXPECT_NE(rendered(SuggestionAcceptanceDispatchReadiness::ready),
              SuggestionInteraction::displayRendered(3, "slack:3f2a", 7, plan(), liveSurface("Thanks for the up")));

    EXPECT_EQ(SuggestionInteraction::keystroke(backspace()), SuggestionInteraction::keystroke(backspace()));
    auto typed = backspace();
    typed.insertedText = "";
    EXPECT_NE(SuggestionInteraction::keystroke(backspace()), SuggestionInteraction::keystroke(typed));
    auto otherBehaviour = backspace();
    otherBehaviour.unsupportedProjectionBehavior = SuggestionKeystrokeUnsupportedProjectionBehavior::preserveSurface;
    EXPECT_NE(SuggestionInteraction::keystroke(backspace()), SuggestionInteraction::keystroke(otherBehaviour));

    const auto rejected = SuggestionInteraction::displayRenderRejected(
        3, "slack:3f2a", 7, SuggestionRenderRejectionReason::renderProof(SuggestionRenderProofRejection::wrongSurface));
    EXPECT_NE(rejected, SuggestionInteraction::displayRenderRejected(
                            3, "slack:3f2a", 7,
                            SuggestionRenderRejectionReason::renderProof(SuggestionRenderProofRejection::surfaceCannotRender)));
    EXPECT_NE(SuggestionInteraction::dismiss("slack:3f2a", 7), SuggestionInteraction::dismiss("slack:3f2a", 8));
    EXPECT_NE(SuggestionInteraction::dismiss("slack:3f2a", 7),
              SuggestionInteraction::acceptedRenderedPrefix(3, "slack:3f2a", 7, 1, "ate "));
}

// Typed and accepted text decide what the field holds, so it compares as bytes;
// only the surface identifier compares under canonical equivalence.
TEST(SuggestionInteraction, TextComparesAsBytesAndIdentifiersCanonically) {
    const std::string composed = "caf\u00e9";
    const std::string decomposed = "cafe\u0301";
    EXPECT_NE(SuggestionInteraction::acceptedRenderedPrefix(3, "slack:3f2a", 7, 1, composed),
              SuggestionInteraction::acceptedRenderedPrefix(3, "slack:3f2a", 7, 1, decomposed));
    EXPECT_EQ(SuggestionInteraction::acceptedRenderedPrefix(3, "slack:" + composed, 7, 1, composed),
              SuggestionInteraction::acceptedRenderedPrefix(3, "slack:" + decomposed, 7, 1, composed));

    auto typedComposed = backspace();
    typedComposed.insertedText = composed;
    typedComposed.deletedCount = 0;
    auto typedDecomposed = typedComposed;
    typedDecomposed.insertedText = decomposed;
    EXPECT_NE(SuggestionInteraction::keystroke(typedComposed), SuggestionInteraction::keystroke(typedDecomposed));
    typedDecomposed.insertedText = composed;
    typedDecomposed.surfaceID = "slack:" + decomposed;
    typedComposed.surfaceID = "slack:" + composed;
    EXPECT_EQ(SuggestionInteraction::keystroke(typedComposed), SuggestionInteraction::keystroke(typedDecomposed));
}

}  // namespace
}  // namespace corvaline
