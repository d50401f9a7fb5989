#include "Apps/GoogleDocs/Core/Extraction/GoogleDocsDraftExtractor.h"
#include "Apps/GoogleDocs/Core/GoogleDocsAXTextAnchor.h"
#include "Apps/GoogleDocs/Core/GoogleDocsComposeCurrentness.h"
#include "Apps/GoogleDocs/Core/GoogleDocsChromeSelectionResolver.h"
#include "Apps/GoogleDocs/Core/GoogleDocsSafariSelectionResolver.h"
#include "Apps/GoogleDocs/Core/GoogleDocsSurfaceAdapterCore.h"

#include "Tests/Apps/GoogleDocs/GoogleDocsTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace corvaline::testing {
namespace CORVALINE_FILE_LOCAL {

using Recovery = GoogleDocsTerminalBoundaryCacheRecovery;
using Classification = GoogleDocsTerminalBoundaryRejectionClassification;
using ChromeReason = GoogleDocsChromeTerminalDocumentEndRejectionReason;
using SafariReason = GoogleDocsSafariTerminalDocumentEndRejectionReason;
const std::string marker(docsMarker);

class GoogleDocsDocumentTextTest : public GoogleDocsPageTest {};

TEST_F(GoogleDocsDocumentTextTest, ABlankTextAreaIsAnAuthoritativelyEmptyDocument) {
    launch("Safari/document.json");
    auto candidate = discover(GoogleDocsBrowserKind::safari);
    ASSERT_TRUE(candidate);
    ASSERT_EQ(ax::setAttributeValue(element("text-area"), "AXValue", ax::Value::string("\u00A0\u200B")), ax::success);
    const auto read = GoogleDocsDraftExtractor::prioritizedReadableDocumentTextRead(*candidate, reader);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, (GoogleDocsReadableDocumentText{.text = "\u00A0\u200B",
                                                     .isAuthoritativelyEmpty = true,
                                                     .source = GoogleDocsDocumentTextSource::documentTextArea,
                                                     .documentTextAreaLength = 2,
                                                     .staticFragmentTextLength = 0,
                                                     .staticFragmentCount = 0}));
    // Nothing readable remains for the readiness read, and the direct read keeps the raw value.
    EXPECT_FALSE(GoogleDocsDraftExtractor::readableAXDocumentTextRead(*candidate, reader));
    const auto direct = GoogleDocsDraftExtractor::directFocusedDocumentTextRead(*candidate, reader);
    EXPECT_EQ(direct.rawValue(), "\u00A0\u200B");
    EXPECT_FALSE(direct.readableText());
}

TEST_F(GoogleDocsDocumentTextTest, PageContentFragmentsAndTextAreas) {
    launch("Chrome/document.json");
    // A text target that is not the "Document content" text area: the page content is read.
    setString("text-target", "AXDescription", "Editor");
    auto candidate = discover(GoogleDocsBrowserKind::chrome);
    ASSERT_TRUE(candidate);
    setString("fragment", "AXValue", "Plan");
    for (const char* value : {",", "next\u00A0step", "(draft", "one", ")"}) {
        addChild("page-content", {{"AXRole", "AXStaticText"}, {"AXValue", value}});
    }
    addChild("page-content", {{"AXRole", "AXStaticText"}, {"AXValue", " \u200B"}});
    auto read = GoogleDocsDraftExtractor::prioritizedReadableDocumentTextRead(*candidate, reader);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->text, "Plan, next step(draft one)");
    EXPECT_EQ(read->source, GoogleDocsDocumentTextSource::staticFragments);
    EXPECT_EQ(read->staticFragmentCount, 6);
    EXPECT_EQ(read->staticFragmentTextLength, 26);

    // Two text areas: the longer wins, an equal one keeps the first.
    addChild("page-content", {{"AXRole", "AXTextArea"}, {"AXDescription", "Document content"}, {"AXValue", "abc"}});
    addChild("page-content", {{"AXRole", "AXTextArea"}, {"AXDescription", "Document content"}, {"AXValue", "abcd"}});
    addChild("page-content", {{"AXRole", "AXTextArea"}, {"AXDescription", "Document content"}, {"AXValue", "wxyz"}});
    read = GoogleDocsDraftExtractor::prioritizedReadableDocumentTextRead(*candidate, reader);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->text, "abcd");
    EXPECT_EQ(read->source, GoogleDocsDocumentTextSource::documentTextArea);
    EXPECT_EQ(read->documentTextAreaLength, 4);
    EXPECT_EQ(read->staticFragmentTextLength, 26);
}

TEST(GoogleDocsDocumentText, Joining) {
    struct Case {
        std::vector<std::string> fragments;
        std::string joined;
    };
    const Case cases[] = {
        {{"word", ",", "second"}, "word, second"},
        {{"call", "(now"}, "call(now"},
        {{"call (", "now"}, "call (now"},
        {{"[", "x", "]"}, "[x]"},
        {{"", "a", "", "b"}, "a b"},
        {{}, ""},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(GoogleDocsDraftExtractor::joinedDocumentFragments(testCase.fragments), testCase.joined);
    }
    EXPECT_FALSE(GoogleDocsDraftExtractor::shouldAppendWithoutSpace("", ","));
}

TEST(GoogleDocsTextAnchor, PrefixesMarkersAndBoundaries) {
    const std::string text = "ab\u200Bc\n" + marker;
    EXPECT_EQ(GoogleDocsAXTextAnchor::rawCaretPrefix(text, {4, 0}), "ab\u200Bc");
    EXPECT_EQ(GoogleDocsAXTextAnchor::rawCaretPrefix(text, {41, 0}), text);
    EXPECT_EQ(GoogleDocsAXTextAnchor::rawCaretPrefix(text, {42, 0}), std::nullopt);
    EXPECT_EQ(GoogleDocsAXTextAnchor::rawCaretPrefix(text, {1, 1}), std::nullopt);
    EXPECT_EQ(GoogleDocsAXTextAnchor::rawCaretPrefix(text, {-1, 0}), std::nullopt);
    // Inside a surrogate pair.
    EXPECT_EQ(GoogleDocsAXTextAnchor::rawCaretPrefix("\U0001F600", {1, 0}), std::nullopt);

    EXPECT_EQ(GoogleDocsAXTextAnchor::projectedTerminalCaretPrefix(text, {4, 0}, marker), "ab\u200Bc");
    EXPECT_EQ(GoogleDocsAXTextAnchor::projectedTerminalCaretPrefix(text, {3, 0}, marker), std::nullopt);
    EXPECT_EQ(GoogleDocsAXTextAnchor::projectedTerminalCaretPrefix("abc", {3, 0}, std::nullopt), "abc");
    EXPECT_EQ(GoogleDocsAXTextAnchor::projectedTerminalCaretPrefix("abc", {2, 0}, std::nullopt), std::nullopt);

    EXPECT_TRUE(GoogleDocsAXTextAnchor::hasAuthorizedTerminalMarker(marker, 4, text));
    EXPECT_FALSE(GoogleDocsAXTextAnchor::hasAuthorizedTerminalMarker(marker, 5, text));
    EXPECT_FALSE(GoogleDocsAXTextAnchor::hasAuthorizedTerminalMarker("0F2504E0-4F89-41D3-9A0C-0305E82C3301", 4, text));
    EXPECT_FALSE(GoogleDocsAXTextAnchor::hasAuthorizedTerminalMarker(marker, -1, text));

    using Kind = GoogleDocsComposeBoundaryKind;
    struct Case {
        std::string text;
        GoogleDocsTextRange range;
        bool allows;
        Kind kind;
    };
    const Case cases[] = {
        {"", {0, 0}, true, Kind::inputBufferFallback},
        {"", {4, 0}, true, Kind::inputBufferFallback},
        {"", {5, 0}, true, Kind::unreadableDocumentText},
        {"", {0, 0}, false, Kind::unreadableDocumentText},
        {"", {0, 1}, true, Kind::invalidSelection},
        {"ab\U0001F600", {4, 0}, false, Kind::hardTextEnd},
        {"abc", {2, 0}, false, Kind::midLine},
        {"abc", {-1, 0}, true, Kind::invalidSelection},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(GoogleDocsComposeCurrentness::textBoundaryKind(testCase.text, testCase.range, testCase.allows),
                  testCase.kind)
            << testCase.text << " " << testCase.range.location;
    }
}

TEST_F(GoogleDocsDocumentTextTest, StabilityAndFocusChain) {
    launch("Chrome/document.json");
    auto candidate = discover(GoogleDocsBrowserKind::chrome);
    ASSERT_TRUE(candidate);
    host->clearRequests();
    GoogleDocsSelectionResolution resolution{.reportedSelectedRange = {15, 0}, .semanticSelectedRange = {15, 0}};
    resolution.terminalBoundaryRead = GoogleDocsTerminalBoundaryRead::notPresent();
    EXPECT_TRUE(GoogleDocsSurfaceAdapterCore::terminalSelectionRemainedStable(resolution, *candidate, reader));
    EXPECT_TRUE(host->requests().empty());
    resolution.terminalBoundaryRead = GoogleDocsTerminalBoundaryRead::proven({.markerIdentifier = marker,
                                                                              .semanticSelectedRange = {15, 0},
                                                                              .rawDocumentUTF16Length = 52,
                                                                              .diagnosticFields = {}});
    EXPECT_TRUE(GoogleDocsSurfaceAdapterCore::terminalSelectionRemainedStable(resolution, *candidate, reader));
    ASSERT_EQ(ax::setAttributeValue(element("text-target"), "AXSelectedTextRange", ax::Value::range({3, 0})), ax::success);
    EXPECT_FALSE(GoogleDocsSurfaceAdapterCore::terminalSelectionRemainedStable(resolution, *candidate, reader));

    // A chain of 18 groups above a leaf: the 17th ancestor is found, the 18th is not.
    std::string parent = "window";
    std::vector<std::string> chain;
    for (int level = 0; level < 19; ++level) {
        parent = addChild(parent, {{"AXRole", "AXGroup"}});
        chain.push_back(parent);
    }
    const auto leaf = element(chain.back());
    EXPECT_TRUE(GoogleDocsSurfaceAdapterCore::focusChain(leaf, leaf, reader));
    EXPECT_TRUE(GoogleDocsSurfaceAdapterCore::focusChain(leaf, element(chain[chain.size() - 18]), reader));
    EXPECT_FALSE(GoogleDocsSurfaceAdapterCore::focusChain(leaf, element(chain[chain.size() - 19]), reader));
}

TEST(GoogleDocsTerminalClassification, EveryChromeReasonIsClassifiedOnce) {
    std::map<std::string, int> groups;
    for (const auto reason : allGoogleDocsChromeTerminalDocumentEndRejectionReasons) {
        EXPECT_EQ(fromRawValue<GoogleDocsChromeTerminalDocumentEndRejectionReason>(name(reason)), reason);
        const auto kind = GoogleDocsChromeSelectionResolver::classification(reason);
        if (!kind) {
            ++groups["notPresent"];
            EXPECT_EQ(reason, ChromeReason::trailingMarkerCandidateMissing);
            continue;
        }
        ++groups[std::string(kind->isRetryable ? "retryable:" : "final:") + std::string(corvaline::name(kind->cacheRecovery))];
    }
    EXPECT_EQ(allGoogleDocsChromeTerminalDocumentEndRejectionReasons.size(), 74u);
    EXPECT_EQ(groups, (std::map<std::string, int>{{"final:none", 20},
                                                  {"notPresent", 1},
                                                  {"retryable:invalidateCachedOfficeEditingElement", 14},
                                                  {"retryable:invalidateIncompleteOfficeDiscovery", 1},
                                                  {"retryable:none", 38}}));
    const auto classify = GoogleDocsChromeSelectionResolver::classification;
    EXPECT_EQ(classify(ChromeReason::officeEditingControlUnavailable),
              (Classification{true, Recovery::invalidateIncompleteOfficeDiscovery}));
    EXPECT_EQ(classify(ChromeReason::officeEditingStructureChanged),
              (Classification{true, Recovery::invalidateCachedOfficeEditingElement}));
    EXPECT_EQ(classify(ChromeReason::reportedSelectionAfterSemanticEnd), (Classification{false, Recovery::none}));
    EXPECT_EQ(classify(ChromeReason::markerLeafValueMismatch), (Classification{false, Recovery::none}));
    EXPECT_EQ(classify(ChromeReason::semanticFragmentValueChanged), (Classification{true, Recovery::none}));
    EXPECT_EQ(fromRawValue<GoogleDocsChromeTerminalDocumentEndRejectionReason>("MarkerLeafValueMismatch"), std::nullopt);
}

TEST(GoogleDocsTerminalClassification, EverySafariReasonIsClassifiedOnce) {
    std::map<std::string, int> groups;
    for (const auto reason : allGoogleDocsSafariTerminalDocumentEndRejectionReasons) {
        EXPECT_EQ(fromRawValue<GoogleDocsSafariTerminalDocumentEndRejectionReason>(name(reason)), reason);
        const auto kind = GoogleDocsSafariSelectionResolver::classification(reason);
        ++groups[std::string(kind.isRetryable ? "retryable:" : "final:") + std::string(corvaline::name(kind.cacheRecovery))];
    }
    EXPECT_EQ(allGoogleDocsSafariTerminalDocumentEndRejectionReasons.size(), 51u);
    EXPECT_EQ(groups, (std::map<std::string, int>{{"final:none", 17},
                                                  {"retryable:invalidateIncompleteOfficeDiscovery", 1},
                                                  {"retryable:none", 33}}));
    EXPECT_EQ(GoogleDocsSafariSelectionResolver::classification(SafariReason::markerLeafValueMismatch),
              (Classification{true, Recovery::none}));
    EXPECT_EQ(GoogleDocsSafariSelectionResolver::classification(SafariReason::unsupportedFocusedDescription),
              (Classification{false, Recovery::none}));
}

}  // namespace
}  // namespace corvaline::testing
