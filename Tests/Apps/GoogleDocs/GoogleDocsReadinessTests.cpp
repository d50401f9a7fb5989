#include "Platform/Core/UnicodeText.h"

#include "Tests/Apps/GoogleDocs/GoogleDocsSurfaceReadTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvaline::testing {
namespace CORVALINE_FILE_LOCAL {

using Reasons = std::vector<std::string>;
using Context = GoogleDocsPlacementDocumentContext;

class GoogleDocsReadinessTest : public GoogleDocsSurfaceReadTest {
protected:
    GoogleDocsAccessibilityReadiness readiness() { return core->accessibilityReadiness(*candidate, reader); }
    const GoogleDocsPlacementReading& placementReader() const { return core->host().placementReader(); }
    std::optional<GoogleDocsPlacementExtraction> readinessPlacement(GoogleDocsTextRange reported,
                                                                    const GoogleDocsSelectionResolution* selection) {
        return placementReader().readinessPlacement(*candidate, reported, selection, surfaceID, reader);
    }
    GoogleDocsTextRange reportedCaret() const {
        const auto range = *reader.textRangeAttribute("AXSelectedTextRange", candidate->element, 0.03f);
        return {range.location, range.length};
    }
};

TEST_F(GoogleDocsReadinessTest, ASupportedDocumentEndIsReadyInBothBrowsers) {
    for (const auto kind : {GoogleDocsBrowserKind::chrome, GoogleDocsBrowserKind::safari}) {
        SCOPED_TRACE(std::string(name(kind)));
        kind == GoogleDocsBrowserKind::chrome ? openChrome() : openSafari();
        const auto ready = readiness();
        EXPECT_EQ(ready.missingReasons, Reasons{});
        EXPECT_TRUE(ready.isReadyForContracts());
        EXPECT_EQ(ready.surfaceID, std::optional(surfaceID));
    }
}

TEST_F(GoogleDocsReadinessTest, ListsTheMissingConditionsInOrder) {
    openChrome();
    remove("text-target", "AXSelectedTextRange");
    auto report = readiness();
    EXPECT_FALSE(report.hasCollapsedSelection);
    EXPECT_EQ(report.missingReasons, (Reasons{"selectedTextRange", "caretPlacement", "documentEnd"}));

    // A selection, or a caret read below 0: read, but no caret.
    for (const auto& [location, length] : {std::pair{4, 3}, {-1, 0}}) {
        SCOPED_TRACE(location);
        setRange("text-target", location, length);
        report = readiness();
        EXPECT_FALSE(report.hasCollapsedSelection);
        EXPECT_FALSE(report.isAtSupportedDocumentEnd);
        EXPECT_EQ(report.missingReasons, (Reasons{"collapsedSelection", "caretPlacement", "documentEnd"}));
    }

    // No readable text: never the journal's fallback.
    openChrome();
    setString("text-target", "AXValue", "  \n");
    setString("fragment", "AXValue", "");
    setRange("text-target", 0);
    candidate->accessibilityProof.hasRequiredEditorAccessibility = false;
    report = readiness();
    EXPECT_FALSE(report.hasReadableDocumentText);
    EXPECT_EQ(report.missingReasons, (Reasons{"readableDocumentText", "caretPlacement", "brailleSupport", "documentEnd"}));
}

// The marker was proven on one text and another is read: its end is no longer the document's.
TEST_F(GoogleDocsReadinessTest, AMarkerProvenOnAnotherTextIsMidLine) {
    for (const auto kind : {GoogleDocsBrowserKind::chrome, GoogleDocsBrowserKind::safari}) {
        SCOPED_TRACE(std::string(name(kind)));
        kind == GoogleDocsBrowserKind::chrome ? openChrome() : openSafari();
        const std::string raw = rawText();
        host->clearRequests();
        readiness();
        const size_t reads = host->requestCount(textElement(), "AXValue");
        std::vector<ax::Answer> answers(reads - 1, ax::Answer::of(ax::Value::string(raw)));
        answers.push_back(ax::Answer::of(ax::Value::string(raw + " ")));
        answerInTurn(textElement(), "AXValue", answers);
        const auto report = readiness();
        EXPECT_FALSE(report.isAtSupportedDocumentEnd);
        EXPECT_EQ(report.missingReasons, Reasons{"documentEnd"});
    }
}

TEST_F(GoogleDocsReadinessTest, ChromePlacesFromAVerifiedContextOrAFreshResolution) {
    openChrome();
    const auto caret = reportedCaret();
    host->clearRequests();
    EXPECT_FALSE(readinessPlacement({caret.location, 2}, nullptr));
    EXPECT_TRUE(host->requests().empty());

    const auto resolution = core->host().selectionResolver().resolve(*candidate, caret, reader);
    ASSERT_TRUE(resolution.placementDocumentContext.is<Context::VerifiedDocument>());
    const auto verified = readinessPlacement(caret, &resolution);
    ASSERT_TRUE(verified);
    EXPECT_EQ(verified->fontSizeSource, GoogleDocsPlacementFontSizeSource::hostTerminalParagraphMetric);

    auto unavailable = resolution;
    unavailable.placementDocumentContext = Context::unavailable();
    EXPECT_FALSE(readinessPlacement(caret, &unavailable));

    // Resolved again: the proven marker still authorizes the Calibri alias without the text.
    auto hostDefault = resolution;
    hostDefault.placementDocumentContext = Context::hostDefault();
    for (const auto* passed : {static_cast<const GoogleDocsSelectionResolution*>(&hostDefault), static_cast<const GoogleDocsSelectionResolution*>(nullptr)}) {
        const auto fresh = readinessPlacement(caret, passed);
        ASSERT_TRUE(fresh);
        EXPECT_EQ(fresh->placement, verified->placement);
    }
}

TEST_F(GoogleDocsReadinessTest, ChromePlacementProof) {
    openChrome();
    const auto proof = core->placementProof(*candidate, reader);
    ASSERT_TRUE(proof);
    EXPECT_EQ(proof->surfaceID, surfaceID);
    EXPECT_EQ(proof->placement.fontSize, std::optional<double>(11 * 1.3333333333333333));

    host->clearRequests();
    candidate->accessibilityProof.hasRequiredEditorAccessibility = false;
    EXPECT_FALSE(core->placementProof(*candidate, reader));
    EXPECT_TRUE(host->requests().empty());
}

TEST_F(GoogleDocsReadinessTest, SafariPlacesFromGeometryAndReadsNoText) {
    openSafari();
    // The page content's right edge 40 points right of the caret.
    setFrame("page-content", {100, 200, 140, 900});
    host->clearRequests();
    const auto proof = core->placementProof(*candidate, reader);
    ASSERT_TRUE(proof);
    EXPECT_EQ(host->requestCount("text-area", "AXValue"), 0u);
    EXPECT_EQ(proof->surfaceID, surfaceID);
    EXPECT_DOUBLE_EQ(proof->placement.remainingInlineWidth, 40);
    EXPECT_EQ(proof->placement.fontName, std::optional<std::string>("Arial"));
    EXPECT_EQ(proof->placement.caretRect, (SuggestionRect{200, 300, 0, 15}));

    // The host default and no resolution place alike; an unavailable context places nothing.
    const auto caret = reportedCaret();
    const auto resolution = core->host().selectionResolver().resolve(*candidate, caret, reader);
    ASSERT_TRUE(resolution.placementDocumentContext.is<Context::HostDefault>());
    const auto hostDefault = readinessPlacement(caret, &resolution);
    ASSERT_TRUE(hostDefault);
    EXPECT_EQ(hostDefault->placement, proof->placement);
    EXPECT_EQ(readinessPlacement(caret, nullptr), hostDefault);
    auto unavailable = resolution;
    unavailable.placementDocumentContext = Context::unavailable();
    EXPECT_FALSE(readinessPlacement(caret, &unavailable));

    // A caret at or beyond the canvas's or the compose frame's right edge, even with a usable
    // text-marker range.
    host->modifyElement(processIdentifier, "text-area", [](ax::SimulatedElement& target) {
        target.attributes.insert_or_assign("AXSelectedTextMarkerRange",
                                           ax::Answer::of(ax::Value::textMarkerRange({{"start"}, {"end"}})));
        target.parameterized["AXBoundsForTextMarkerRange"] = {
            {.parameter = std::nullopt, .answer = ax::Answer::of(ax::Value::rect({{150, 300}, {0, 15}}))}};
    });
    setFrame("caret", {240, 300, 2, 15});
    EXPECT_FALSE(core->placementProof(*candidate, reader));
    setFrame("page-content", {100, 200, 800, 900});
    setFrame("caret", {896.5, 300, 2, 15});
    EXPECT_FALSE(core->placementProof(*candidate, reader));
    EXPECT_FALSE(readinessPlacement(caret, nullptr));
    // Without the caret element the text-marker range is the caret.
    candidate->caretElement.reset();
    const auto marked = core->placementProof(*candidate, reader);
    ASSERT_TRUE(marked);
    EXPECT_EQ(marked->placement.caretRect, (SuggestionRect{150, 300, 0, 15}));
}

TEST_F(GoogleDocsReadinessTest, SafariFindsTheToolbarSizeUnderTheWebArea) {
    openSafari();
    setString("font-size", "AXValue", "11");
    candidate->fontSizeElement.reset();
    EXPECT_EQ(GoogleDocsSafariPlacementReader::toolbarFontSize(*candidate, reader), std::optional<double>(11));
    setString("font-size", "AXDOMIdentifier", "somethingElse");
    EXPECT_FALSE(GoogleDocsSafariPlacementReader::toolbarFontSize(*candidate, reader));
}

}  // namespace
}  // namespace corvaline::testing
