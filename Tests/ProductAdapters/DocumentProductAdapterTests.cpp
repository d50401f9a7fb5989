#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Tests/ProductAdapters/ProductAdaptersTestSupport.h"
#include "Platform/Core/Identifiers.h"
#include "ProductAdapters/ChatTextCleanup.h"
#include "ProductAdapters/ProductTextBytes.h"
#include "Apps/GoogleDocs/Product/GoogleDocsPlainTextProductAdapter.h"
#include "Apps/Notes/Product/NotesPlainTextProductAdapter.h"
#include "WritingAdapters/PlainTextWritingAdapter.h"

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using test::numberedWords;

NotesSurfaceProductContract note(std::string draft, std::string surface = "notes:1") {
    return {.surfaceID = std::move(surface), .revisionId = 1, .userDraft = std::move(draft)};
}

GoogleDocsSurfaceProductContract doc(std::string draft, std::string surface = "google-docs:1") {
    return {.surfaceID = std::move(surface),
            .revisionId = 1,
            .browserKind = GoogleDocsBrowserKind::chrome,
            .pageURL = "https://docs.example/d/1",
            .userDraft = std::move(draft),
            .draftSource = GoogleDocsDraftSource::verifiedAXDocumentText};
}

TEST(DocumentProductAdapterTest, TypingSequenceInNotes) {
    const NotesPlainTextProductAdapter adapter;
    const std::string earlier = numberedWords(100, "p") + "\n";
    struct Step {
        const char* name;
        std::string draft;
        std::string context;
        std::string userContext;
        bool keepsFrame;
    };
    const std::vector<Step> steps = {
        {"first read: the context ends the earlier paragraph", earlier + "Dear Ann", numberedWords(78, "p", 23) + "\n",
         "Dear Ann", false},
        {"typing on the same line keeps the frame", earlier + "Dear Ann, how", numberedWords(78, "p", 23) + "\n",
         "Dear Ann, how", true},
        {"deleting the last character reuses it", earlier + "Dear Ann, ho", numberedWords(78, "p", 23) + "\n",
         "Dear Ann, ho", true},
        {"a line break cuts a new frame", earlier + "Dear Ann, ho\n", numberedWords(77, "p", 24) + "\nDear Ann, ho\n", "",
         false},
        {"typing after it", earlier + "Dear Ann, ho\nI", numberedWords(77, "p", 24) + "\nDear Ann, ho\n", "I", true},
        {"deleting the line break cuts again", earlier + "Dear Ann, ho", numberedWords(77, "p", 24) + "\n", "Dear Ann, ho",
         false},
        {"up to 100 words the frame stays", earlier + "Dear Ann, ho " + numberedWords(20, "x"),
         numberedWords(77, "p", 24) + "\n", "Dear Ann, ho " + numberedWords(20, "x"), true},
        {"passing 100 words rebuilds", earlier + "Dear Ann, ho " + numberedWords(21, "x"),
         numberedWords(56, "p", 45) + "\n", "Dear Ann, ho " + numberedWords(21, "x"), false},
        {"an edit before the end rebuilds", earlier + "Dear Bo, ho " + numberedWords(21, "x"),
         numberedWords(56, "p", 45) + "\n", "Dear Bo, ho " + numberedWords(21, "x"), false},
    };
    std::optional<std::string> previousID;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        const auto contract = adapter.plainTextContract(note(step.draft));
        EXPECT_EQ(contract.context, step.context);
        EXPECT_EQ(contract.userContext, step.userContext);
        EXPECT_EQ(contract.userDraft, step.draft);
        ASSERT_TRUE(contract.contextFrameID);
        if (step.keepsFrame) {
            EXPECT_EQ(contract.contextFrameID, previousID);
        } else {
            EXPECT_NE(contract.contextFrameID, previousID);
            EXPECT_EQ(contract.contextFrameID,
                      "notes:" + lowerHex64(fnv1a64("notes:1\x1F" + step.context + step.userContext)));
        }
        previousID = contract.contextFrameID;
        EXPECT_EQ(contract.contextBoundary, "");
        EXPECT_EQ(contract.maximumPromptWordCount, 100);
        EXPECT_TRUE(contract.invalidatesPromptProjectionOnNewline);
        EXPECT_EQ(contract.capacityFallbackPolicy, ProductPromptCapacityFallbackPolicy::nonemptyUserContextOnly);
        EXPECT_EQ(PlainTextWritingAdapter().autocompleteContract(contract).promptPrefix(), step.context);
    }
}

TEST(DocumentProductAdapterTest, GoogleDocsFramesAreNamedByTheirContext) {
    const GoogleDocsPlainTextProductAdapter adapter;
    const std::string draft = "Intro line\nBody " + numberedWords(10);
    const auto first = adapter.plainTextContract(doc(draft));
    EXPECT_EQ(first.context, "Intro line\n");
    EXPECT_EQ(first.contextFrameID, "google-docs:" + lowerHex64(fnv1a64("google-docs:1\x1FIntro line\n")));
    // Another surface and back rebuilds the frame (the same context gives the same name).
    const auto other = adapter.plainTextContract(doc("Other", "google-docs:2"));
    EXPECT_EQ(other.context, "");
    EXPECT_EQ(adapter.contextFrameCache->cachedFrame()->surfaceID, "google-docs:2");
    const auto back = adapter.plainTextContract(doc(draft + " more"));
    EXPECT_EQ(back.contextFrameID, first.contextFrameID);
    EXPECT_EQ(adapter.contextFrameCache->cachedFrame()->fullDraft, draft + " more");
    EXPECT_EQ(adapter.contextDiagnostics(), (PlainTextContextPolicyDiagnostics{"stableDocumentFrame", 100}));
}

TEST(DocumentProductAdapterTest, AnotherSurfaceAndBackRebuildsANotesFrame) {
    const NotesPlainTextProductAdapter adapter;
    const auto first = adapter.plainTextContract(note("hello"));
    // Reused: the identifier stays the one of the text at the cut.
    EXPECT_EQ(adapter.plainTextContract(note("hello world")).contextFrameID, first.contextFrameID);
    adapter.plainTextContract(note("hello world", "notes:2"));
    // Back on the first surface with the same text: a new frame, cut from that text.
    const auto back = adapter.plainTextContract(note("hello world"));
    EXPECT_NE(back.contextFrameID, first.contextFrameID);
    EXPECT_EQ(back.contextFrameID, "notes:" + lowerHex64(fnv1a64("notes:1\x1Fhello world")));
    // Copies of the adapter share the cache.
    const NotesPlainTextProductAdapter copy = adapter;
    EXPECT_EQ(copy.plainTextContract(note("hello world!")).contextFrameID, back.contextFrameID);
}

TEST(DocumentProductAdapterTest, SplitsAtTheLastLineBreak) {
    struct Case {
        std::string draft;
        std::string context;
        std::string userContext;
    };
    const std::vector<Case> cases = {
        {numberedWords(30), "", numberedWords(30)},
        {numberedWords(100), "", numberedWords(80, "w", 21)},
        {"a\n" + numberedWords(80), "", numberedWords(80)},
        // CR LF and U+2028 are one line break each.
        {"one  two\r\nthree", "one  two\r\n", "three"},
        {"one\u2028two", "one\u2028", "two"},
        {"  \n", "  \n", ""},
    };
    for (const auto& testCase : cases) {
        const auto frame = NotesDocumentContextPolicy::rebuiltFrame("n", testCase.draft);
        EXPECT_EQ(frame.context, testCase.context) << testCase.draft;
        EXPECT_EQ(frame.userContext, testCase.userContext) << testCase.draft;
        EXPECT_EQ(frame.fullDraft, testCase.draft);
    }
    const auto split = DocumentContextRules::splitCompletedContextAndCurrentParagraph("a\nb\r\nc");
    EXPECT_EQ(split, (std::pair<std::string_view, std::string_view>{"a\nb\r\n", "c"}));
}

TEST(DocumentProductAdapterTest, TrailingWordsCountedLineByLineMatchTheWholeText) {
    // The words of the whole text, counted at once, decide; the line-by-line walk must agree.
    const auto expected = [](std::string_view text, int64_t maxWords) {
        const auto ranges = ChatTextCleanup::wordRanges(text);
        if (ranges.size() <= static_cast<std::size_t>(maxWords)) return std::string(text);
        return std::string(text.substr(ranges[ranges.size() - static_cast<std::size_t>(maxWords)].begin));
    };
    const std::vector<std::string> texts = {
        "", "\n\n", "  lead\n", "a b\r\nc\r\n\r\n d e \n", "one\u2028two three\u2029\u0085four\rfive  \n",
        "\n \u00A0x\ty\u3000z\n\n", "caf\u00E9 \U0001F469\u200D\U0001F467\nna\u0308ive\n\u2028", "\xE2\x80\nbroken \xC2\n x"};
    for (const auto& text : texts) {
        for (int64_t maxWords = 1; maxWords <= 8; ++maxWords) {
            EXPECT_EQ(PlainTextContextPolicy::trailingWordContext(text, maxWords), expected(text, maxWords))
                << ::testing::PrintToString(text) << " " << maxWords;
        }
    }
}

TEST(DocumentProductAdapterTest, ReuseRules) {
    const DocumentContextFrame frame{.surfaceID = "s", .fullDraft = "ctx\nab cd", .context = "ctx\n", .userContext = "ab cd", .id = "x"};
    EXPECT_EQ(DocumentContextRules::reusedUserContext(frame, "s", "ctx\nab cd e"), "ab cd e");
    EXPECT_EQ(DocumentContextRules::reusedUserContext(frame, "s", "ctx\nab c"), "ab c");
    EXPECT_EQ(DocumentContextRules::reusedUserContext(frame, "s", "ctx\nab cd"), "ab cd");
    EXPECT_EQ(DocumentContextRules::reusedUserContext(frame, "s", "ctx\nab cd\u2029"), std::nullopt);
    EXPECT_EQ(DocumentContextRules::reusedUserContext(frame, "s", "ctx"), std::nullopt);
    EXPECT_EQ(DocumentContextRules::reusedUserContext(frame, "t", "ctx\nab cd e"), std::nullopt);
    EXPECT_EQ(DocumentContextRules::reusedUserContext(frame, "s", "ctx\nxb cd"), std::nullopt);
    // Removed text the user context does not end with (the frame's user context is shorter
    // than its paragraph) cannot be taken back.
    const DocumentContextFrame cut{.surfaceID = "s", .fullDraft = "p q r", .context = "", .userContext = "r", .id = "x"};
    EXPECT_EQ(DocumentContextRules::reusedUserContext(cut, "s", "p"), std::nullopt);
}

TEST(DocumentProductAdapterTest, ProductTextBytesCompareBytes) {
    EXPECT_EQ(ProductTextBytes::droppingPrefix("caf", "caf\u00E9"), "\u00E9");
    // Canonically equal, not byte-equal: no prefix.
    EXPECT_EQ(ProductTextBytes::droppingPrefix("cafe\u0301", "caf\u00E9!"), std::nullopt);
    // A cut inside a character leaves U+FFFD.
    EXPECT_EQ(ProductTextBytes::droppingPrefix("caf\xC3", "caf\u00E9"), "\uFFFD");
    EXPECT_TRUE(ProductTextBytes::hasSuffix("ab", "b"));
    EXPECT_EQ(ProductTextBytes::droppingSuffix("b", "ab"), "a");
    EXPECT_EQ(ProductTextBytes::droppingSuffix("x", "ab"), std::nullopt);
}

}  // namespace
}  // namespace corvaline
