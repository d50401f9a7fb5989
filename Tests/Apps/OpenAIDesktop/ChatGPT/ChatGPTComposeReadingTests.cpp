#include "Apps/OpenAIDesktop/ChatGPT/Extraction/ChatGPTComposeDraftExtractor.h"
#include "Apps/OpenAIDesktop/ChatGPT/Extraction/ChatGPTFocusedEditableFinder.h"
#include "Apps/OpenAIDesktop/ChatGPT/Extraction/ChatGPTPlacementExtractor.h"
#include "Apps/OpenAIDesktop/ChatGPT/Extraction/ChatGPTSurfaceIdentity.h"
#include "Apps/OpenAIDesktop/ChatGPT/Extraction/ChatGPTTranscriptExtractor.h"
#include "SurfaceAdapters/Placement/SurfacePlacementRules.h"
#include "SurfaceAdapters/Browser/ChatGPTBrowserURLExtractor.h"

#include "Platform/Core/UnicodeText.h"
#include "Platform/Core/UnicodeTextWalks.h"
#include "Platform/Desktop/Font.h"
#include "Tests/Apps/OpenAIDesktop/ChatGPT/ChatGPTTestSupport.h"
#include "Tests/Main/RandomText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using Representation = ChatGPTComposeDraftRepresentation;
using Newline = ChatGPTTerminalNewlineRepresentation;
using Speaker = AgentTranscriptMessageEvidence::Speaker;
using Read = ChatGPTTranscriptValidationRead;
using Reason = SurfaceContextUnavailableReason;

class ChatGPTComposeReadingTest : public testing::ChatGPTTreeTest {
protected:
    FocusedEditableCandidate composer(std::string_view id = "composer") {
        auto found = ChatGPTFocusedEditableFinder::focusedCandidate(element(id), std::nullopt, reader);
        EXPECT_TRUE(found);
        return found.value_or(FocusedEditableCandidate{.element = element(id)});
    }
};

// MARK: Draft

TEST_F(ChatGPTComposeReadingTest, DerivesTheDraftFromTheComposerValue) {
    const std::string nbsp = "\u00A0";
    struct Case {
        const char* name;
        const char* fixture;
        std::string rawDraft;
        ChatGPTTextRange range;
        Newline newline;
        std::optional<std::vector<std::string>> classes;  // replaces the composer's own
        std::optional<ChatGPTComposeDraft> expected;
    };
    const std::vector<Case> cases = {
        {"empty value", "OpenAIDesktop/chatgpt-nested-turns.json", "", {0, 0}, Newline::none, {}, ChatGPTComposeDraft{"", Representation::exactAXValue}},
        {"the placeholder", "ChatGPT/chrome-empty-composer.json", "Ask anything", {0, 0}, Newline::none, {}, ChatGPTComposeDraft{"", Representation::emptyPlaceholderDecoration}},
        {"the placeholder and a line feed", "ChatGPT/chrome-empty-composer.json", "Ask anything\n", {0, 0}, Newline::none, {}, ChatGPTComposeDraft{"", Representation::emptyPlaceholderDecoration}},
        {"another value beside the placeholder", "ChatGPT/chrome-empty-composer.json", "Ask", {0, 0}, Newline::none, {}, std::nullopt},
        {"caret at 0:0 without a placeholder", "OpenAIDesktop/chatgpt-nested-turns.json", "What should I", {0, 0}, Newline::none, {}, ChatGPTComposeDraft{"What should I", Representation::exactAXValue}},
        {"no-break space at the caret", "OpenAIDesktop/chatgpt-nested-turns.json", "Hello" + nbsp, {6, 0}, Newline::none, std::vector<std::string>{"ProseMirror-focused"}, ChatGPTComposeDraft{"Hello ", Representation::terminalProseMirrorNonbreakingSpaceNormalized}},
        {"no-break space, caret inside", "OpenAIDesktop/chatgpt-nested-turns.json", "Hello" + nbsp, {3, 0}, Newline::none, std::vector<std::string>{"ProseMirror-focused"}, ChatGPTComposeDraft{"Hello" + nbsp, Representation::exactAXValue}},
        {"no-break space outside the editor", "OpenAIDesktop/chatgpt-nested-turns.json", "Hello" + nbsp, {6, 0}, Newline::none, std::vector<std::string>{"composer"}, ChatGPTComposeDraft{"Hello" + nbsp, Representation::exactAXValue}},
        {"Safari sentinel before the caret", "ChatGPT/safari-sentinel-line-feed.json", "Hi\n", {2, 0}, Newline::staticTextSentinel, {}, ChatGPTComposeDraft{"Hi", Representation::terminalNewlineSentinelRemoved}},
        {"Safari caret after the line feed", "ChatGPT/safari-sentinel-line-feed.json", "Hi\n", {3, 0}, Newline::staticTextSentinel, {}, ChatGPTComposeDraft{"Hi\n", Representation::exactAXValue}},
        {"Chrome keeps the line feed", "ChatGPT/safari-sentinel-line-feed.json", "Hi\n", {2, 0}, Newline::none, {}, ChatGPTComposeDraft{"Hi\n", Representation::exactAXValue}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        loadFixture(c.fixture);
        auto candidate = composer();
        if (c.classes) candidate.domClasses = *c.classes;
        host->clearRequests();
        EXPECT_EQ(ChatGPTComposeDraftExtractor::read(c.rawDraft, c.range, candidate, c.newline, reader), c.expected);
        if (c.rawDraft.empty()) {
            EXPECT_EQ(requests("composer", "AXChildren"), 0u);
        }
    }
}

TEST_F(ChatGPTComposeReadingTest, APlaceholderNeedsItsOneClassAndAReadableSubtree) {
    loadFixture("ChatGPT/chrome-empty-composer.json");
    const auto candidate = composer();
    const auto read = [&] {
        return ChatGPTComposeDraftExtractor::read("Ask anything", {0, 0}, candidate, Newline::none, reader);
    };
    // One more class: not a decoration, so the value is the draft.
    setClasses("placeholder", {"placeholder", "text-token"});
    EXPECT_EQ(read(), (ChatGPTComposeDraft{"Ask anything", Representation::exactAXValue}));
    // Classes that cannot be read leave the value unexplained.
    failReads("placeholder", "AXDOMClassList");
    EXPECT_EQ(read(), std::nullopt);

    // The text form splits only at white space and keeps punctuation inside the pieces.
    setString("placeholderText", "AXDOMClassList", "Placeholder,x  [y]");
    EXPECT_EQ(ChatGPTComposeDraftExtractor::normalizedDOMClasses(element("placeholderText"), reader),
              (std::vector<std::string>{"placeholder,x", "[y]"}));
}

// MARK: Placement

class ChatGPTPlacementTest : public ChatGPTComposeReadingTest {
protected:
    ChatGPTPlacementRead extract(const FocusedEditableCandidate& candidate, std::string_view draft,
                                 ChatGPTTextRange range) {
        return ChatGPTPlacementExtractor::extract(candidate, draft, range, 1, std::nullopt, std::nullopt, reader);
    }
    void setMarker(double x, double y, double width, double height) {
        host->modifyElement(processIdentifier, "composer", [&](ax::SimulatedElement& composer) {
            composer.parameterized["AXBoundsForTextMarkerRange"] = {
                {.parameter = std::nullopt,
                 .answer = ax::Answer::of(ax::Value::rect(ax::Rect{{x, y}, {width, height}}))}};
        });
    }
};

TEST_F(ChatGPTPlacementTest, ProvesTheCaretAtTheDraftEndOrNothing) {
    using Proof = ChatGPTCaretBoundaryProof;
    struct Case {
        const char* name;
        ChatGPTTextRange range;
        std::optional<SuggestionRect> marker;  // none: the marker answers nothing
        std::optional<std::string> description;
        std::vector<std::string> classes;
        std::optional<Proof> proof;
        std::optional<SuggestionRect> caret;
    };
    const std::vector<std::string> focused = {"ProseMirror", "ProseMirror-focused"};
    const std::vector<Case> cases = {
        {"a selection of two", {3, 2}, std::nullopt, std::nullopt, focused, std::nullopt, std::nullopt},
        {"a caret inside the draft", {5, 0}, std::nullopt, std::nullopt, focused, std::nullopt, std::nullopt},
        {"the range at the end", {13, 0}, std::nullopt, std::nullopt, focused, Proof::selectedRangeAtDraftEnd, SuggestionRect{412, 712, 0, 20}},
        {"0:0 with carets half a point apart", {0, 0}, SuggestionRect{412.5, 712, 0, 20}, "Chat with ChatGPT", focused, Proof::selectedTextMarkerMatchesDraftEnd, SuggestionRect{412.5, 712, 0, 20}},
        {"0:0 with carets a point apart", {0, 0}, SuggestionRect{413, 712, 0, 20}, "Chat with ChatGPT", focused, std::nullopt, std::nullopt},
        {"0:0 without the focused class", {0, 0}, SuggestionRect{412, 712, 0, 20}, "Chat with ChatGPT", {"ProseMirror"}, std::nullopt, std::nullopt},
        {"0:0 in another composer", {0, 0}, SuggestionRect{412, 712, 0, 20}, "Message", focused, std::nullopt, std::nullopt},
        {"0:0 with a marker 10 wide and 8 high", {0, 0}, SuggestionRect{412, 712, 10, 8}, "Chat with ChatGPT", focused, std::nullopt, std::nullopt},
    };
    loadFixture("OpenAIDesktop/chatgpt-nested-turns.json");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.marker) {
            host->setAttribute(processIdentifier, "composer", "AXSelectedTextMarkerRange",
                               ax::Answer::of(ax::Value::textMarkerRange(ax::TextMarkerRange{{"end"}, {"end"}})));
            setMarker(c.marker->x, c.marker->y, c.marker->width, c.marker->height);
        } else {
            remove("composer", "AXSelectedTextMarkerRange");
        }
        auto candidate = composer();
        candidate.description = c.description.value_or("");
        candidate.domClasses = c.classes;
        const auto read = extract(candidate, "What should I", c.range);
        EXPECT_EQ(read.caretBoundaryProof, c.proof);
        EXPECT_EQ(read.placement ? std::optional(read.placement->caretRect) : std::nullopt, c.caret);
    }
}

TEST_F(ChatGPTPlacementTest, KeepsTheProofWithoutAPlacementAndDropsACaretAtTheFrameEdge) {
    loadFixture("OpenAIDesktop/chatgpt-nested-turns.json");
    const auto candidate = composer();
    failReads("composer", "AXBoundsForRange");
    EXPECT_EQ(extract(candidate, "What should I", {13, 0}),
              (ChatGPTPlacementRead{std::nullopt, ChatGPTCaretBoundaryProof::selectedRangeAtDraftEnd}));

    // 74 characters of 8 points after the inset end exactly at the frame's right edge (900), in
    // a composer that does not wrap them.
    loadFixture("OpenAIDesktop/chatgpt-nested-turns.json");
    const std::string draft(74, 'a');
    host->modifyElement(processIdentifier, "composer", [&](ax::SimulatedElement& composer) {
        auto state = ax::SimulatedTextField::of(composer)->state();
        state.kind = ax::SimulatedTextFieldKind::fixed;
        state.text = draft;
        state.selection = std::nullopt;
        composer.behaviour = std::make_shared<ax::SimulatedTextField>(state);
    });
    const auto edge = extract(composer(), draft, {74, 0});
    EXPECT_EQ(edge.caretBoundaryProof, ChatGPTCaretBoundaryProof::selectedRangeAtDraftEnd);
    EXPECT_EQ(edge.placement, std::nullopt);
}

TEST_F(ChatGPTPlacementTest, MeasuresTheLineWhenTheRangeCoversAWholeGlyph) {
    // A composer whose empty range answers the last glyph's box, wider than its 20-point line.
    loadJSON(R"({"application": {"processIdentifier": 7101, "bundleIdentifier": "com.google.Chrome", "name": "Chrome"},
      "root": {"id": "application", "attributes": {"AXRole": "AXApplication", "AXFocusedUIElement": {"element": "composer"}},
        "children": [{"id": "window", "attributes": {"AXRole": "AXWindow"}, "children": [
          {"id": "form", "attributes": {"AXRole": "AXGroup", "AXSubrole": "AXLandmarkForm"}, "children": [
            {"id": "composer", "attributes": {"AXRole": "AXTextArea", "AXDOMIdentifier": "prompt-textarea",
                "AXValue": "Hello", "AXSelectedTextRange": {"range": [5, 0]}, "AXInsertionPointLineNumber": 0,
                "AXPosition": {"point": [200, 600]}, "AXSize": {"size": [640, 44]},
                "AXFont": {"dictionary": {"AXFontName": "Helvetica", "AXFontSize": 16}}},
             "settable": ["AXValue"],
             "parameterized": {
               "AXRangeForLine": [{"parameter": 0, "answer": {"range": [0, 5]}}],
               "AXBoundsForRange": [{"parameter": {"range": [5, 0]}, "answer": {"rect": [238, 612, 30, 20]}},
                                    {"parameter": {"range": [0, 5]}, "answer": {"rect": [210, 612, 40, 20]}}]}}]}]}]}})");
    const auto read = extract(composer(), "Hello", {5, 0});
    ASSERT_TRUE(read.placement);
    const auto font = desktop::Font::named("Helvetica", 16);
    ASSERT_TRUE(font);
    EXPECT_DOUBLE_EQ(read.placement->caretRect.x, 210 + font->width("Hello"));
    EXPECT_EQ(read.placement->caretRect.width, 0);
    EXPECT_EQ(read.placement->fontName, "Helvetica");
    EXPECT_EQ(read.placement->fontSize, 16);
}

TEST(ChatGPTPlacementRulesTest, TextStylesAndTheCurrentLine) {
    const ax::Dictionary blank{{"AXFontName", ax::Value::string("  ")}, {"AXFontSize", ax::Value::integer(0)}};
    EXPECT_EQ(SurfacePlacementRules::textStyle(blank), std::nullopt);
    EXPECT_EQ(ChatGPTPlacementExtractor::resolvedTextStyle(std::nullopt), SurfaceAdapterTextStyle{});
    const auto bare = ChatGPTPlacementExtractor::resolvedTextStyle(SurfaceAdapterTextStyle{std::nullopt, 14});
    EXPECT_EQ(bare.fontName, desktop::Font::system(14)->name());
    EXPECT_EQ(bare.fontSize, 14);

    struct Case {
        const char* draft;
        int64_t offset;
        const char* prefix;
    };
    const Case cases[] = {
        {"first\nsecond", 12, "second"},
        {"first\nsecond", 8, "se"},
        {"first line\n", 11, "first line"},  // right after a break: the line before it
        {"abc", 0, ""},
        {"abc", 99, "abc"},
        {"a\U0001F600", 2, "a"},  // inside a surrogate pair: the scalar before it
        {"one\r\n", 5, "one"},    // CR LF is two breaks, the line between them empty
        {"one\u2028two\u0085", 8, "two"},
        {"one\n\xE2\x80two", 8, "\xE2\x80two"},  // an invalid subpart is text of the line
        {"\n\n", 2, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.draft);
        EXPECT_EQ(ChatGPTPlacementExtractor::currentLinePrefix(c.draft, c.offset), c.prefix);
        EXPECT_EQ(ChatGPTPlacementExtractor::currentLinePrefix(c.draft, c.offset, text::utf16Length(c.draft)), c.prefix);
    }
    EXPECT_TRUE(ChatGPTPlacementExtractor::caretRectsProveSameBoundary({100, 10, 0, 20}, {100.75, 19, 0, 20}));
    EXPECT_FALSE(ChatGPTPlacementExtractor::caretRectsProveSameBoundary({100, 10, 0, 20}, {100, 21, 0, 20}));
    EXPECT_FALSE(ChatGPTPlacementExtractor::caretRectsProveSameBoundary({100, 10, 1, 20}, {100, 10, 0, 20}));
}

// The caret's line found from the kept length is the one found by mapping the caret's UTF-16
// offset from the draft's start, at every offset of random drafts: marks and emoji sequences,
// surrogate pairs, CR LF and other breaks, invalid and truncated sequences.
TEST(ChatGPTPlacementRulesTest, TheCurrentLineFromTheKeptLengthIsTheOneFromTheStart) {
    const auto fromTheStart = [](std::string_view draft, int64_t offset) {
        auto units = static_cast<size_t>(std::clamp<int64_t>(offset, 0, static_cast<int64_t>(text::utf16Length(draft))));
        auto bytes = text::utf8OffsetFromUTF16(draft, units);
        while (!bytes) bytes = text::utf8OffsetFromUTF16(draft, --units);
        std::string_view before = draft.substr(0, *bytes);
        while (const auto newline = text::lastNewlineScalar(before)) {
            if (newline->offset + newline->length < before.size()) return before.substr(newline->offset + newline->length);
            before = before.substr(0, newline->offset);
        }
        return before;
    };
    const std::vector<std::string> pieces = {"a", "word ", "\n", "\r\n", "\u2028", "\u0085", "e\u0301", "\U0001F468\u200D\U0001F469",
                                             "\U0001F600", "\U0001F1E6\U0001F1FA", "\u00E9", "\x80", "\xE2\x80", "\xF0\x9F", "\xFF"};
    std::mt19937 random(20261228);
    for (int sample = 0; sample < 2000; ++sample) {
        std::string draft = testing::randomText(random, pieces, 0, 24);
        const size_t units = text::utf16Length(draft);
        for (int64_t offset = -1; offset <= static_cast<int64_t>(units) + 1; ++offset) {
            ASSERT_EQ(ChatGPTPlacementExtractor::currentLinePrefix(draft, offset, units), fromTheStart(draft, offset))
                << "sample " << sample << " offset " << offset;
        }
    }
}

// After a key typed at the end, the line grows from the one before only where that is what a walk
// over the whole draft finds; elsewhere (a break typed or completed at the seam, a draft whose
// last line was empty) it is taken afresh.
TEST(ChatGPTPlacementRulesTest, TheCurrentLineAfterAppendingIsTheOneOverTheWholeDraft) {
    struct Case {
        const char* previous;
        const char* appended;
        std::optional<const char*> prefix;  // absent: taken afresh
    };
    const Case cases[] = {
        {"first\nsecond", "s", "seconds"},
        {"one line", " and more", "one line and more"},
        {"first line\n", "x", std::nullopt},    // the last line was empty
        {"one\r", "\n", std::nullopt},          // CR LF completed at the seam
        {"one\xC2", "\x85", std::nullopt},      // U+0085 completed at the seam
        {"one\xE2\x80", "\xA8", std::nullopt},  // U+2028 completed at the seam
        {"caf\u00e9", "\u0301", std::nullopt},  // a mark joins the last character
        {"a\U0001F600", "b", "a\U0001F600b"},
        {"one\u2028two", "!", "two!"},
        {"tab", "\t", std::nullopt},
        {"", "a", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.previous) + "|" + c.appended);
        const std::string previous = c.previous;
        const std::string draft = previous + c.appended;
        const auto previousPrefix = ChatGPTPlacementExtractor::currentLinePrefix(previous, 1000);
        const auto grown = ChatGPTPlacementExtractor::currentLinePrefixAfterAppending(draft, previous, previousPrefix);
        EXPECT_EQ(grown.has_value(), c.prefix.has_value());
        if (grown && c.prefix) {
            EXPECT_EQ(*grown, *c.prefix);
        }
        if (grown) {
            EXPECT_EQ(*grown, ChatGPTPlacementExtractor::currentLinePrefix(draft, 1000));
        }
    }
}

// The line grown by what was typed is the whole-draft walk's on random drafts and random typing:
// marks and emoji sequences, CR LF and other breaks, invalid and truncated sequences before, and
// printable ASCII, controls and continuation bytes typed after.
TEST(ChatGPTPlacementRulesTest, TheCurrentLineAfterAppendingAgreesWithTheWholeDraftWalk) {
    const std::vector<std::string> pieces = {"a", "word ", "\n", "\r", "\r\n", "\u2028", "\u0085", "e\u0301",
                                             "\U0001F468\u200D\U0001F469", "\U0001F600", "\u00E9", "\x80", "\xE2\x80",
                                             "\xC2", "\xF0\x9F", "\xFF"};
    const std::vector<std::string> typed = {"a", "b ", "?", "~", " ", "\n", "\r", "\x85", "\xA8", "\x80\xA9", "\t", "\x7F", "\u0301"};
    std::mt19937 random(20261229);
    std::uniform_int_distribution<std::size_t> key(0, typed.size() - 1);
    int grownCount = 0;
    for (int sample = 0; sample < 4000; ++sample) {
        std::string previous = testing::randomText(random, pieces, 0, 24);
        std::string_view previousPrefix = ChatGPTPlacementExtractor::currentLinePrefix(previous, 1 << 20);
        for (int keys = 0; keys < 3; ++keys) {
            const std::string draft = previous + typed[key(random)];
            const auto grown = ChatGPTPlacementExtractor::currentLinePrefixAfterAppending(draft, previous, previousPrefix);
            const auto whole = ChatGPTPlacementExtractor::currentLinePrefix(draft, 1 << 20);
            if (grown) {
                ++grownCount;
                ASSERT_EQ(*grown, whole) << "sample " << sample << " draft " << draft;
                ASSERT_EQ(grown->data(), whole.data()) << "sample " << sample;
            }
            // The next key grows from this draft's line, as the reads keep it.
            const auto start = static_cast<size_t>(whole.data() - draft.data());
            previous = draft;
            previousPrefix = std::string_view(previous).substr(start, whole.size());
        }
    }
    EXPECT_GT(grownCount, 1000);
}

}  // namespace
}  // namespace corvaline
