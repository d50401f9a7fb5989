#include "Platform/Core/Concurrency/Task.h"

#include "Tests/Apps/GoogleDocs/GoogleDocsFacadeTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace corvaline::testing {
namespace CORVALINE_FILE_LOCAL {

using Attempt = GoogleDocsSurfaceContractsReadAttempt;
using FactsAttempt = GoogleDocsComposeFactsReadAttempt;
using Kind = GoogleDocsComposeBoundaryKind;

// What a contracts read answered, flattened for tables.
struct Outcome {
    enum class Is { available,
                    retryable,
                    definitive } is = Is::available;
    std::string reason;
    bool operator==(const Outcome&) const = default;
};
Outcome outcome(const Attempt& attempt) {
    if (attempt.is<Attempt::RetryableUnavailable>()) return {Outcome::Is::retryable, *attempt.reason()};
    if (attempt.is<Attempt::DefinitiveUnavailable>()) return {Outcome::Is::definitive, *attempt.reason()};
    return {};
}
Outcome retryable(std::string reason) { return {Outcome::Is::retryable, std::move(reason)}; }
Outcome definitive(std::string reason) { return {Outcome::Is::definitive, std::move(reason)}; }
std::ostream& operator<<(std::ostream& out, const Outcome& value) {
    return out << static_cast<int>(value.is) << ":" << value.reason;
}

class GoogleDocsSurfaceAdapterTest : public GoogleDocsFacadeTest {
protected:
    // A truth scope that asks for cached structure only.
    static Buffer cachedStructureOnly() { return Buffer({.truthScopeID = "scope"}); }
    static Buffer otherDocument() {
        return Buffer({.expectedDocumentID = "another-document", .expectedDocumentTabID = "t.0"});
    }

    // One edit of the freshly opened page per row, then the open facade's contracts read.
    struct ReasonCase {
        const char* name;
        std::function<void()> edit;
        Buffer buffer;
        Outcome expected;
        bool hasRoot = true;
    };
    void expectReasons(GoogleDocsBrowserKind browser, const std::vector<ReasonCase>& cases) {
        for (const auto& testCase : cases) {
            SCOPED_TRACE(testCase.name);
            if (browser == GoogleDocsBrowserKind::chrome) {
                openChromePage();
            } else {
                openSafariPage();
            }
            facade().invalidateRetainedSurfaceObservation();
            testCase.edit();
            const auto root = testCase.hasRoot ? std::optional(this->root()) : std::nullopt;
            EXPECT_EQ(outcome(facade().surfaceContractsReadAttempt(root, std::nullopt, 7, testCase.buffer)),
                      testCase.expected);
        }
    }
};

TEST_F(GoogleDocsSurfaceAdapterTest, ChromeServesContractsAtTheDocumentEnd) {
    openChromePage();
    ASSERT_TRUE(chrome.requiresStructuralDiscovery());
    const auto attempt = chrome.surfaceContractsReadAttempt(root(), std::nullopt, 7, Buffer::empty());
    const auto* read = attempt.availableValue();
    ASSERT_TRUE(read) << attempt.reason().value_or("");
    EXPECT_EQ(read->contracts.product.userDraft, chromeDraft);
    EXPECT_EQ(read->contracts.product.pageURL, docsDocumentURL);
    EXPECT_EQ(read->contracts.suggestionSurface.draft, chromeDraft);
    EXPECT_EQ(read->contracts.suggestionSurface.surfaceID, surfaceID);
    EXPECT_EQ(read->contracts.suggestionSurface.revisionId, 7u);
    EXPECT_EQ(read->observation.draftSource, GoogleDocsDraftSource::verifiedAXDocumentText);
    ASSERT_TRUE(read->observation.selectionProjectionAnchor);
    EXPECT_EQ(read->observation.selectionProjectionAnchor, facts()->selectionProjectionAnchor);
    // The discovery on the cache's miss was recorded; the next read re-proves it without a walk.
    EXPECT_FALSE(chrome.requiresStructuralDiscovery());
    host->clearRequests();
    EXPECT_EQ(chrome.surfaceContractsReadAttempt(root(), std::nullopt, 7, Buffer::empty()), attempt);
    EXPECT_EQ(host->requestCount("AXFocusedWindow"), 0u);
}

TEST_F(GoogleDocsSurfaceAdapterTest, ChromeContractsReasons) {
    const std::string markerLine = "to share the notes";
    expectReasons(GoogleDocsBrowserKind::chrome, {
                                                     {"no root", [] {}, Buffer::empty(), retryable("focusedEditableUnavailable"), false},
                                                     {"a journal that allows only the cache, and an empty cache", [] {}, cachedStructureOnly(),
                                                      retryable("cachedFocusedEditableUnavailable")},
                                                     {"the journal's document is another", [] {}, otherDocument(), retryable("documentRouteMismatch")},
                                                     {"an unreadable selection", [this] { remove("text-target", "AXSelectedTextRange"); }, Buffer::empty(),
                                                      retryable("selectedRangeUnavailable")},
                                                     {"a selection of one character", [this] { setRange("text-target", 128, 1); }, Buffer::empty(),
                                                      definitive("invalidSelection")},
                                                     {"a caret reported below 0", [this] { setRange("text-target", -1); }, Buffer::empty(),
                                                      definitive("invalidSelection")},
                                                     // The marker proves the end behind a caret the page reports lagging at the start.
                                                     {"a caret at the start", [this] { setRange("text-target", 0); }, Buffer::empty(), Outcome{}},
                                                     {"text typed between the first two readings",
                                                      [this] {
                                                          cacheEditor();
                                                          answerInTurn("text-target", "AXValue", stringsInTurn({rawText(), "x" + rawText()}));
                                                      },
                                                      Buffer::empty(), retryable("factsUnavailable")},
                                                     {"a fragment that changed between two readings of the end",
                                                      [&] {
                                                          cacheEditor();
                                                          answerInTurn("fragment-2", "AXValue", stringsInTurn({markerLine, markerLine + "!"}));
                                                      },
                                                      Buffer::empty(), retryable("terminalDocumentEndProof:semanticFragmentValueChanged")},
                                                     {"an Office control that changed between two readings",
                                                      [this] {
                                                          cacheEditor();
                                                          answerInTurn("office-control", "AXDescription",
                                                                       stringsInTurn({"Microsoft Word format", "Microsoft Excel format"}));
                                                      },
                                                      Buffer::empty(), retryable("terminalDocumentEndProof:officeEditingStructureChanged:discoveryEvicted")},
                                                     // Discovery searched the whole page for the control: its absence is not in doubt.
                                                     {"no Office control", [this] { setString("office-control", "AXDOMIdentifier", "another-control"); },
                                                      Buffer::empty(), definitive("unsupportedBoundary:midLine")},
                                                     {"an Office file the marker proof does not serve", [this] { setString("office-leaf", "AXValue", ".docx"); },
                                                      Buffer::empty(), definitive("unsupportedBoundary:midLine")},
                                                     {"an empty document",
                                                      [this] {
                                                          setString("text-target", "AXValue", "\n\n");
                                                          setRange("text-target", 0);
                                                      },
                                                      Buffer::empty(), definitive("authoritativeEmptyDocument")},
                                                     {"text after the caret",
                                                      [this] {
                                                          setString("text-target", "AXValue", chromeDraft + " more");
                                                          setRange("text-target", units(chromeDraft));
                                                      },
                                                      Buffer::empty(), definitive("unsupportedBoundary:midLine")},
                                                 });
}

TEST_F(GoogleDocsSurfaceAdapterTest, AnEvictingRejectionLeavesTheCacheEmptyAndOthersKeepIt) {
    openChromePage();
    const std::string identity = cacheEditor();
    answerInTurn("fragment-2", "AXValue", stringsInTurn({"to share the notes", "to share the notes!"}));
    EXPECT_EQ(outcome(chrome.surfaceContractsReadAttempt(root(), std::nullopt, 7, Buffer::empty())),
              retryable("terminalDocumentEndProof:semanticFragmentValueChanged"));
    EXPECT_EQ(cachedIdentity(), std::optional(identity));

    openChromePage();
    cacheEditor();
    answerInTurn("office-control", "AXDescription", stringsInTurn({"Microsoft Word format", "Microsoft Excel format"}));
    chrome.surfaceContractsReadAttempt(root(), std::nullopt, 7, Buffer::empty());
    EXPECT_TRUE(chrome.requiresStructuralDiscovery());

    // The suggestion read maintains the cache the same way, without a reason.
    openChromePage();
    answerInTurn("office-control", "AXDescription", stringsInTurn({"Microsoft Word format", "Microsoft Excel format"}));
    EXPECT_FALSE(chrome.suggestionSurfaceState(root(), std::nullopt, 7));
    EXPECT_TRUE(chrome.requiresStructuralDiscovery());
}

TEST_F(GoogleDocsSurfaceAdapterTest, SafariServesContractsAndFallsBackToDiscovery) {
    openSafariPage();
    const auto attempt = safari.surfaceContractsReadAttempt(root(), std::nullopt, 7, Buffer::empty());
    const auto* read = attempt.availableValue();
    ASSERT_TRUE(read) << attempt.reason().value_or("");
    EXPECT_EQ(read->contracts.product.userDraft, safariDraft);
    EXPECT_EQ(read->contracts.product.browserKind, GoogleDocsBrowserKind::safari);
    EXPECT_EQ(read->observation.draftSource, GoogleDocsDraftSource::verifiedAXDocumentText);
    EXPECT_FALSE(read->observation.selectionProjectionAnchor);

    expectReasons(GoogleDocsBrowserKind::safari, {
                                                     {"no root", [] {}, Buffer::empty(), retryable("focusedEditableUnavailable"), false},
                                                     // Safari discovers even when the journal asks for cached structure only.
                                                     {"a journal that allows only the cache, and an empty cache", [] {}, cachedStructureOnly(), Outcome{}},
                                                     {"the journal's document is another", [] {}, otherDocument(), retryable("documentRouteMismatch")},
                                                     {"an unreadable selection", [this] { remove("text-area", "AXSelectedTextRange"); }, Buffer::empty(),
                                                      retryable("selectedRangeUnavailable")},
                                                     {"a selection of one character", [this] { setRange("text-area", 26, 1); }, Buffer::empty(),
                                                      definitive("invalidSelection")},
                                                     {"a caret reported below 0", [this] { setRange("text-area", -1); }, Buffer::empty(),
                                                      definitive("invalidSelection")},
                                                     {"a marker edited elsewhere", [this] { setElement("marker-leaf", "AXEditableAncestor", "web-area"); },
                                                      Buffer::empty(), retryable("terminalDocumentEndProof:markerEditableAncestorMismatch")},
                                                     {"an empty document",
                                                      [this] {
                                                          setString("text-area", "AXValue", "");
                                                          setRange("text-area", 0);
                                                      },
                                                      Buffer::empty(), definitive("authoritativeEmptyDocument")},
                                                     {"text after the caret",
                                                      [this] {
                                                          setString("text-area", "AXValue", safariDraft + " more");
                                                          setRange("text-area", units(safariDraft));
                                                      },
                                                      Buffer::empty(), definitive("unsupportedBoundary:midLine")},
                                                 });
}

// The judgement of facts, in its order: an empty document before the boundary, the boundary
// before the draft, the builders last.
TEST_F(GoogleDocsSurfaceAdapterTest, ContractsJudgeTheFactsInOrder) {
    openChromePage();
    const auto read = facts();
    ASSERT_TRUE(read);
    struct Case {
        const char* name;
        std::function<void(GoogleDocsComposeFacts&)> edit;
        Outcome expected;
    };
    const std::vector<Case> cases{
        {"the document end", [](auto&) {}, Outcome{}},
        {"an empty document at an unsupported boundary",
         [](auto& facts) {
             facts.isAuthoritativelyEmptyDocument = true;
             facts.boundaryKind = Kind::midLine;
         },
         definitive("authoritativeEmptyDocument")},
        {"a visual line end", [](auto& facts) { facts.boundaryKind = Kind::visualLineEnd; },
         definitive("unsupportedBoundary:visualLineEnd")},
        {"an invalid selection", [](auto& facts) { facts.boundaryKind = Kind::invalidSelection; },
         definitive("unsupportedBoundary:invalidSelection")},
        {"mid-line with a draft", [](auto& facts) { facts.boundaryKind = Kind::midLine; },
         definitive("unsupportedBoundary:midLine")},
        {"an unreadable text", [](auto& facts) { facts.boundaryKind = Kind::unreadableDocumentText; },
         retryable("unreadableDocumentText")},
        {"an empty draft at the end", [](auto& facts) { facts.userDraft.clear(); }, retryable("draftUnavailable")},
        {"an empty draft the journal stands in for",
         [](auto& facts) {
             facts.boundaryKind = Kind::inputBufferFallback;
             facts.userDraft.clear();
         },
         retryable("draftUnavailable")},
        {"an editor without the required accessibility",
         [](auto& facts) { facts.accessibilityProof.hasRequiredEditorAccessibility = false; },
         retryable("contractBuildUnavailable")},
        {"a blank surface identifier", [](auto& facts) { facts.surfaceID = " "; }, retryable("contractBuildUnavailable")},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        auto edited = *read;
        testCase.edit(edited);
        EXPECT_EQ(outcome(Core::surfaceContractsReadAttempt(FactsAttempt::available(edited))), testCase.expected);
    }
    // A failed facts read's reason passes through as it is.
    EXPECT_EQ(Core::surfaceContractsReadAttempt(FactsAttempt::retryableUnavailable("factsUnavailable")),
              Attempt::retryableUnavailable("factsUnavailable"));
    EXPECT_EQ(Core::surfaceContractsReadAttempt(FactsAttempt::definitiveUnavailable("invalidSelection")),
              Attempt::definitiveUnavailable("invalidSelection"));
}

// Reads that continue typing in Chrome never walk the tree: the cached editor or nothing.
TEST_F(GoogleDocsSurfaceAdapterTest, ChromeJournalReadsUseTheCacheOnly) {
    openChromePage();
    host->clearRequests();
    EXPECT_FALSE(chrome.suggestionSurfaceRead(root(), std::nullopt, 7, typedOnto(chromeDraft, "es")));
    EXPECT_EQ(host->requests().size(), 0u);
    EXPECT_FALSE(chrome.suggestionSurfaceRead(root(), std::nullopt, 7, cachedStructureOnly()));
    EXPECT_EQ(host->requests().size(), 0u);
    EXPECT_EQ(outcome(chrome.surfaceContractsReadAttempt(root(), std::nullopt, 7, cachedStructureOnly())),
              retryable("cachedFocusedEditableUnavailable"));
    EXPECT_EQ(host->requests().size(), 0u);

    // Once cached, the same journal reads the live path.
    cacheEditor();
    const auto read = chrome.suggestionSurfaceRead(root(), std::nullopt, 7, typedOnto(chromeDraft, "es"));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->surface.draft, chromeDraft);
    EXPECT_EQ(read->surface.proofKind, SuggestionSurfaceProofKind::live);
    EXPECT_EQ(host->requestCount("AXFocusedWindow"), 0u);
}

TEST_F(GoogleDocsSurfaceAdapterTest, ChromeTakesTheProjectedPathWhenThePageConfirmsIt) {
    adoptAuthoritativeRead();
    core.emplace(chrome.core());
    type(" now");
    const auto journalRead = [&] { return chrome.suggestionSurfaceRead(root(), std::nullopt, 9, journal()); };
    EXPECT_FALSE(journalRead());
    cacheEditor();
    host->clearRequests();
    const auto read = journalRead();
    ASSERT_TRUE(read);
    EXPECT_EQ(read->surface.draft, base + " now");
    EXPECT_EQ(read->surface.proofKind, SuggestionSurfaceProofKind::projected);
    EXPECT_EQ(read, projectedRead(journal()));
    EXPECT_EQ(host->requestCount("AXFocusedWindow"), 0u);

    // A projection the page does not confirm falls back to the live read of the same editor.
    const auto live = chrome.suggestionSurfaceRead(root(), std::nullopt, 9, journal(1));
    ASSERT_TRUE(live);
    EXPECT_EQ(live->surface.draft, base + " now");
    EXPECT_EQ(live->surface.proofKind, SuggestionSurfaceProofKind::live);
}

TEST_F(GoogleDocsSurfaceAdapterTest, SafariJournalReadsDiscoverAndRecord) {
    openSafariPage();
    ASSERT_TRUE(safari.requiresStructuralDiscovery());
    const auto read = safari.suggestionSurfaceRead(root(), std::nullopt, 7, typedOnto(safariDraft, "ps"));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->surface.draft, safariDraft);
    EXPECT_FALSE(safari.requiresStructuralDiscovery());
    // Safari's surface state reads the cached editor first.
    const auto identity = cachedIdentity();
    host->clearRequests();
    EXPECT_TRUE(safari.suggestionSurfaceState(root(), std::nullopt, 8));
    EXPECT_EQ(host->requestCount("AXFocusedWindow"), 0u);
    EXPECT_EQ(cachedIdentity(), identity);
}

TEST_F(GoogleDocsSurfaceAdapterTest, ChromeSurfaceStatesDiscoverAfreshAndReplaceTheEntry) {
    openChromePage();
    std::vector<std::optional<std::string>> identities;
    for (uint64_t revision : {1u, 2u}) {
        host->clearRequests();
        const auto state = chrome.suggestionSurfaceState(root(), std::nullopt, revision);
        ASSERT_TRUE(state);
        EXPECT_EQ(state->draft, chromeDraft);
        EXPECT_EQ(state->revisionId, revision);
        EXPECT_GT(host->requestCount("AXFocusedWindow"), 0u);
        identities.push_back(cachedIdentity());
        ASSERT_TRUE(identities.back());
    }
    EXPECT_NE(identities[0], identities[1]);
    EXPECT_FALSE(chrome.suggestionSurfaceState(std::nullopt, std::nullopt, 3));
}

// A caret the page no longer draws where the cached editor says it should be forgets the editor.
TEST_F(GoogleDocsSurfaceAdapterTest, ASuggestionReadThatInvalidatesTheEditorClearsItsEntry) {
    openSafariPage();
    ASSERT_TRUE(safari.suggestionSurfaceState(root(), std::nullopt, 1));
    ASSERT_FALSE(safari.requiresStructuralDiscovery());
    setFrame("caret", {5000, 5000, 2, 15});
    safari.suggestionSurfaceState(root(), std::nullopt, 2);
    EXPECT_TRUE(safari.requiresStructuralDiscovery());
}

TEST_F(GoogleDocsSurfaceAdapterTest, PreparingWithAnEntryForTheRootReadsNothing) {
    openChromePage();
    cacheEditor();
    const auto identity = cachedIdentity();
    host->clearRequests();
    auto task = Task<void>::start([&]() -> Async<void> { co_await chrome.prepareStructuralDiscovery(root(), std::nullopt); });
    executor.runUntilIdle();
    ASSERT_TRUE(task.isFinished());
    EXPECT_EQ(host->requests().size(), 0u);
    EXPECT_EQ(cachedIdentity(), identity);

    // Without a root there is nothing to discover.
    chrome.invalidateRetainedSurfaceObservation();
    auto rootless =
        Task<void>::start([&]() -> Async<void> { co_await chrome.prepareStructuralDiscovery(std::nullopt, std::nullopt); });
    executor.runUntilIdle();
    ASSERT_TRUE(rootless.isFinished());
    EXPECT_EQ(host->requests().size(), 0u);
    EXPECT_TRUE(chrome.requiresStructuralDiscovery());
}

TEST_F(GoogleDocsSurfaceAdapterTest, ReadinessDiscoversAndPlacementProofsUseOnlyTheCache) {
    for (const bool isChrome : {true, false}) {
        SCOPED_TRACE(isChrome ? "Chrome" : "Safari");
        if (isChrome) {
            openChromePage();
        } else {
            openSafariPage();
        }
        const auto readiness = [&](const std::optional<AXUIElement>& root) {
            return facade().accessibilityReadiness(root, std::nullopt);
        };
        const auto placement = [&] { return facade().placementProof(root(), std::nullopt); };
        EXPECT_FALSE(placement());
        EXPECT_EQ(readiness(std::nullopt), GoogleDocsAccessibilityReadiness::missingFocusedBody());
        const auto ready = readiness(root());
        EXPECT_TRUE(ready.isReadyForContracts()) << ::testing::PrintToString(ready.missingReasons);
        EXPECT_EQ(ready.surfaceID, std::optional(surfaceID));

        // Readiness recorded the editor the placement proof reads.
        host->clearRequests();
        const auto proof = placement();
        ASSERT_TRUE(proof);
        EXPECT_EQ(proof->surfaceID, surfaceID);
        EXPECT_EQ(host->requestCount("AXFocusedWindow"), 0u);
        facade().invalidateRetainedSurfaceObservation();
        EXPECT_TRUE(facade().requiresStructuralDiscovery());
        EXPECT_FALSE(placement());

        // The page URL is the proof's one expectation: another page refuses the cached editor.
        readiness(root());
        const std::optional<std::string> otherPage = "https://docs.google.com/document/d/other/edit";
        EXPECT_FALSE(facade().placementProof(root(), otherPage));
    }
}

// A paste the calibrator learns from settles the size of later placements on the surface.
TEST_F(GoogleDocsSurfaceAdapterTest, SafariPasteProofsReachTheHostsCalibrator) {
    openSafariPage();
    ASSERT_TRUE(safari.accessibilityReadiness(root(), std::nullopt).hasFocusedBody);
    const auto before = safari.placementProof(root(), std::nullopt);
    ASSERT_TRUE(before);
    auto after = before->placement;
    after.caretRect.x += desktop::Font::named("Arial", 12)->width("plan");
    safari.recordFontSizeProof(surfaceID, "plan", before->placement, after);
    const auto learned = safari.placementProof(root(), std::nullopt);
    ASSERT_TRUE(learned);
    ASSERT_TRUE(learned->placement.fontSize);
    EXPECT_NE(learned->placement.fontSize, before->placement.fontSize);
    EXPECT_NEAR(*learned->placement.fontSize, 12, 0.05);
}

}  // namespace
}  // namespace corvaline::testing
