// A surface proof as diagnostic fields: lengths, flags and geometry, never the draft itself.

#include "Application/Runtime/Pipeline/Diagnostics/RuntimePipelineDiagnostics.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

SuggestionPlacement placement(std::optional<double> lineHeight, std::optional<std::string> fontName,
                              std::optional<double> fontSize) {
    return SuggestionPlacement{.composeFrame = {10, 20, 300, 40.5},
                               .caretRect = {12.25, 22, 1, 17.96},
                               .remainingInlineWidth = 120.04,
                               .lineHeight = lineHeight,
                               .fontName = std::move(fontName),
                               .fontSize = fontSize};
}

TEST(RuntimePipelineDiagnostics, ARectangleIsFourNumbersWithOneDecimal) {
    EXPECT_EQ(RuntimePipelineDiagnostics::rectDescription({10, 20, 300, 40.5}), "10.0,20.0,300.0,40.5");
    EXPECT_EQ(RuntimePipelineDiagnostics::rectDescription({-3.25, 0.04, 0, 1e6}), "-3.2,0.0,0.0,1000000.0");
}

TEST(RuntimePipelineDiagnostics, SurfaceFieldsCarryGeometryOnlyWhenReadyAndNeverTheDraft) {
    // The flag is one character of four code points; the lengths count characters.
    const std::string draft = "Caf\xC3\xA9 \xF0\x9F\x87\xAB\xF0\x9F\x87\xB7";
    SuggestionSurfaceState ready;
    ready.surfaceID = "slack:1";
    ready.revisionId = 42;
    ready.draft = draft;
    ready.placementReadiness = SuggestionPlacementReadiness::ready(placement(std::nullopt, std::nullopt, 13));
    ready.canInject = true;
    ready.proofKind = SuggestionSurfaceProofKind::projected;
    ready.projectionBaseDraft = std::string("Caf\xC3\xA9");
    const auto fields = RuntimePipelineDiagnostics::surfaceFields(ready);
    const std::map<std::string, std::string> expected{
        {"surfaceID", "slack:1"},
        {"revisionId", "42"},
        {"draftLength", "6"},
        {"hasPlacement", "true"},
        {"placementReadiness", "ready"},
        {"canInject", "true"},
        {"proofKind", "projected"},
        {"projectionBaseDraftLength", "4"},
        {"remainingInlineWidth", "120.0"},
        {"lineHeight", "nil"},
        {"fontName", "nil"},
        {"fontSize", "13.0"},
        {"composeFrame", "10.0,20.0,300.0,40.5"},
        {"caretRect", "12.2,22.0,1.0,18.0"},
    };
    EXPECT_EQ(fields, expected);

    SuggestionSurfaceState waiting;
    waiting.surfaceID = "notes:2";
    waiting.revisionId = 3;
    waiting.draft = draft;
    waiting.placementReadiness = SuggestionPlacementReadiness::definitiveUnavailable();
    const auto unready = RuntimePipelineDiagnostics::surfaceFields(waiting);
    EXPECT_EQ(unready.size(), 7u);
    EXPECT_EQ(unready.at("hasPlacement"), "false");
    EXPECT_EQ(unready.at("placementReadiness"), "definitiveUnavailable");
    EXPECT_EQ(unready.at("proofKind"), "live");
    for (const auto& [key, value] : fields) EXPECT_NE(value, draft) << key;
}

TEST(RuntimePipelineDiagnostics, PrefixingAndMergingKeepEveryValue) {
    const std::map<std::string, std::string> product{{"surfaceID", "a"}, {"kind", "chat"}};
    EXPECT_EQ(RuntimePipelineDiagnostics::prefixed(product, "product"),
              (std::map<std::string, std::string>{{"product.surfaceID", "a"}, {"product.kind", "chat"}}));
    // Where both maps name a key, the product's value stands.
    EXPECT_EQ(RuntimePipelineDiagnostics::merged(product, {{"surfaceID", "b"}, {"draftLength", "3"}}),
              (std::map<std::string, std::string>{{"surfaceID", "a"}, {"kind", "chat"}, {"draftLength", "3"}}));
}

}  // namespace
}  // namespace corvaline
