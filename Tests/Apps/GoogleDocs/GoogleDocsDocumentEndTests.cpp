#include "Apps/GoogleDocs/Chrome/Extraction/GoogleDocsChromeTerminalDocumentEndReader.h"
#include "Apps/GoogleDocs/Core/GoogleDocsChromeSelectionResolver.h"
#include "Apps/GoogleDocs/Core/GoogleDocsSafariSelectionResolver.h"
#include "Apps/GoogleDocs/Safari/GoogleDocsSafariTerminalDocumentEndReader.h"

#include "Tests/Apps/GoogleDocs/GoogleDocsTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

namespace corvaline::testing {
namespace CORVALINE_FILE_LOCAL {

using Recovery = GoogleDocsTerminalBoundaryCacheRecovery;
using ChromeReason = GoogleDocsChromeTerminalDocumentEndRejectionReason;
using SafariReason = GoogleDocsSafariTerminalDocumentEndRejectionReason;

const std::string marker(docsMarker);

class GoogleDocsDocumentEndTest : public GoogleDocsPageTest {
protected:
    void launchChrome() {
        launch("Chrome/word-document-end.json");
        candidate = discover(GoogleDocsBrowserKind::chrome);
        ASSERT_TRUE(candidate);
        ASSERT_TRUE(is(candidate->officeEditingFileExtensionElement, "office-control"));
    }
    void launchSafari() {
        launch("Safari/word-document-end.json");
        candidate = discover(GoogleDocsBrowserKind::safari);
        ASSERT_TRUE(candidate);
        ASSERT_TRUE(is(candidate->officeEditingFileExtensionElement, "office-control"));
    }

    GoogleDocsSelectionResolution resolveChrome(int64_t location = 20, int64_t length = 0) {
        return GoogleDocsChromeSelectionResolver().resolve(*candidate, {location, length}, reader);
    }
    GoogleDocsSelectionResolution resolveSafari(int64_t location = 27, int64_t length = 0) {
        return GoogleDocsSafariSelectionResolver().resolve(*candidate, {location, length}, reader);
    }

    GoogleDocsChromeTerminalDocumentEndRead readChrome(int64_t location = 20) {
        const auto raw = reader.stringAttribute("AXValue", candidate->element, 0.03f).value_or("");
        return GoogleDocsChromeTerminalDocumentEndReader::read(candidate->element,
                                                               candidate->officeEditingFileExtensionElement, raw,
                                                               {location, 0}, reader);
    }
    std::optional<ChromeReason> chromeRejection(int64_t location = 20) {
        const auto read = readChrome(location);
        if (const auto* rejected = read.as<GoogleDocsChromeTerminalDocumentEndRead::Rejected>()) {
            return rejected->rejection.reason;
        }
        return std::nullopt;
    }
    std::optional<SafariReason> safariRejection(int64_t location = 27) {
        const auto raw = reader.stringAttribute("AXValue", candidate->element, 0.03f).value_or("");
        const auto markerCandidate = GoogleDocsTerminalMarkerParser::parse(raw);
        if (!markerCandidate) return SafariReason::invalidReportedSelection;
        const auto read =
            GoogleDocsSafariTerminalDocumentEndReader::read(*candidate, raw, *markerCandidate, {location, 0}, reader);
        if (const auto* rejected = read.as<GoogleDocsSafariTerminalDocumentEndRead::Rejected>()) {
            return rejected->rejection.reason;
        }
        return std::nullopt;
    }

    // Requests made of any element but the editor's own text element.
    size_t requestsBelowTheEditor(std::string_view editor) const {
        size_t count = 0;
        for (const auto& request : host->requests()) {
            if (request.elementId != editor) ++count;
        }
        return count;
    }

    std::optional<Candidate> candidate;
};

TEST_F(GoogleDocsDocumentEndTest, ChromeProvesTheSemanticEndBehindALaggingCaret) {
    launchChrome();
    const auto resolution = resolveChrome(20);
    EXPECT_EQ(resolution.reportedSelectedRange, (GoogleDocsTextRange{20, 0}));
    EXPECT_EQ(resolution.semanticSelectedRange, (GoogleDocsTextRange{26, 0}));
    ASSERT_TRUE(resolution.rawAXDocumentText);
    const auto* proof = resolution.terminalBoundaryRead.provenProof();
    ASSERT_TRUE(proof);
    EXPECT_EQ(proof->markerIdentifier, marker);
    EXPECT_EQ(proof->semanticSelectedRange, (GoogleDocsTextRange{26, 0}));
    EXPECT_EQ(proof->rawDocumentUTF16Length, 64);
    EXPECT_EQ(proof->diagnosticFields, (std::map<std::string, std::string>{
                                           {"officeEditingFileExtension", ".DOCX"},
                                           {"markerIdentifier", marker},
                                           {"markerLineBreakUTF16Length", "2"},
                                           {"semanticGroupUTF16Length", "10"},
                                           {"semanticFragmentCount", "2"},
                                           {"semanticNonemptyFragmentCount", "2"},
                                           {"terminalFragmentUTF16Length", "5"},
                                       }));
    // The no-break space of the raw text is a space in the placement's document text.
    EXPECT_EQ(resolution.placementDocumentContext,
              GoogleDocsPlacementDocumentContext::verifiedDocument("Quarterly notes\nNext steps", {26, 0}, marker));

    const auto read = readChrome(20);
    const auto* proven = read.as<GoogleDocsChromeTerminalDocumentEndRead::Proven>();
    ASSERT_TRUE(proven);
    EXPECT_EQ(proven->proof.terminalFragmentObservedWidth, 38.5);
    EXPECT_EQ(proven->proof.terminalFragmentIdentity, reader.stableIdentity(element("fragment-2")));
    EXPECT_EQ(proven->proof.documentDirectChildCount, 3);
}

TEST_F(GoogleDocsDocumentEndTest, ChromeChangesBetweenTheReadingsAreRetryable) {
    struct Case {
        const char* id;
        const char* attribute;
        std::string first;
        std::string second;
        const char* reason;
        Recovery recovery;
    };
    const Case cases[] = {
        {"fragment-2", "AXValue", "steps", "steps!", "semanticFragmentValueChanged", Recovery::none},
        {"office-control", "AXDescription", "Microsoft Word format", "Microsoft Excel format",
         "officeEditingStructureChanged", Recovery::invalidateCachedOfficeEditingElement},
        {"marker-leaf", "AXValue", marker, "0F2504E0-4F89-41D3-9A0C-0305E82C3301", "markerLeafValueChanged",
         Recovery::none},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.reason);
        desktop.reset();
        launchChrome();
        answerInTurn(testCase.id, testCase.attribute, stringsInTurn({testCase.first, testCase.second}));
        const auto resolution = resolveChrome();
        EXPECT_EQ(resolution.terminalBoundaryRead,
                  GoogleDocsTerminalBoundaryRead::rejected({.diagnosticReason = testCase.reason,
                                                            .isRetryable = true,
                                                            .cacheRecovery = testCase.recovery}));
        EXPECT_EQ(resolution.semanticSelectedRange, (GoogleDocsTextRange{20, 0}));
        // A rejection still leaves the text before the reported caret to the placement.
        EXPECT_TRUE(resolution.placementDocumentContext.is<GoogleDocsPlacementDocumentContext::VerifiedDocument>());
    }
}

TEST_F(GoogleDocsDocumentEndTest, ChromeRejectionsCarryWhatWasObservedBeforeThem) {
    launchChrome();
    setRange("marker-group", 1);
    const auto read = readChrome();
    const auto* rejected = read.as<GoogleDocsChromeTerminalDocumentEndRead::Rejected>();
    ASSERT_TRUE(rejected);
    const auto& rejection = rejected->rejection;
    EXPECT_EQ(rejection.reason, ChromeReason::markerGroupSelectionUnsupported);
    EXPECT_EQ(rejection.reportedSelectedRange, (GoogleDocsTextRange{20, 0}));
    EXPECT_EQ(rejection.rawSemanticEndUTF16Location, 26);
    EXPECT_EQ(rejection.observedParentSelectedRange, (GoogleDocsTextRange{20, 0}));
    EXPECT_EQ(rejection.documentDirectChildCount, 3);
    EXPECT_EQ(rejection.markerGroupSelectedRange, (GoogleDocsTextRange{1, 0}));
    // Not reached yet.
    EXPECT_FALSE(rejection.markerChildCount);
    EXPECT_FALSE(rejection.semanticFragmentCount);
}

TEST_F(GoogleDocsDocumentEndTest, ChromeDocumentEndTable) {
    struct Case {
        const char* name;
        std::function<void()> change;
        int64_t location;
        std::optional<ChromeReason> reason;
    };
    const auto addFragments = [this](int count) {
        for (int index = 0; index < count; ++index) {
            const auto id = addChild("semantic-group", {{"AXRole", "AXStaticText"}, {"AXValue", ""}});
            setRange(id, 0);
        }
    };
    const Case cases[] = {
        {"the fixture", [] {}, 20, std::nullopt},
        {"caret at the semantic end", [this] { setRange("text-target", 26); }, 26, std::nullopt},
        {"caret past the semantic end", [this] { setRange("text-target", 27); }, 27,
         ChromeReason::reportedSelectionAfterSemanticEnd},
        {"64 fragments, trailing ones empty", [&] { addFragments(62); }, 20, std::nullopt},
        {"65 fragments", [&] { addFragments(63); }, 20, ChromeReason::semanticFragmentCountUnsupported},
        {"fragments longer than the text",
         [this] { setString("fragment-1", "AXValue", "Quarterly notes, and more and more text, Next "); }, 20,
         ChromeReason::semanticFragmentLengthOverflow},
        {"fragments that are not the end of the text", [this] { setString("fragment-1", "AXValue", "Last "); }, 20,
         ChromeReason::semanticTextDoesNotMatchRawSuffix},
        {"a lower-case extension", [this] { setString("office-leaf", "AXValue", ".docx"); }, 20,
         ChromeReason::unsupportedOfficeEditingFileExtension},
        {"a terminal fragment lagging behind", [this] { setRange("fragment-2", 0); }, 20,
         ChromeReason::terminalFragmentSelectionLagging},
        {"all fragments empty",
         [this] {
             setString("fragment-1", "AXValue", "");
             setString("fragment-2", "AXValue", "");
         },
         20, ChromeReason::semanticFragmentTextEmpty},
        {"another marker in the leaf",
         [this] { setString("marker-leaf", "AXValue", "0F2504E0-4F89-41D3-9A0C-0305E82C3301"); }, 20,
         ChromeReason::markerLeafValueMismatch},
        {"a selection at another caret", [this] { setRange("text-target", 19); }, 20,
         ChromeReason::initialParentSelectionMismatch},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        desktop.reset();
        launchChrome();
        testCase.change();
        EXPECT_EQ(chromeRejection(testCase.location), testCase.reason);
    }
}

TEST_F(GoogleDocsDocumentEndTest, AProofReadsEachFragmentFourTimes) {
    launchChrome();
    host->clearRequests();
    const auto resolution = resolveChrome();
    ASSERT_TRUE(resolution.terminalBoundaryRead.provenProof());
    for (const char* fragment : {"fragment-1", "fragment-2"}) {
        SCOPED_TRACE(fragment);
        EXPECT_EQ(host->requestCount(fragment, "AXRole") + host->requestCount(fragment, "AXValue"), 4u);
    }
    // The paragraph before the semantic group is not read at all.
    EXPECT_EQ(host->requestCount("paragraph-text", "AXValue"), 0u);

    // The most fragments a proof accepts, the added ones empty and trailing.
    std::vector<std::string> fragments{"fragment-1", "fragment-2"};
    while (fragments.size() < GoogleDocsChromeTerminalDocumentEndReader::maximumFragmentCount) {
        fragments.push_back(addChild("semantic-group", {{"AXRole", "AXStaticText"}, {"AXValue", ""}}));
        setRange(fragments.back(), 0);
    }
    host->clearRequests();
    ASSERT_TRUE(resolveChrome().terminalBoundaryRead.provenProof());
    size_t fragmentRequests = 0;
    for (const auto& fragment : fragments) {
        SCOPED_TRACE(fragment);
        EXPECT_EQ(host->requestCount(fragment, "AXRole") + host->requestCount(fragment, "AXValue"), 4u);
        for (const auto& request : host->requests()) fragmentRequests += request.elementId == fragment ? 1 : 0;
    }
    // Besides, only the terminal and the last fragment's selections and the terminal's frame.
    EXPECT_LE(fragmentRequests, 4u * fragments.size() + 6u);
}

TEST_F(GoogleDocsDocumentEndTest, TextWithoutAMarkerIsReadNoFurtherInEitherBrowser) {
    launchChrome();
    setString("text-target", "AXValue", "Quarterly notes");
    setRange("text-target", 15);
    host->clearRequests();
    auto resolution = resolveChrome(15);
    EXPECT_EQ(resolution.terminalBoundaryRead, GoogleDocsTerminalBoundaryRead::notPresent());
    EXPECT_EQ(resolution.placementDocumentContext,
              GoogleDocsPlacementDocumentContext::verifiedDocument("Quarterly notes", {15, 0}, std::nullopt));
    EXPECT_EQ(requestsBelowTheEditor("text-target"), 0u);
    // Beyond the text: no document context.
    EXPECT_EQ(resolveChrome(16).placementDocumentContext, GoogleDocsPlacementDocumentContext::unavailable());
    // Invisible characters before the caret leave the context text.
    setString("text-target", "AXValue", "a\u200Bb");
    EXPECT_EQ(resolveChrome(3).placementDocumentContext,
              GoogleDocsPlacementDocumentContext::verifiedDocument("ab", {2, 0}, std::nullopt));

    desktop.reset();
    launchSafari();
    // The last 36 characters are no UUID.
    setString("text-area", "AXValue", "Quarterly notes \nNext steps\n3F2504E0-4F89-41D3-9A0C-0305E82C33ZZ");
    host->clearRequests();
    resolution = resolveSafari();
    EXPECT_EQ(resolution.terminalBoundaryRead, GoogleDocsTerminalBoundaryRead::notPresent());
    EXPECT_EQ(resolution.semanticSelectedRange, (GoogleDocsTextRange{27, 0}));
    EXPECT_EQ(requestsBelowTheEditor("text-area"), 0u);
}

TEST_F(GoogleDocsDocumentEndTest, SafariProvesTheEndWithTheHostsOwnContext) {
    launchSafari();
    const auto resolution = resolveSafari();
    const auto* proof = resolution.terminalBoundaryRead.provenProof();
    ASSERT_TRUE(proof);
    EXPECT_EQ(proof->semanticSelectedRange, (GoogleDocsTextRange{27, 0}));
    EXPECT_EQ(proof->diagnosticFields, (std::map<std::string, std::string>{
                                           {"officeEditingShape", "flatButton"},
                                           {"markerIdentifier", marker},
                                           {"markerSeparatorUTF16Length", "1"},
                                           {"documentDirectChildCount", "2"},
                                           {"semanticFragmentCount", "2"},
                                           {"semanticGroupUTF16Length", "27"},
                                       }));
    EXPECT_EQ(resolution.placementDocumentContext, GoogleDocsPlacementDocumentContext::hostDefault());

    // Typing before the settlement re-read.
    const std::string raw = *reader.stringAttribute("AXValue", element("text-area"), 0.03f);
    answerInTurn("text-area", "AXValue", stringsInTurn({raw, raw, "x" + raw}));
    EXPECT_EQ(resolveSafari().terminalBoundaryRead,
              GoogleDocsTerminalBoundaryRead::rejected(
                  {.diagnosticReason = "documentStateChanged", .isRetryable = true, .cacheRecovery = Recovery::none}));
}

TEST_F(GoogleDocsDocumentEndTest, SafariDocumentEndTable) {
    struct Case {
        const char* name;
        std::function<void()> change;
        int64_t location;
        std::optional<SafariReason> reason;
    };
    const auto text = [this](const std::string& value, int64_t caret) {
        setString("text-area", "AXValue", value + "\n" + marker);
        setRange("text-area", caret);
    };
    const Case cases[] = {
        {"the fixture", [] {}, 27, std::nullopt},
        {"one unit before the end", [] {}, 26, SafariReason::reportedSelectionNotAtSemanticEnd},
        {"a description in another letter case",
         [this] { setString("text-area", "AXDescription", "document content"); }, 27,
         SafariReason::unsupportedFocusedDescription},
        {"the extension in upper case in the title",
         [this] { setString("window", "AXTitle", "QUARTERLY PLAN.DOCX - Google Docs"); }, 27, std::nullopt},
        {"no extension in the title", [this] { setString("window", "AXTitle", "Quarterly plan - Google Docs"); }, 27,
         SafariReason::unsupportedOfficeEditingWindowTitle},
        {"one class missing", [this] { setClasses("office-control", {"office-editing-file-extension"}); }, 27,
         SafariReason::unsupportedOfficeEditingControlClasses},
        {"a single-space fragment",
         [&] {
             setString("fragment-2", "AXValue", " ");
             text("Quarterly notes \n ", 18);
         },
         18, std::nullopt},
        {"an empty fragment", [this] { setString("fragment-2", "AXValue", ""); }, 27, SafariReason::semanticFragmentTextEmpty},
        {"a and b",
         [&] {
             setString("fragment-1", "AXValue", "a");
             setString("fragment-2", "AXValue", "b");
             text("a \nb", 4);
         },
         4, std::nullopt},
        {"a and b against a text without the line feed",
         [&] {
             setString("fragment-1", "AXValue", "a");
             setString("fragment-2", "AXValue", "b");
             text("a b", 3);
         },
         3, SafariReason::semanticTextDoesNotMatchRawSuffix},
        {"a marker group of two", [this] { addChild("marker-group", {{"AXRole", "AXStaticText"}}); }, 27,
         SafariReason::markerChildCountUnsupported},
        {"a marker leaf edited elsewhere", [this] { setElement("marker-leaf", "AXEditableAncestor", "web-area"); }, 27,
         SafariReason::markerEditableAncestorMismatch},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        desktop.reset();
        launchSafari();
        testCase.change();
        // The window title is the candidate's, taken at discovery; a text area that no longer
        // passes discovery keeps the candidate found before.
        if (auto again = discover(GoogleDocsBrowserKind::safari)) candidate = std::move(again);
        EXPECT_EQ(safariRejection(testCase.location), testCase.reason);
    }
    // The proof counts the joined text.
    desktop.reset();
    launchSafari();
    setString("fragment-1", "AXValue", "a");
    setString("fragment-2", "AXValue", "b");
    text("a \nb", 4);
    const auto resolution = resolveSafari(4);
    const auto* proof = resolution.terminalBoundaryRead.provenProof();
    ASSERT_TRUE(proof);
    EXPECT_EQ(proof->diagnosticFields.at("semanticGroupUTF16Length"), "4");
}

TEST_F(GoogleDocsDocumentEndTest, InvalidReportedRangesAreRejectedBeforeAnyRead) {
    launchChrome();
    host->clearRequests();
    const auto chrome = resolveChrome(5, 1);
    EXPECT_EQ(chrome.terminalBoundaryRead,
              GoogleDocsTerminalBoundaryRead::rejected(
                  {.diagnosticReason = "invalidReportedSelection", .isRetryable = false, .cacheRecovery = Recovery::none}));
    EXPECT_FALSE(chrome.rawAXDocumentText);
    EXPECT_EQ(chrome.placementDocumentContext, GoogleDocsPlacementDocumentContext::unavailable());
    EXPECT_TRUE(host->requests().empty());

    desktop.reset();
    launchSafari();
    const auto safari = resolveSafari(5, 1);
    EXPECT_EQ(safari.terminalBoundaryRead, chrome.terminalBoundaryRead);
    EXPECT_EQ(safari.placementDocumentContext, GoogleDocsPlacementDocumentContext::hostDefault());

    // An unreadable text is retryable.
    host->setFault(processIdentifier, "text-area", "AXValue", ax::SimulatedFault{.error = ax::cannotComplete});
    EXPECT_EQ(resolveSafari().terminalBoundaryRead,
              GoogleDocsTerminalBoundaryRead::rejected(
                  {.diagnosticReason = "rawDocumentTextUnavailable", .isRetryable = true, .cacheRecovery = Recovery::none}));
}

}  // namespace
}  // namespace corvaline::testing
