#include "Tests/Apps/GoogleDocs/GoogleDocsFacadeTestSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace corvaline::testing {
namespace CORVALINE_FILE_LOCAL {

class GoogleDocsTrackingProofTest : public GoogleDocsFacadeTest {
protected:
    std::optional<GoogleDocsInputBufferTrackingProof> facadeProof() {
        return facade().inputBufferTrackingProof(root(), std::nullopt);
    }
    std::optional<GoogleDocsInputBufferTrackingProof> proofOf(const Candidate& editor) {
        return core->inputBufferTrackingProof(editor, reader);
    }
    GoogleDocsInputBufferTrackingProof expected() const { return {.surfaceID = surfaceID}; }
};

TEST_F(GoogleDocsTrackingProofTest, BothBrowsersTrackAtTheDocumentEndAndRecordTheEditor) {
    openChromePage();
    EXPECT_EQ(facadeProof(), expected());
    EXPECT_TRUE(chrome.canTrackInputBuffer(root(), std::nullopt));
    EXPECT_FALSE(chrome.requiresStructuralDiscovery());
    EXPECT_FALSE(chrome.inputBufferTrackingProof(std::nullopt, std::nullopt));

    openSafariPage();
    EXPECT_EQ(facadeProof(), expected());
    EXPECT_TRUE(safari.canTrackInputBuffer(root(), std::nullopt));
    EXPECT_FALSE(safari.requiresStructuralDiscovery());
}

TEST_F(GoogleDocsTrackingProofTest, NoProofWithoutACollapsedCaretOrTheEditorsAccessibility) {
    for (const bool isChrome : {true, false}) {
        SCOPED_TRACE(isChrome ? "Chrome" : "Safari");
        if (isChrome) {
            openChromePage();
        } else {
            openSafariPage();
        }
        auto withoutAccessibility = *candidate;
        withoutAccessibility.accessibilityProof.hasRequiredEditorAccessibility = false;
        EXPECT_TRUE(proofOf(*candidate));
        EXPECT_FALSE(proofOf(withoutAccessibility));

        const auto caret = *reader.textRangeAttribute("AXSelectedTextRange", candidate->element, 0.03f);
        setRange(textElement(), caret.location - 1, 1);
        EXPECT_FALSE(facadeProof());
        EXPECT_FALSE(facade().canTrackInputBuffer(root(), std::nullopt));
    }
}

// With no readable text the journal may stand in only near the start of the document.
TEST_F(GoogleDocsTrackingProofTest, ChromeWithoutReadableTextTracksOnlyNearTheStart) {
    for (const auto& [caret, tracks] : {std::pair{int64_t{3}, true}, {int64_t{5}, false}}) {
        SCOPED_TRACE(caret);
        openChromePage();
        setString("text-target", "AXValue", "");
        setString("fragment", "AXValue", "");
        setRange("text-target", caret);
        EXPECT_EQ(facadeProof().has_value(), tracks);
    }
}

TEST_F(GoogleDocsTrackingProofTest, ChromeRefusesTextAfterTheCaretAndATextThatChangedUnderTheProof) {
    openChromePage();
    setString("text-target", "AXValue", chromeDraft + " more");
    setRange("text-target", units(chromeDraft));
    EXPECT_FALSE(facadeProof());

    // The marker was proven on one text and another was readable a moment later.
    openChromePage();
    const std::string raw = rawText();
    answerInTurn("text-target", "AXValue", stringsInTurn({raw, "x" + raw}));
    EXPECT_FALSE(proofOf(*candidate));
    answerInTurn("text-target", "AXValue", stringsInTurn({raw}));
    EXPECT_TRUE(proofOf(*candidate));
}

// Safari treats invisible text after the caret as the document's end; visible text needs an
// authorized marker or the end of the text.
TEST_F(GoogleDocsTrackingProofTest, SafariLooksAtWhatFollowsTheCaret) {
    struct Case {
        const char* name;
        std::string tail;
        bool tracks;
    };
    const Case cases[] = {
        {"only invisible text", " \n\u00a0\u200b\ufeff", true},
        {"one visible character", " x", false},
        {"nothing", "", true},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        openSafariPage();
        setString("text-area", "AXValue", safariDraft + testCase.tail);
        setRange("text-area", units(safariDraft));
        EXPECT_EQ(facadeProof().has_value(), testCase.tracks);
    }
    // The fixture's marker follows the caret and is visible, but authorized.
    openSafariPage();
    EXPECT_EQ(facadeProof(), expected());
    // Without a caret the page places, nothing is tracked.
    setFrame("caret", {5000, 5000, 2, 15});
    remove("text-area", "AXBoundsForRange");
    EXPECT_FALSE(proofOf(*candidate));
}

}  // namespace
}  // namespace corvaline::testing
