#include "Apps/GoogleDocs/Core/GoogleDocsAXTextAnchor.h"
#include "Apps/GoogleDocs/Core/GoogleDocsAccessibilityProof.h"
#include "Apps/GoogleDocs/Core/GoogleDocsComposeFacts.h"
#include "Apps/GoogleDocs/Core/GoogleDocsScopedInputBuffer.h"
#include "Apps/GoogleDocs/Core/GoogleDocsSelectionProjectionAnchor.h"
#include "Apps/GoogleDocs/Core/GoogleDocsSurfaceHost.h"
#include "Apps/GoogleDocs/Core/GoogleDocsSurfaceReadModels.h"
#include "Apps/GoogleDocs/Core/GoogleDocsTerminalMarkerParser.h"
#include "Apps/GoogleDocs/Core/GoogleDocsTextNormalization.h"
#include "Apps/GoogleDocs/Core/GoogleDocsTextRange.h"
#include "Platform/Core/UnicodeText.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

constexpr const char* uuid = "3F2504E0-4F89-41D3-9A0C-0305E82C3301";

TEST(GoogleDocsText, NormalizationAndCollapsibleSpaces) {
    EXPECT_EQ(GoogleDocsTextNormalization::normalized("a\u00A0b\u202Fc\u200Bd\uFEFFe\u2009f"), "a b cde\u2009f");
    EXPECT_EQ(GoogleDocsWhitespace::collapsingCollapsibleSpaceRuns("a \u00A0\u202F b\t\tc"), "a b\t\tc");
    EXPECT_FALSE(GoogleDocsWhitespace::isCollapsibleSpaceOnly(""));
    EXPECT_TRUE(GoogleDocsWhitespace::isCollapsibleSpaceOnly(" \u00A0\u202F"));
    EXPECT_FALSE(GoogleDocsWhitespace::isCollapsibleSpaceOnly(" \u2009"));
    EXPECT_EQ(fromRawValue<GoogleDocsDocumentTextSource>("staticFragments"), GoogleDocsDocumentTextSource::staticFragments);
    EXPECT_EQ(fromRawValue<GoogleDocsDocumentTextSource>("StaticFragments"), std::nullopt);
}

TEST(GoogleDocsText, TrailingMarkerParser) {
    struct Case {
        std::string text;
        std::optional<GoogleDocsTrailingMarkerCandidate> expected;
    };
    const auto marker = [](int64_t end, int64_t separator, int64_t length) {
        return GoogleDocsTrailingMarkerCandidate{uuid, end, separator, length};
    };
    const Case cases[] = {
        {std::string("abc\n") + uuid, marker(3, 1, 40)},
        {std::string("abc\n\n") + uuid, marker(3, 2, 41)},
        {std::string("abc\r") + uuid, marker(3, 1, 40)},
        {std::string("\n") + uuid, marker(0, 1, 37)},
        // A CR LF pair is one character that ends the run.
        {std::string("abc\r\n") + uuid, std::nullopt},
        {std::string("abc\r\n\n") + uuid, marker(5, 1, 42)},
        {std::string("abc") + uuid, std::nullopt},
        {uuid, std::nullopt},
        {"abc\n3F2504E0-4F89-41D3-9A0C-0305E82C330G", std::nullopt},
        {"abc\n3F2504E04F89-41D3-9A0C-0305E82C33011", std::nullopt},
        // UTF-16 offsets: the emoji counts two units.
        {std::string("\U0001F600\n") + "3f2504e0-4f89-41d3-9a0c-0305e82c3301",
         GoogleDocsTrailingMarkerCandidate{"3f2504e0-4f89-41d3-9a0c-0305e82c3301", 2, 1, 39}},
        // Thirty-six characters whose first carries a combining mark are 37 units.
        {"\n3\u0301F2504E0-4F89-41D3-9A0C-0305E82C3301", std::nullopt},
        // A mark after the line feed is a character of its own, and no UUID's.
        {std::string("abc\n\u0301") + uuid, std::nullopt},
        // A mark on the document's last letter stays the document's.
        {std::string("e\u0301\n\n") + uuid, marker(2, 2, 40)},
        // Only the end is read: a long document with other scalars far before its marker.
        {std::string("\u00E9") + std::string(5000, 'x') + "\n" + uuid, marker(5001, 1, 5038)},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.text);
        EXPECT_EQ(GoogleDocsTerminalMarkerParser::parse(testCase.text), testCase.expected);
        EXPECT_EQ(GoogleDocsTerminalMarkerParser::endsInMarker(testCase.text), testCase.expected.has_value());
    }
}

// The semantic text's end and the marker's authority, answered from one parse, are the answers
// of the text's UTF-16 units and a count of its own.
TEST(GoogleDocsText, OneParseAnswersAsTheWholeText) {
    const std::string end = std::string("\n") + uuid;
    struct Case {
        std::string own;
        std::string suffix;
    };
    const Case cases[] = {
        {"abc", "bc"},
        {"abc", "abc"},
        {"abc", "xbc"},
        {"abc", "zabc"},
        {"abc", ""},
        {"", ""},
        {" \u00A0", "\u00A0"},
        // A mark at the seam belongs to the suffix's first unit either way.
        {"e\u0301x", "\u0301x"},
        {"\U0001F600x", "\U0001F600x"},
        {"\U0001F600x", "x"},
        // Invalid bytes read as U+FFFD, unit by unit.
        {"a\xFF"
         "b",
         "\uFFFD"
         "b"},
        {"a\xFF"
         "b",
         "\xFE"
         "b"},
        {"a\xE2\x82", "\x82"},
    };
    for (const auto& testCase : cases) {
        const std::string raw = testCase.own + end;
        SCOPED_TRACE(raw);
        const auto marker = GoogleDocsTerminalMarkerParser::parse(raw);
        ASSERT_TRUE(marker);
        const std::u16string units = text::toUTF16(raw);
        const std::u16string suffix = text::toUTF16(testCase.suffix);
        const auto semanticEnd = static_cast<std::size_t>(marker->semanticEndUTF16Location);
        const bool expected =
            semanticEnd >= suffix.size() && units.compare(semanticEnd - suffix.size(), suffix.size(), suffix) == 0;
        EXPECT_EQ(GoogleDocsTerminalMarkerParser::semanticTextEndsWith(raw, *marker, testCase.suffix), expected);

        const auto length = static_cast<int64_t>(units.size());
        for (const int64_t counted : {length, length - 1}) {
            for (const int64_t location : {marker->semanticEndUTF16Location, length, int64_t{-1}}) {
                EXPECT_EQ(GoogleDocsAXTextAnchor::hasAuthorizedTerminalMarker(uuid, location, counted, raw),
                          counted == length && GoogleDocsAXTextAnchor::hasAuthorizedTerminalMarker(uuid, location, raw));
            }
        }
    }
    // Without a marker nothing is authorized, counted or not.
    EXPECT_FALSE(GoogleDocsAXTextAnchor::hasAuthorizedTerminalMarker(uuid, 3, 3 + 36, std::string("abc") + uuid));
}

TEST(GoogleDocsRecords, AnchorProjection) {
    const auto anchor = GoogleDocsSelectionProjectionAnchor::make(10, 12, 15);
    ASSERT_TRUE(anchor);
    struct Case {
        int64_t semanticEnd;
        std::optional<int64_t> reported;
        std::optional<int64_t> raw;
    };
    for (const Case& testCase : {Case{13, 18, 15}, Case{7, 12, 9}, Case{-1, std::nullopt, std::nullopt},
                                 Case{INT64_MAX, std::nullopt, std::nullopt}}) {
        SCOPED_TRACE(testCase.semanticEnd);
        EXPECT_EQ(anchor->expectedReportedSelectionLocation(testCase.semanticEnd), testCase.reported);
        EXPECT_EQ(anchor->expectedRawAXSemanticEndLocation(testCase.semanticEnd), testCase.raw);
    }
    const auto lagging = GoogleDocsSelectionProjectionAnchor::make(10, 12, 3);
    ASSERT_TRUE(lagging);
    EXPECT_EQ(lagging->expectedReportedSelectionLocation(0), std::nullopt);
    EXPECT_EQ(lagging->expectedRawAXSemanticEndLocation(0), 2);
}

TEST(GoogleDocsRecords, AnchorAndProjectedProofChecks) {
    const auto anchor = GoogleDocsSelectionProjectionAnchor::make(5, std::nullopt, 0);
    ASSERT_TRUE(anchor);
    EXPECT_EQ(anchor->rawAXSemanticEndUTF16Location(), 5);
    EXPECT_FALSE(anchor->terminalMarkerIdentifier());
    EXPECT_FALSE(GoogleDocsSelectionProjectionAnchor::make(5, 4, 0));
    EXPECT_FALSE(GoogleDocsSelectionProjectionAnchor::make(-1, std::nullopt, 0));
    EXPECT_FALSE(GoogleDocsSelectionProjectionAnchor::make(5, std::nullopt, -1));
    EXPECT_FALSE(GoogleDocsSelectionProjectionAnchor::make(5, std::nullopt, 0, "abc"));
    EXPECT_TRUE(GoogleDocsSelectionProjectionAnchor::make(5, std::nullopt, 0, std::string(uuid)));

    EXPECT_FALSE(GoogleDocsProjectedSelectionProof::make("", 5, 6, 7));
    EXPECT_FALSE(GoogleDocsProjectedSelectionProof::make("s", 5, 4, 7));
    EXPECT_FALSE(GoogleDocsProjectedSelectionProof::make("s", 5, 6, 7, "not a uuid"));
    const auto proof = GoogleDocsProjectedSelectionProof::make("s", 5, std::nullopt, 7, std::string(uuid));
    ASSERT_TRUE(proof);
    EXPECT_EQ(proof->expectedRawAXSemanticEndUTF16Location(), 5);
}

TEST(GoogleDocsRecords, ScopedInputBufferClampsItsCounts) {
    struct Case {
        int64_t pending;
        int64_t consumed;
        int64_t expectedPending;
        int64_t expectedConsumed;
    };
    for (const Case& testCase : {Case{-3, 2, 0, 0}, Case{2, 5, 2, 2}, Case{2, -1, 2, 0}, Case{3, 1, 3, 1}}) {
        SCOPED_TRACE(testCase.pending * 100 + testCase.consumed);
        const GoogleDocsScopedInputBuffer buffer({.pendingInjectedTextCount = testCase.pending,
                                                  .hostConsumedInjectedTextCount = testCase.consumed});
        EXPECT_EQ(buffer.pendingInjectedTextCount(), testCase.expectedPending);
        EXPECT_EQ(buffer.hostConsumedInjectedTextCount(), testCase.expectedConsumed);
        EXPECT_EQ(buffer.mustRetainInjectedTextProjection(), testCase.expectedPending > 0);
    }
    EXPECT_TRUE(GoogleDocsScopedInputBuffer({.truthScopeID = "scope"}).isRouteScopedProvisional());
    EXPECT_FALSE(GoogleDocsScopedInputBuffer({.surfaceID = "s", .truthScopeID = "scope"}).isRouteScopedProvisional());
    EXPECT_FALSE(GoogleDocsScopedInputBuffer::empty().isRouteScopedProvisional());
    EXPECT_EQ(GoogleDocsScopedInputBuffer::empty().surfaceReadIntent(), GoogleDocsSurfaceReadIntent::cachedStructureOnly);
    // Journal text compares as bytes.
    EXPECT_NE(GoogleDocsScopedInputBuffer({.text = "caf\u00E9"}), GoogleDocsScopedInputBuffer({.text = "cafe\u0301"}));
}

TEST(GoogleDocsRecords, ReadinessDerivedValues) {
    const auto missing = GoogleDocsAccessibilityReadiness::missingFocusedBody();
    EXPECT_FALSE(missing.isReadyForContracts());
    EXPECT_FALSE(missing.shouldAttemptScreenReaderEnablement());
    EXPECT_FALSE(missing.shouldAttemptBrailleEnablement());
    EXPECT_EQ(missing.missingReasons, std::vector<std::string>{"focusedDocsBody"});

    GoogleDocsAccessibilityReadiness readiness{.hasFocusedBody = true, .hasCollapsedSelection = true, .surfaceID = "s", .missingReasons = {}};
    EXPECT_TRUE(readiness.shouldAttemptScreenReaderEnablement());
    EXPECT_FALSE(readiness.shouldAttemptBrailleEnablement());
    readiness.hasReadableDocumentText = true;
    readiness.hasPlacement = true;
    EXPECT_FALSE(readiness.shouldAttemptScreenReaderEnablement());
    EXPECT_TRUE(readiness.shouldAttemptBrailleEnablement());
    EXPECT_FALSE(readiness.hasRequiredAccessibilitySupport());
    readiness.hasBrailleSupport = true;
    readiness.isAtSupportedDocumentEnd = true;
    EXPECT_TRUE(readiness.isReadyForContracts());
    EXPECT_TRUE(readiness.hasRequiredAccessibilitySupport());
    EXPECT_FALSE(readiness.shouldAttemptBrailleEnablement());
}

TEST(GoogleDocsRecords, BoundaryKindRawValues) {
    for (const auto kind : {GoogleDocsComposeBoundaryKind::hardTextEnd, GoogleDocsComposeBoundaryKind::visualLineEnd,
                            GoogleDocsComposeBoundaryKind::inputBufferFallback, GoogleDocsComposeBoundaryKind::invalidSelection,
                            GoogleDocsComposeBoundaryKind::unreadableDocumentText, GoogleDocsComposeBoundaryKind::midLine}) {
        EXPECT_EQ(fromRawValue<GoogleDocsComposeBoundaryKind>(name(kind)), kind);
    }
    EXPECT_EQ(fromRawValue<GoogleDocsComposeBoundaryKind>("HardTextEnd"), std::nullopt);
    EXPECT_EQ(fromRawValue<GoogleDocsComposeBoundaryKind>("midline"), std::nullopt);
    EXPECT_EQ(fromRawValue<GoogleDocsComposeBoundaryKind>(""), std::nullopt);
}

TEST(GoogleDocsRecords, TruthModesAndCandidateAccess) {
    const auto proof = GoogleDocsProjectedSelectionProof::make("s", 1, 1, 1);
    const GoogleDocsScopedInputBuffer withProof({.projectedSelectionProof = proof});
    const auto plain = GoogleDocsScopedInputBuffer::empty();
    EXPECT_EQ(projectionReadMode(GoogleDocsSurfaceTruthMode::authoritativeReconciliation, withProof),
              GoogleDocsProjectionReadMode::authoritative);
    EXPECT_EQ(projectionReadMode(GoogleDocsSurfaceTruthMode::selectionAnchoredProjection, withProof),
              GoogleDocsProjectionReadMode::projected);
    EXPECT_EQ(projectionReadMode(GoogleDocsSurfaceTruthMode::selectionAnchoredProjection, plain),
              GoogleDocsProjectionReadMode::authoritative);

    using Read = GoogleDocsCandidateAccessRead;
    using Route = GoogleDocsCandidateAccessRoute;
    const GoogleDocsCandidateAccess chrome{GoogleDocsBrowserKind::chrome};
    const GoogleDocsCandidateAccess safari{GoogleDocsBrowserKind::safari};
    const GoogleDocsScopedInputBuffer cachedOnly({.truthScopeID = "scope"});
    const GoogleDocsScopedInputBuffer mayDiscover(
        {.truthScopeID = "scope", .surfaceReadIntent = GoogleDocsSurfaceReadIntent::allowStructuralDiscovery});
    const GoogleDocsScopedInputBuffer typing({.text = "a", .surfaceReadIntent = GoogleDocsSurfaceReadIntent::allowStructuralDiscovery});
    struct Case {
        Read read;
        const GoogleDocsScopedInputBuffer* buffer;
        Route chrome;
        Route safari;
    };
    const Case cases[] = {
        {Read::liveFactsRead, &cachedOnly, Route::cachedCandidateOnly, Route::cachedCandidateThenDiscovery},
        {Read::liveFactsRead, &mayDiscover, Route::cachedCandidateThenDiscovery, Route::cachedCandidateThenDiscovery},
        {Read::liveFactsRead, &plain, Route::cachedCandidateThenDiscovery, Route::cachedCandidateThenDiscovery},
        {Read::suggestionSurfaceRead, &typing, Route::cachedCandidateOnly, Route::cachedCandidateThenDiscovery},
        {Read::suggestionSurfaceRead, &cachedOnly, Route::cachedCandidateOnly, Route::cachedCandidateThenDiscovery},
        {Read::suggestionSurfaceRead, &mayDiscover, Route::freshDiscovery, Route::cachedCandidateThenDiscovery},
        {Read::suggestionSurfaceState, &plain, Route::freshDiscovery, Route::cachedCandidateThenDiscovery},
        {Read::accessibilityReadiness, &plain, Route::freshDiscovery, Route::freshDiscovery},
        {Read::inputBufferTrackingProof, &plain, Route::freshDiscovery, Route::freshDiscovery},
        {Read::placementProof, &plain, Route::cachedCandidateOnly, Route::cachedCandidateOnly},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(name(testCase.read));
        EXPECT_EQ(chrome.candidateAccessRoute(testCase.read, *testCase.buffer), testCase.chrome);
        EXPECT_EQ(safari.candidateAccessRoute(testCase.read, *testCase.buffer), testCase.safari);
    }
}

TEST(GoogleDocsRecords, EqualityOfReadModelsAndFacts) {
    const auto anchor = GoogleDocsSelectionProjectionAnchor::make(1, 1, 1);
    EXPECT_NE((GoogleDocsDraftObservation{GoogleDocsDraftSource::inputBuffer, std::nullopt}),
              (GoogleDocsDraftObservation{GoogleDocsDraftSource::inputBuffer, anchor}));
    SuggestionSurfaceState surface;
    surface.surfaceID = "s";
    surface.draft = "Hi";
    EXPECT_NE(GoogleDocsSuggestionSurfaceRead::make(surface, GoogleDocsDraftSource::inputBuffer, std::nullopt),
              GoogleDocsSuggestionSurfaceRead::make(surface, GoogleDocsDraftSource::verifiedAXDocumentText, std::nullopt));
    EXPECT_EQ(GoogleDocsSuggestionSurfaceRead::make(surface, GoogleDocsDraftSource::inputBuffer, std::nullopt).draftSource(),
              GoogleDocsDraftSource::inputBuffer);
    EXPECT_NE((GoogleDocsPlacementProof{"googleDocs.chrome:a", {}}), (GoogleDocsPlacementProof{"googleDocs.Chrome:a", {}}));

    // Facts compare texts by canonical equivalence.
    GoogleDocsComposeFacts facts;
    facts.userDraft = "caf\u00E9";
    GoogleDocsComposeFacts decomposed = facts;
    decomposed.userDraft = "cafe\u0301";
    EXPECT_EQ(facts, decomposed);
    decomposed.placementSource = "kixCurrentUserCursorCaret";
    EXPECT_NE(facts, decomposed);
}

}  // namespace
}  // namespace corvaline
