#include "Apps/GoogleDocs/Core/GoogleDocsBrowserRoute.h"
#include "Apps/GoogleDocs/Core/GoogleDocsBrowserURLPolicy.h"
#include "Apps/GoogleDocs/Core/GoogleDocsSuggestionSurfaceStateBuilder.h"
#include "Apps/GoogleDocs/Core/GoogleDocsSurfaceIdentity.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using Policy = GoogleDocsBrowserURLPolicy;

TEST(GoogleDocsURLPolicy, DocumentAndTab) {
    struct Case {
        const char* url;
        std::optional<std::string> document;
        std::optional<std::string> tab;
    };
    const Case cases[] = {
        {"https://docs.google.com/document/d/abc/edit", "abc", "t.0"},
        {"  docs.google.com/document/d/abc/edit?tab=t.2\n", "abc", "t.2"},
        {"http://docs.google.com/document/d/abc", "abc", "t.0"},
        {"https://docs.google.com/document/u/0/", std::nullopt, std::nullopt},
        {"https://docs.google.com/document/u/1/d/abc/edit", "abc", "t.0"},
        {"https://docs.google.com/document/d/", std::nullopt, std::nullopt},
        {"https://docs.google.com//document//d//abc", "abc", "t.0"},
        {"https://docs.google.com/spreadsheets/d/abc/edit", std::nullopt, std::nullopt},
        {"https://docs.google.com/document/d/abc/edit?tab=", "abc", "t.0"},
        {"https://docs.google.com/document/d/abc/edit?tab=%20%20", "abc", "t.0"},
        {"https://docs.google.com/document/d/abc/edit?tab=t.1&tab=t.2", "abc", "t.1"},
        {"https://docs.google.com/document/d/abc/edit?x=1&tab=t.3#heading=h.1", "abc", "t.3"},
        {"https://docs.google.com/document/d/a%2Fb/edit", "a/b", "t.0"},
        {"https://DOCS.Google.COM/document/d/abc", "abc", "t.0"},
        // A trailing dot is another host name: neither the web host nor one of its subdomains.
        {"https://docs.google.com./document/d/abc", std::nullopt, std::nullopt},
        {"https://docs.google.com:443/document/d/abc", "abc", "t.0"},
        {"https://work.docs.google.com/document/d/abc", "abc", "t.0"},
        {"https://notdocs.google.com/document/d/abc", std::nullopt, std::nullopt},
        {"https://docs.google.com.example.net/document/d/abc", std::nullopt, std::nullopt},
        {"https://example.net/docs.google.com/document/d/abc", std::nullopt, std::nullopt},
        // User information is not the host.
        {"https://docs.google.com@example.net/document/d/abc", std::nullopt, std::nullopt},
        {"https://example.net@docs.google.com/document/d/abc", "abc", "t.0"},
        {"docs google com/document/d/abc", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.url);
        EXPECT_EQ(Policy::documentID(std::string(testCase.url)), testCase.document);
        EXPECT_EQ(Policy::documentTabID(std::string(testCase.url)), testCase.tab);
    }
    EXPECT_EQ(Policy::documentID(std::nullopt), std::nullopt);
}

TEST(GoogleDocsURLPolicy, SameRouteAndBrowserRoute) {
    const std::optional<std::string> page = "https://docs.google.com/document/d/abc/edit";
    EXPECT_TRUE(Policy::identifiesSameDocumentRoute(page, "docs.google.com/document/d/abc/view?tab=t.0"));
    EXPECT_FALSE(Policy::identifiesSameDocumentRoute(page, "https://docs.google.com/document/d/abc/edit?tab=t.1"));
    EXPECT_FALSE(Policy::identifiesSameDocumentRoute(page, "https://docs.google.com/document/u/0/"));
    EXPECT_FALSE(Policy::identifiesSameDocumentRoute(std::nullopt, std::nullopt));

    const auto route = GoogleDocsBrowserRoute::make(*page);
    EXPECT_TRUE(route.isGoogleDocsDocument());
    EXPECT_EQ(route.documentTabID, "t.0");
    EXPECT_TRUE(route.matches("googleDocs.chrome:abc:t.0:1x2x3x4"));
    EXPECT_FALSE(route.matches("googleDocs.chrome:abc:t.1:1x2x3x4"));
    EXPECT_FALSE(route.matches("googleDocs.chrome:other:t.0:1x2x3x4"));
    // The document list is no document.
    EXPECT_FALSE(GoogleDocsBrowserRoute::make("https://docs.google.com/document/u/0/").isGoogleDocsDocument());
    // A route with an ID but without a tab never matches.
    const GoogleDocsBrowserRoute noTab{.url = "x", .documentID = "abc", .documentTabID = std::nullopt};
    EXPECT_FALSE(noTab.matches("googleDocs.chrome:abc:t.0:1x2x3x4"));
    // The given ID is kept; the tab still comes from the URL.
    const auto given = GoogleDocsBrowserRoute::make(*page, "given");
    EXPECT_EQ(given.documentID, "given");
    EXPECT_EQ(given.documentTabID, "t.0");
    EXPECT_EQ(GoogleDocsBrowserRoute::make(*page, std::nullopt).documentTabID, std::nullopt);
}

TEST(GoogleDocsSurfaceIdentityTest, ComponentsAndFrames) {
    struct Case {
        const char* pageURL;
        const char* title;
        SuggestionRect frame;
        const char* expected;
    };
    const SuggestionRect frame{100.4, 200.5, 816, 1056.2};
    const Case cases[] = {
        {"https://docs.google.com/document/d/abc/edit", "Ignored", frame, "googleDocs.chrome:abc:t.0:100x201x816x1056"},
        {"https://example.net/", "  ", frame, "googleDocs.chrome:unknown-document:unknown-tab:100x201x816x1056"},
        {"", " Notes: Q3 ", frame, "googleDocs.chrome:Notes%3A%20Q3:unknown-tab:100x201x816x1056"},
        {"", "caf\u00E9", frame, "googleDocs.chrome:caf\u00E9:unknown-tab:100x201x816x1056"},
        {"", "a/b", frame, "googleDocs.chrome:a%2Fb:unknown-tab:100x201x816x1056"},
        {"", "x", SuggestionRect{-0.5, 2.5, 10.49, 0.5}, "googleDocs.chrome:x:unknown-tab:-1x3x10x1"},
        {"", "x", SuggestionRect{NAN, INFINITY, 1e300, -1e300},
         "googleDocs.chrome:x:unknown-tab:0x0x9223372036854775807x-9223372036854775808"},
        {"https://docs.google.com/document/d/abc/edit?tab=t.9", "", SuggestionRect{10, 20, -5, 4},
         "googleDocs.chrome:abc:t.9:5x20x5x4"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.expected);
        EXPECT_EQ(GoogleDocsSurfaceIdentity::surfaceID(GoogleDocsBrowserKind::chrome, testCase.pageURL, testCase.title,
                                                       testCase.frame),
                  testCase.expected);
    }
    EXPECT_EQ(GoogleDocsSurfaceIdentity::surfaceID(GoogleDocsBrowserKind::safari, "", "", frame),
              "googleDocs.safari:unknown-document:unknown-tab:100x201x816x1056");
}

TEST(GoogleDocsSurfaceIdentityTest, Parsers) {
    struct Case {
        const char* surfaceID;
        std::optional<std::string> document;
        std::optional<std::string> tab;
    };
    const Case cases[] = {
        {"googleDocs.chrome:abc", std::nullopt, std::nullopt},
        {"googleDocs.chrome:abc:t.0", "abc", std::nullopt},
        {"googleDocs.chrome:abc:t.0:1x2x3x4", "abc", "t.0"},
        {"googleDocs.chrome:Notes%3A%20Q3:unknown-tab:1x2x3x4", "Notes: Q3", std::nullopt},
        {"googleDocs.safari:unknown-document:t.4:1x2x3x4", std::nullopt, "t.4"},
        {"googleDocs.chrome::t.0:1x2x3x4", std::nullopt, "t.0"},
        // An escape that does not decode is kept as written.
        {"googleDocs.chrome:50%:t.0:1x2x3x4", "50%", "t.0"},
        {"chrome:abc:t.0:1x2x3x4", std::nullopt, std::nullopt},
        {"slack:abc:t.0:1", std::nullopt, std::nullopt},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.surfaceID);
        EXPECT_EQ(GoogleDocsSurfaceIdentity::documentID(testCase.surfaceID), testCase.document);
        EXPECT_EQ(GoogleDocsSurfaceIdentity::documentTabID(testCase.surfaceID), testCase.tab);
    }
    // Whatever the title, the components come back out.
    for (const char* title : {"Notes: Q3", "caf\u00E9", "a/b", "100%:done", "\u65E5\u672C\u8A9E \U0001F600"}) {
        const auto surfaceID = GoogleDocsSurfaceIdentity::surfaceID(GoogleDocsBrowserKind::safari, "", title, {0, 0, 1, 1});
        EXPECT_EQ(GoogleDocsSurfaceIdentity::documentID(surfaceID), title);
    }
}

GoogleDocsComposeFacts servableFacts() {
    GoogleDocsComposeFacts facts;
    facts.surfaceID = " googleDocs.chrome:abc:t.0:1x2x3x4 ";
    facts.revisionId = 7;
    facts.pageURL = "https://docs.google.com/document/d/abc/edit";
    facts.userDraft = "Hello there";
    facts.accessibilityProof.hasRequiredEditorAccessibility = true;
    facts.selectedRange = {11, 0};
    facts.boundaryKind = GoogleDocsComposeBoundaryKind::hardTextEnd;
    facts.draftSource = GoogleDocsDraftSource::verifiedAXDocumentText;
    return facts;
}

TEST(GoogleDocsSurfaceBuilders, BothBuildersServeTheSameFacts) {
    const auto live = GoogleDocsSuggestionSurfaceStateBuilder::build(servableFacts());
    ASSERT_TRUE(live);
    EXPECT_EQ(live->surfaceID, "googleDocs.chrome:abc:t.0:1x2x3x4");
    EXPECT_EQ(live->revisionId, 7u);
    EXPECT_TRUE(live->canInject);
    EXPECT_EQ(live->proofKind, SuggestionSurfaceProofKind::live);
    EXPECT_FALSE(live->projectionBaseDraft);
    const auto contract = GoogleDocsSurfaceProductContractBuilder::build(servableFacts());
    ASSERT_TRUE(contract);
    EXPECT_EQ(contract->surfaceID, "googleDocs.chrome:abc:t.0:1x2x3x4");
    EXPECT_EQ(contract->userDraft, "Hello there");

    struct Case {
        const char* name;
        void (*change)(GoogleDocsComposeFacts&);
    };
    const Case refused[] = {
        {"blank identifier", [](GoogleDocsComposeFacts& facts) { facts.surfaceID = " \n"; }},
        {"empty draft", [](GoogleDocsComposeFacts& facts) { facts.userDraft.clear(); }},
        {"no editor accessibility",
         [](GoogleDocsComposeFacts& facts) { facts.accessibilityProof.hasRequiredEditorAccessibility = false; }},
        {"selection", [](GoogleDocsComposeFacts& facts) { facts.selectedRange = {3, 2}; }},
        {"negative caret", [](GoogleDocsComposeFacts& facts) { facts.selectedRange = {-1, 0}; }},
        {"mid line", [](GoogleDocsComposeFacts& facts) { facts.boundaryKind = GoogleDocsComposeBoundaryKind::midLine; }},
        {"visual line end",
         [](GoogleDocsComposeFacts& facts) { facts.boundaryKind = GoogleDocsComposeBoundaryKind::visualLineEnd; }},
    };
    for (const auto& testCase : refused) {
        SCOPED_TRACE(testCase.name);
        auto facts = servableFacts();
        testCase.change(facts);
        EXPECT_FALSE(GoogleDocsSuggestionSurfaceStateBuilder::build(facts));
        EXPECT_FALSE(GoogleDocsSurfaceProductContractBuilder::build(facts));
    }
}

TEST(GoogleDocsSurfaceBuilders, ProjectionBaseDraft) {
    struct Case {
        const char* name;
        std::optional<std::string> verified;
        std::optional<std::string> buffered;
        std::string expected;
    };
    const Case cases[] = {
        {"verified", "Hello", "Hel", "Hello"},
        {"blank verified falls through", "  ", "Hel", "Hel"},
        {"verified not a byte prefix", "Hallo", "Hel", "Hel"},
        {"nothing usable", std::nullopt, "Bye", "Hello there"},
        {"none", std::nullopt, std::nullopt, "Hello there"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        auto facts = servableFacts();
        facts.inputBufferBaseDraft = testCase.buffered;
        facts.verifiedProjectionBaseDraft = testCase.verified;
        facts.draftSource = GoogleDocsDraftSource::verifiedAXDocumentTextPlusInputBuffer;
        const auto state = GoogleDocsSuggestionSurfaceStateBuilder::build(facts);
        ASSERT_TRUE(state);
        EXPECT_EQ(state->proofKind, SuggestionSurfaceProofKind::projected);
        EXPECT_EQ(state->projectionBaseDraft, testCase.expected);
    }
    EXPECT_EQ(GoogleDocsSurfaceDiagnostics::safariIgnoredFontSizeProofDiagnosticFields("multiLine", "s"),
              (std::map<std::string, std::string>{{"result", "ignored"}, {"ignoredReason", "multiLine"}, {"surfaceID", "s"}}));
}

}  // namespace
}  // namespace corvaline
