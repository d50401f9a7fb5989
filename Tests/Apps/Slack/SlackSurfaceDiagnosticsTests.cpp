#include "Apps/Slack/Diagnostics/SlackSurfaceDiagnostics.h"

#include <gtest/gtest.h>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

class SlackSurfaceDiagnosticsTest : public ::testing::Test {
public:
    static SuggestionSurfaceState surface(std::string draft, std::optional<SuggestionPlacement> placement) {
        return SuggestionSurfaceState{.surfaceID = "slack:1f",
                                      .revisionId = 4,
                                      .surroundingContextObservationRevision = std::nullopt,
                                      .draft = std::move(draft),
                                      .placementReadiness = SuggestionPlacementReadiness::forPlacement(placement),
                                      .canInject = true,
                                      .proofKind = SuggestionSurfaceProofKind::live,
                                      .projectionBaseDraft = std::nullopt};
    }

    static SuggestionDisplayPlan plan(std::string expectedDraft, std::vector<std::string> units) {
        std::string text;
        for (const auto& unit : units) text += unit;
        const auto token = *SuggestionAcceptanceToken::make(3, "slack:1f", 4, 1, units.front());
        return *SuggestionDisplayPlan::make(
            3, "slack:1f", 4, std::move(expectedDraft), text, units, 20,
            SuggestionAcceptanceCaptureContract{.token = token,
                                                .dispatchReadiness = SuggestionAcceptanceDispatchReadiness::ready});
    }
};

TEST_F(SlackSurfaceDiagnosticsTest, TheMapDescribesTheRejectionWithoutTheUsersText) {
    const SuggestionPlacement placement{.composeFrame = {10, 20, 30.5, 4},
                                        .caretRect = {12, 20, 0, 4},
                                        .remainingInlineWidth = 28.5,
                                        .lineHeight = std::nullopt,
                                        .fontName = "Helvetica",
                                        .fontSize = 15};
    const auto fields = SlackSurfaceDiagnosticsValidation::renderRejectedFields(
        plan("Thanks for the upd", {"ate", " 🎉"}), surface("Thanks for the upd", placement), std::nullopt,
        "overlayRejected");
    const std::map<std::string, std::string> expected{
        {"surface.placement.composeFrame.minX", "10.00"},
        {"surface.placement.composeFrame.maxX", "40.50"},
        {"surface.placement.composeFrame.maxY", "24.00"},
        {"surface.placement.composeFrame.height", "4.00"},
        {"surface.placement.lineHeight", "nil"},
        {"surface.placement.fontName", "Helvetica"},
        {"surface.placement.fontSize", "15.00"},
        {"surface.placement.remainingInlineWidth", "28.50"},
        {"surface.hasPlacement", "true"},
        {"surface.proofKind", "live"},
        {"surface.revisionId", "4"},
        {"surface.surfaceID", "slack:1f"},
        {"surface.draft", "18"},
        {"surface.draftLength", "18"},
        {"reason", "overlayRejected"},
        {"displayID", "3"},
        {"display.expectedDraft", "18"},
        {"display.suggestionText", "5"},
        {"display.acceptanceUnits",
         "3\x1F"
         "2"},
        {"surfaceIDMatches", "true"},
        {"revisionIdMatches", "true"},
        {"expectedDraftMatches", "true"},
        {"expectedDraftExtendsSurfaceDraft", "true"},
        {"hasCurrentSurface", "false"},
        {"expectedDraftMatchesCurrentSurface", "nil"},
        {"expectedDraftExtendsCurrentSurfaceDraft", "nil"},
        {"currentSurfaceDraftExtendsExpectedDraft", "nil"},
    };
    for (const auto& [key, value] : expected) EXPECT_EQ(fields.at(key), value) << key;
    EXPECT_EQ(fields.count("currentSurface.surfaceID"), 0u);
    EXPECT_EQ(fields.count("surface.projectionBaseDraft"), 0u);
    for (const auto& [key, value] : fields) {
        EXPECT_EQ(value.find("Thanks"), std::string::npos) << key;
        EXPECT_EQ(value.find("ate"), std::string::npos) << key;
    }
}

TEST_F(SlackSurfaceDiagnosticsTest, ACurrentSurfaceIsComparedByteForByte) {
    auto proof = surface("Thanks", std::nullopt);
    proof.projectionBaseDraft = "Than";
    proof.proofKind = SuggestionSurfaceProofKind::projected;
    // "e" and an acute accent: canonically the same as "é", not the same bytes.
    const auto current = surface("Cafe\u0301", std::nullopt);
    const auto fields =
        SlackSurfaceDiagnosticsValidation::renderRejectedFields(plan("Caf\u00E9", {" au lait"}), proof, current, "x");
    EXPECT_EQ(fields.at("surface.hasPlacement"), "false");
    EXPECT_EQ(fields.count("surface.placement.caretRect.minX"), 0u);
    EXPECT_EQ(fields.at("surface.proofKind"), "projected");
    EXPECT_EQ(fields.at("surface.projectionBaseDraft"), "4");
    EXPECT_EQ(fields.at("surface.projectionBaseDraftLength"), "4");
    EXPECT_EQ(fields.at("currentSurface.draftLength"), "4");
    EXPECT_EQ(fields.at("display.acceptanceUnits"), "8");
    EXPECT_EQ(fields.at("hasCurrentSurface"), "true");
    EXPECT_EQ(fields.at("expectedDraftMatches"), "false");
    EXPECT_EQ(fields.at("expectedDraftMatchesCurrentSurface"), "false");
    EXPECT_EQ(fields.at("expectedDraftExtendsCurrentSurfaceDraft"), "false");
    EXPECT_EQ(fields.at("currentSurfaceDraftExtendsExpectedDraft"), "false");
}

}  // namespace
}  // namespace corvaline
