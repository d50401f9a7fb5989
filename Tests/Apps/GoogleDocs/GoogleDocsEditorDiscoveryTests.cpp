#include "Apps/GoogleDocs/Core/Extraction/GoogleDocsBrowserURLExtractor.h"
#include "Apps/GoogleDocs/Core/Extraction/GoogleDocsFocusedEditableFinder.h"
#include "Apps/GoogleDocs/Core/Extraction/GoogleDocsStructuralNodeValidator.h"
#include "Apps/GoogleDocs/Core/GoogleDocsSurfaceIdentity.h"
#include "Platform/Accessibility/AXRequests.h"

#include "Tests/Apps/GoogleDocs/GoogleDocsTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace corvaline::testing {
namespace CORVALINE_FILE_LOCAL {

using Policy = GoogleDocsFocusedEditableDiscoveryPolicy;
constexpr auto chromePolicy = Policy::boundedFocusedAncestryWithTerminalOwnership;

class GoogleDocsEditorDiscoveryTest : public GoogleDocsPageTest {
protected:
    std::optional<Candidate> viaFocusChain(const std::string& pageURL, GoogleDocsBrowserKind kind, Policy policy,
                                           const Finder::CancellationCheck& isCancelled = {}) {
        const auto focused = reader.elementAttribute("AXFocusedUIElement", root(), Finder::elementReadTimeout);
        const auto window = reader.elementAttribute("AXFocusedWindow", root(), Finder::elementReadTimeout);
        if (!focused) return std::nullopt;
        return Finder::findViaFocusChain(*focused, window, pageURL, true, kind, policy, reader, isCancelled);
    }

    std::optional<Candidate> chromeCandidate() {
        return viaFocusChain(std::string(docsDocumentURL), GoogleDocsBrowserKind::chrome, chromePolicy);
    }

    std::optional<Candidate> byTraversal(std::string_view start, const std::string& pageURL,
                                         const Finder::CancellationCheck& isCancelled = {}) {
        return Finder::findByBoundedTraversal(element(start), pageURL, true, GoogleDocsBrowserKind::chrome,
                                              chromePolicy, reader, isCancelled);
    }
};

TEST_F(GoogleDocsEditorDiscoveryTest, ChromeFindsTheTextTargetThroughTheFocusChain) {
    launch("Chrome/document.json");
    const std::optional<AXUIElement> application = root();
    const auto pageURL = GoogleDocsBrowserURLExtractor::extractFromFocusedAncestry(application, reader);
    ASSERT_EQ(pageURL, std::string(docsDocumentURL));

    const auto candidate = viaFocusChain(*pageURL, GoogleDocsBrowserKind::chrome, chromePolicy,
                                         Finder::currentTaskCancellation());
    ASSERT_TRUE(candidate);
    EXPECT_TRUE(is(candidate->element, "text-target"));
    EXPECT_TRUE(is(candidate->webArea, "web-area"));
    EXPECT_TRUE(is(candidate->editorElement, "appview"));
    EXPECT_TRUE(is(candidate->caretElement, "caret"));
    EXPECT_TRUE(is(candidate->pageContentElement, "page-content"));
    EXPECT_TRUE(is(candidate->fontFamilyElement, "font-family"));
    EXPECT_TRUE(is(candidate->fontSizeElement, "font-size"));
    EXPECT_TRUE(is(candidate->zoomElement, "zoom"));
    EXPECT_TRUE(is(candidate->boldElement, "bold"));
    EXPECT_TRUE(is(candidate->italicElement, "italic"));
    EXPECT_TRUE(is(candidate->underlineElement, "underline"));
    // Captured by the scan, so settled without searching.
    EXPECT_TRUE(is(candidate->officeEditingFileExtensionElement, "office-control"));
    EXPECT_TRUE(candidate->officeEditingOwnershipDiscoveryWasConclusive);
    EXPECT_EQ(candidate->pageURL, docsDocumentURL);
    EXPECT_EQ(candidate->role, "AXTextArea");
    EXPECT_EQ(candidate->domIdentifier, "docs-texteventtarget-descendant");
    EXPECT_EQ(candidate->description, "Document content");
    EXPECT_EQ(candidate->windowTitle, "Quarterly plan - Google Docs - Google Chrome");
    EXPECT_EQ(candidate->webAreaTitle, "Quarterly plan - Google Docs");
    EXPECT_EQ(candidate->composeFrame, (SuggestionRect{100.4, 200.5, 816, 1056.2}));
    EXPECT_EQ(candidate->accessibilityProof,
              (GoogleDocsAccessibilityProof{.browserKind = GoogleDocsBrowserKind::chrome,
                                            .hasBrailleOffsetCalculator = true,
                                            .hasAriaSpeakable = false,
                                            .hasRequiredEditorAccessibility = true}));
    EXPECT_TRUE(GoogleDocsStructuralNodeValidator::hasValidStructuralNodes(
        *candidate, GoogleDocsCachedCandidateValidation::domIdentifiedEditorStructure, true, reader, {}));

    const auto surfaceID = GoogleDocsSurfaceIdentity::surfaceID(GoogleDocsBrowserKind::chrome, candidate->pageURL,
                                                                candidate->webAreaTitle, candidate->composeFrame);
    EXPECT_EQ(surfaceID, "googleDocs.chrome:1AbC_dEf-123:t.0:100x201x816x1056");
    EXPECT_EQ(GoogleDocsSurfaceIdentity::documentID(surfaceID), "1AbC_dEf-123");
    EXPECT_EQ(GoogleDocsSurfaceIdentity::documentTabID(surfaceID), "t.0");
}

TEST_F(GoogleDocsEditorDiscoveryTest, SafariFindsTheTextAreaWithTheAddressFieldsURL) {
    launch("Safari/document.json");
    const std::optional<AXUIElement> application = root();
    // The address field comes before the web area, whose URL carries a fragment.
    const auto pageURL = GoogleDocsBrowserURLExtractor::extract(application, reader);
    ASSERT_EQ(pageURL, "https://docs.google.com/document/d/1AbC_dEf-123/edit?tab=t.0");

    const auto candidate = viaFocusChain(*pageURL, GoogleDocsBrowserKind::safari, Policy::focusedWindow);
    ASSERT_TRUE(candidate);
    EXPECT_TRUE(is(candidate->element, "text-area"));
    EXPECT_TRUE(is(candidate->webArea, "web-area"));
    EXPECT_TRUE(is(candidate->editorElement, "appview"));
    EXPECT_TRUE(is(candidate->caretElement, "caret"));
    EXPECT_TRUE(is(candidate->pageContentElement, "page-content"));
    EXPECT_TRUE(is(candidate->fontFamilyElement, "font-family"));
    EXPECT_TRUE(is(candidate->fontSizeElement, "font-size"));
    EXPECT_FALSE(candidate->zoomElement);
    EXPECT_FALSE(candidate->boldElement);
    // The text ends in the marker and the bounded search proved the control absent.
    EXPECT_FALSE(candidate->officeEditingFileExtensionElement);
    EXPECT_TRUE(candidate->officeEditingOwnershipDiscoveryWasConclusive);
    EXPECT_EQ(candidate->role, "AXTextArea");
    EXPECT_EQ(candidate->domIdentifier, "");
    EXPECT_EQ(candidate->description, "Document content");
    EXPECT_EQ(candidate->windowTitle, "Quarterly plan - Google Docs");
    EXPECT_EQ(candidate->composeFrame, (SuggestionRect{80, 160, 816.5, 1056}));
    EXPECT_EQ(candidate->accessibilityProof,
              (GoogleDocsAccessibilityProof{.browserKind = GoogleDocsBrowserKind::safari,
                                            .hasBrailleOffsetCalculator = false,
                                            .hasAriaSpeakable = true,
                                            .hasRequiredEditorAccessibility = true}));
    EXPECT_TRUE(GoogleDocsStructuralNodeValidator::hasValidStructuralNodes(
        *candidate, GoogleDocsCachedCandidateValidation::focusedDocumentTextAreaStructure, true, reader, {}));
    // Safari's editor carries no DOM-identified structure.
    EXPECT_FALSE(GoogleDocsStructuralNodeValidator::hasValidStructuralNodes(
        *candidate, GoogleDocsCachedCandidateValidation::domIdentifiedEditorStructure, false, reader, {}));

    const auto surfaceID = GoogleDocsSurfaceIdentity::surfaceID(GoogleDocsBrowserKind::safari, candidate->pageURL,
                                                                candidate->webAreaTitle, candidate->composeFrame);
    EXPECT_EQ(surfaceID, "googleDocs.safari:1AbC_dEf-123:t.0:80x160x817x1056");
}

TEST_F(GoogleDocsEditorDiscoveryTest, FocusOnTheWebAreaIsFoundOnlyByTheBoundedTraversal) {
    launch("Chrome/document.json");
    setElement("application", "AXFocusedUIElement", "web-area");
    EXPECT_FALSE(chromeCandidate());

    const auto candidate = byTraversal("window", std::string(docsDocumentURL));
    ASSERT_TRUE(candidate);
    EXPECT_TRUE(is(candidate->element, "text-target"));
    EXPECT_TRUE(is(candidate->webArea, "web-area"));
}

TEST_F(GoogleDocsEditorDiscoveryTest, PagesThatAreNotProvenYieldNoEditor) {
    struct Case {
        const char* name;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"no braille offset calculator",
         [this] { setString("braille-calculator", "AXDOMIdentifier", "docs-other"); }},
        {"web area of another tab",
         [this] {
             setString("web-area", "AXURL", "https://docs.google.com/document/d/1AbC_dEf-123/edit?tab=t.7");
         }},
        {"web area of another document",
         [this] { setString("web-area", "AXURL", "https://docs.google.com/document/d/other/edit"); }},
        {"text target without the editor identity",
         [this] {
             setString("text-target", "AXDOMIdentifier", "other");
             setString("text-target", "AXDescription", "Comment");
         }},
        {"empty frame", [this] {
             host->setAttribute(processIdentifier, "appview", "AXSize",
                                ax::Answer::of(ax::Value::size({816, 0})));
         }},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        desktop.reset();
        launch("Chrome/document.json");
        testCase.change();
        EXPECT_FALSE(chromeCandidate());
    }
}

TEST_F(GoogleDocsEditorDiscoveryTest, WithoutTheEditorViewTheWebAreaFramesTheDocument) {
    launch("Chrome/document.json");
    setString("appview", "AXDOMIdentifier", "kix-other");
    const auto candidate = chromeCandidate();
    ASSERT_TRUE(candidate);
    EXPECT_TRUE(is(candidate->editorElement, "web-area"));
    EXPECT_EQ(candidate->composeFrame, (SuggestionRect{0, 120, 1280, 800}));
}

TEST_F(GoogleDocsEditorDiscoveryTest, OfficeOwnershipIsConclusiveOnlyWhenTheSearchCouldBeComplete) {
    launch("Chrome/document.json");
    // The scan no longer captures the control, so ownership comes from the text and a search.
    setString("office-control", "AXDOMIdentifier", "docs-other");
    auto candidate = chromeCandidate();
    ASSERT_TRUE(candidate);
    EXPECT_FALSE(candidate->officeEditingFileExtensionElement);
    EXPECT_TRUE(candidate->officeEditingOwnershipDiscoveryWasConclusive);

    // A node wider than the child cap may hide the control.
    for (int index = 0; index < 121; ++index) {
        ax::SimulatedElement child;
        child.id = "wide-" + std::to_string(index);
        host->addElement(processIdentifier, "docs-toolbar", std::move(child));
    }
    candidate = chromeCandidate();
    ASSERT_TRUE(candidate);
    EXPECT_FALSE(candidate->officeEditingOwnershipDiscoveryWasConclusive);

    // Text without a trailing marker leaves ownership open without searching.
    desktop.reset();
    launch("Chrome/document.json");
    setString("office-control", "AXDOMIdentifier", "docs-other");
    ASSERT_EQ(ax::setAttributeValue(element("text-target"), "AXValue", ax::Value::string("Quarterly notes")), ax::success);
    host->clearRequests();
    candidate = chromeCandidate();
    ASSERT_TRUE(candidate);
    EXPECT_FALSE(candidate->officeEditingOwnershipDiscoveryWasConclusive);
    EXPECT_EQ(host->requestCount("office-leaf", "AXDOMIdentifier"), 1u);  // the scan's read only
}

// A page built to make discovery expensive: the document's web area sits under twelve wrappers,
// so the web-area search from every wrapper finds it again, and holds 2,000 nodes with nothing
// focused.
std::string adversarialPageJSON() {
    std::string leaves;
    std::string groups;
    for (int group = 0; group < 20; ++group) {
        std::string children;
        for (int leaf = 0; leaf < 99; ++leaf) {
            if (!children.empty()) children += ",";
            children += R"({"attributes": {"AXRole": "AXStaticText", "AXValue": "x"}})";
        }
        if (!groups.empty()) groups += ",";
        groups += R"({"attributes": {"AXRole": "AXGroup"}, "children": [)" + children + "]}";
    }
    std::string tree = R"({"id": "web-area", "attributes": {"AXRole": "AXWebArea", "AXURL": {"url": ")" +
                       std::string(docsDocumentURL) + R"("}}, "children": [)" + groups + "]}";
    for (int wrapper = 0; wrapper < 12; ++wrapper) {
        tree = R"({"attributes": {"AXRole": "AXGroup"}, "children": [)" + tree + "]}";
    }
    return R"({"application": {"processIdentifier": 6301, "bundleIdentifier": "com.google.Chrome", "name": "Chrome"},
               "root": {"id": "application", "attributes": {"AXRole": "AXApplication"}, "children": [
                 {"id": "window", "attributes": {"AXRole": "AXWindow"}, "children": [)" +
           tree + "]}]}}";
}

TEST_F(GoogleDocsEditorDiscoveryTest, TheBoundedTraversalStaysWithinItsBoundsOnAnAdversarialPage) {
    processIdentifier = desktop.launchFromJSON(adversarialPageJSON());
    host = desktop.accessibility();

    EXPECT_FALSE(byTraversal("window", std::string(docsDocumentURL)));
    // The web area is tried once, and its focus walk reads at most 900 nodes: unbounded and
    // repeated from every wrapper it would read all 2,000 thirteen times.
    EXPECT_LE(host->requestCount("AXFocused"), 900u);
    // Each node's own web-area search reaches into at most 900 nodes below it, and a node lies
    // below at most fifteen of the walk's nodes.
    EXPECT_LE(host->requests().size(), 15u * 900u * 3u + 2u * 900u);
}

TEST_F(GoogleDocsEditorDiscoveryTest, ACancelledCheckStopsDiscoveryAtTheNextStep) {
    processIdentifier = desktop.launchFromJSON(adversarialPageJSON());
    host = desktop.accessibility();

    int checks = 0;
    std::optional<size_t> requestsWhenCancelled;
    const Finder::CancellationCheck cancelAfterFortySteps = [&] {
        if (++checks <= 40) return false;
        if (!requestsWhenCancelled) requestsWhenCancelled = host->requests().size();
        return true;
    };
    EXPECT_FALSE(byTraversal("window", std::string(docsDocumentURL), cancelAfterFortySteps));
    ASSERT_TRUE(requestsWhenCancelled);
    EXPECT_EQ(host->requests().size(), *requestsWhenCancelled);

    // The focus chain and its fallback ask too.
    desktop.reset();
    launch("Chrome/document.json");
    host->clearRequests();
    EXPECT_FALSE(viaFocusChain(std::string(docsDocumentURL), GoogleDocsBrowserKind::chrome, chromePolicy,
                               [] { return true; }));
    EXPECT_LE(host->requests().size(), 2u);  // the test's own two reads of the root
}

}  // namespace
}  // namespace corvaline::testing
