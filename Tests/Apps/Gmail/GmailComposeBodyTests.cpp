#include "Tests/Apps/Gmail/GmailTestSupport.h"

#include "Apps/Gmail/Extraction/GmailBrowserSurfaceAdapter.h"
#include "Apps/Gmail/Extraction/GmailComposeBodySplitter.h"
#include "Apps/Gmail/Extraction/GmailComposeStructureExtractor.h"
#include "Platform/Core/UnicodeText.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using testing::GmailSurfaceTest;
using Extractor = GmailComposeStructureExtractor;
using Boundary = GmailPostCaretBoundaryRead;

TEST(GmailComposeBodySplitterTest, CutsOnlyAtACollapsedCaretBetweenCharacters) {
    const std::string body = "Hi 🙂";  // five UTF-16 units
    EXPECT_EQ(GmailComposeBodySplitter::split(body, {5, 0}), (GmailComposeBodySplit{body, ""}));
    EXPECT_EQ(GmailComposeBodySplitter::split(body, {3, 0}), (GmailComposeBodySplit{"Hi ", "🙂"}));
    EXPECT_EQ(GmailComposeBodySplitter::split(body, {0, 0}), (GmailComposeBodySplit{"", body}));
    // Between the two halves of the emoji.
    EXPECT_EQ(GmailComposeBodySplitter::split(body, {4, 0}), std::nullopt);
    EXPECT_EQ(GmailComposeBodySplitter::split(body, {6, 0}), std::nullopt);
    EXPECT_EQ(GmailComposeBodySplitter::split(body, {-1, 0}), std::nullopt);
    EXPECT_EQ(GmailComposeBodySplitter::split(body, {5, 1}), std::nullopt);
}

TEST(GmailComposeBodyReadTest, SampleLengthsLadderDown) {
    std::vector<int64_t> from32;
    for (int64_t length = 31; length >= 1; --length) from32.push_back(length);
    auto expected96 = std::vector<int64_t>{96, 64, 48, 32};
    expected96.insert(expected96.end(), from32.begin(), from32.end());
    EXPECT_EQ(GmailBrowserSurfaceAdapter::postCaretSampleLengths(96), expected96);
    auto expected50 = std::vector<int64_t>{50, 48, 32};
    expected50.insert(expected50.end(), from32.begin(), from32.end());
    EXPECT_EQ(GmailBrowserSurfaceAdapter::postCaretSampleLengths(50), expected50);
    EXPECT_EQ(GmailBrowserSurfaceAdapter::postCaretSampleLengths(5), (std::vector<int64_t>{5, 4, 3, 2, 1}));
    EXPECT_TRUE(GmailBrowserSurfaceAdapter::postCaretSampleLengths(0).empty());
}

class GmailComposeBodyTest : public GmailSurfaceTest {
public:
    // A Chrome page whose compose body has the given direct children (JSON, comma-separated).
    void launchBody(const std::string& children, const std::string& text = "") {
        launchJSON(R"({"application": {"processIdentifier": 6120, "bundleIdentifier": "com.google.Chrome", "name": "Chrome"},
          "root": {"id": "application", "attributes": {"AXRole": "AXApplication"},
            "children": [{"id": "body", "attributes": {"AXRole": "AXTextArea"},
              "editable": {"text": ")" +
                   text + R"(", "frame": [420, 420, 600, 200], "focused": true},
              "children": [)" +
                   children + "]}]}}");
    }
    static std::string group(const std::string& id, const std::string& children, const std::string& classes = "") {
        std::string element = R"({"id": ")" + id + R"(", "attributes": {"AXRole": "AXGroup")";
        if (!classes.empty()) element += R"(, "AXDOMClassList": [")" + classes + R"("])";
        element += "}";
        if (!children.empty()) element += R"(, "children": [)" + children + "]";
        return element + "}";
    }
    static std::string text(const std::string& id, const std::string& value) {
        return R"({"id": ")" + id + R"(", "attributes": {"AXRole": "AXStaticText", "AXValue": ")" + value + R"("}})";
    }
    static std::string leaf(const std::string& id, const std::string& role, const std::string& extra = "") {
        return R"({"id": ")" + id + R"(", "attributes": {"AXRole": ")" + role + "\"" + extra + "}}";
    }

    Extractor::ChromeDirectChildrenRead direct() { return Extractor::chromeDirectChildren(element("body"), reader); }
    Extractor::ChromeAuthoredStructureRead authored() {
        return Extractor::chromeAuthoredStructure(direct(), reader);
    }
    Extractor::Read structure(GmailBrowserKind kind, GmailTextRange selection, const std::string& draft,
                              const std::string& postCaret = "") {
        std::optional<Extractor::ChromeDirectChildrenRead> children;
        if (kind == GmailBrowserKind::chrome) children = direct();
        slot.reset();
        return Extractor::read(element("body"), kind, selection, draft, postCaret, children, slot, reader);
    }
    void setText(const std::string& text, int64_t caret) {
        ASSERT_EQ(ax::setAttributeValue(element("body"), "AXValue", ax::Value::string(text)), ax::success);
        ASSERT_EQ(ax::setAttributeValue(element("body"), "AXSelectedTextRange", ax::Value::range({caret, 0})),
                  ax::success);
    }
    size_t valueReads() const {
        size_t count = 0;
        for (const auto& request : host->requests()) {
            count += request.kind == ax::SimulatedRequestKind::copyValue && request.attribute == "AXValue" &&
                     request.elementId == "body";
        }
        return count;
    }

    std::optional<Extractor::ChromeAuthoredStructureRead> slot;
};

TEST_F(GmailComposeBodyTest, InlineReplyDraftIsTheTextAuthoredAboveTheQuote) {
    launch("chrome-inline-reply.json");
    const auto children = direct();
    EXPECT_EQ(children.availability, Extractor::ReadAvailability::available);
    EXPECT_EQ(children.evidence.size(), 3u);  // up to and with the attribution
    EXPECT_EQ(children.totalChildCount, 4);
    EXPECT_FALSE(children.hitEvidenceLimit);

    const auto read = structure(GmailBrowserKind::chrome, {21, 0}, "Thanks for the notes\n", "\nOn Mon, Ada wrote:");
    EXPECT_EQ(read, (Extractor::Read{.isStructurallyEmpty = false, .hasQuotedBoundary = true, .draftMatchesAuthoredText = true}));
    ASSERT_TRUE(slot);
    EXPECT_EQ(slot->authoredText, "Thanks for the notes\n");
    ASSERT_EQ(slot->directNodeEvidence.size(), 3u);
    EXPECT_EQ(slot->directNodeEvidence[0].terminalTextLeaves.size(), 1u);
    EXPECT_TRUE(slot->directNodeEvidence[2].isQuotedBoundary);
    EXPECT_EQ(slot->visitedNodeCount, 3);

    EXPECT_FALSE(structure(GmailBrowserKind::chrome, {14, 0}, "Thanks for the").draftMatchesAuthoredText);
    EXPECT_EQ(structure(GmailBrowserKind::chrome, {21, 1}, "Thanks for the notes\n"),
              (Extractor::Read{.hasQuotedBoundary = true}));
}

TEST_F(GmailComposeBodyTest, AuthoredStructureFollowsItsLimitsAndItsParagraphRules) {
    struct Case {
        const char* name;
        std::string children;
        Extractor::AuthoredAvailability availability;
        std::optional<std::string> text;
    };
    std::string eightyOne;
    for (int index = 0; index < 81; ++index) eightyOne += (index ? "," : "") + group("p" + std::to_string(index), "");
    std::string eightyTexts;
    for (int index = 0; index < 80; ++index) eightyTexts += (index ? "," : "") + text("t" + std::to_string(index), "a");
    const std::string deep = group("d0", group("d1", group("d2", group("d3", group("d4", text("d5", "x"))))));
    using A = Extractor::AuthoredAvailability;
    const std::vector<Case> cases = {
        {"two paragraphs with an empty line between",
         group("p1", text("t1", "one")) + "," + group("empty", "") + "," + group("p2", text("t2", "two")), A::available,
         "one\n\ntwo"},
        {"the empty line Gmail keeps for the caret",
         group("p1", text("t1", "one")) + "," + group("empty", "", "jKzJCd") + "," + group("p2", text("t2", "two")),
         A::available, "one\ntwo"},
        {"attribution first", group("attr", text("a1", "On Mon"), "gmail_attr") + "," + group("q", text("q1", "> x")),
         A::available, ""},
        {"attribution third",
         group("p1", text("t1", "one")) + "," + group("p2", text("t2", "two")) + "," +
             group("attr", text("a1", "On Mon"), "gmail_attr"),
         A::available, "one\ntwo"},
        {"a link and an image",
         group("p1", leaf("link", "AXLink", R"(, "AXTitle": "the agenda")") + "," +
                         leaf("image", "AXImage", R"(, "AXDescription": "smile")")),
         A::available, "the agendasmile"},
        {"81 children without a quote", eightyOne, A::capacityExceeded, std::nullopt},
        {"more than 80 nodes", group("p1", eightyTexts), A::capacityExceeded, std::nullopt},
        {"five levels deep", deep, A::unsupported, std::nullopt},
        {"a button", group("p1", leaf("button", "AXButton", R"(, "AXTitle": "Send")")), A::unsupported, std::nullopt},
        {"an image without a description", group("p1", leaf("image", "AXImage", R"(, "AXDescription": "")")),
         A::unsupported, std::nullopt},
        {"an empty line with a label", group("p1", text("t1", "one")) + "," + leaf("labelled", "AXGroup", R"(, "AXTitle": "x")"),
         A::unsupported, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        desktop.reset();
        launchBody(c.children);
        const auto read = authored();
        EXPECT_EQ(read.availability, c.availability);
        EXPECT_EQ(read.authoredText, c.text);
        if (c.text) {
            // The draft made of exactly that text is proven to be all the user wrote.
            EXPECT_TRUE(structure(GmailBrowserKind::chrome, {static_cast<int64_t>(text::utf16Length(*c.text)), 0},
                                  *c.text)
                            .draftMatchesAuthoredText);
        } else {
            EXPECT_FALSE(structure(GmailBrowserKind::chrome, {1, 0}, "x").draftMatchesAuthoredText);
        }
    }
}

TEST_F(GmailComposeBodyTest, EmptyBodiesAreProvenByTheirStructure) {
    launch("safari-compose.json");
    EXPECT_TRUE(structure(GmailBrowserKind::safari, {0, 0}, "").isStructurallyEmpty);
    EXPECT_FALSE(structure(GmailBrowserKind::safari, {0, 1}, "").isStructurallyEmpty);
    set("empty-list", "AXDOMClassList", ax::Value::string("aHl"));
    EXPECT_FALSE(structure(GmailBrowserKind::safari, {0, 0}, "").isStructurallyEmpty);

    desktop.reset();
    launchBody("");
    EXPECT_EQ(structure(GmailBrowserKind::chrome, {0, 0}, "\u00a0"),
              (Extractor::Read{.isStructurallyEmpty = false, .draftMatchesAuthoredText = false}));
    EXPECT_TRUE(structure(GmailBrowserKind::chrome, {0, 0}, "").isStructurallyEmpty);
    EXPECT_TRUE(structure(GmailBrowserKind::chrome, {0, 0}, "").draftMatchesAuthoredText);
}

TEST_F(GmailComposeBodyTest, SurfaceOnlyReadAsksForTheDraftAndAShortSampleOnly) {
    launch("chrome-inline-reply.json");
    const GmailBrowserSurfaceAdapter chrome(GmailBrowserKind::chrome);
    const std::string body(200, 'q');
    setText("Thanks for the notes\n" + body, 21);
    host->clearRequests();
    reader.stringRanges.clear();
    const auto attempt = chrome.bodyReadAttempt(element("body"), {21, 0}, GmailBodyReadScope::surfaceOnly, reader);
    ASSERT_TRUE(attempt.success());
    EXPECT_EQ(*attempt.success(), (GmailBodyReadResult{.rawBody = "",
                                                       .userDraft = "Thanks for the notes\n",
                                                       .rawPostCaretContext = std::string(96, 'q'),
                                                       .postCaretBoundaryRead = Boundary::content,
                                                       .source = "surfacePrefixAndBoundarySample"}));
    EXPECT_EQ(valueReads(), 0u);
    for (const auto& range : reader.stringRanges) {
        if (range.location >= 21) {
            EXPECT_LE(range.length, 96);
        }
    }

    const auto full = chrome.bodyReadAttempt(element("body"), {21, 0}, GmailBodyReadScope::fullBody, reader);
    ASSERT_TRUE(full.success());
    EXPECT_EQ(full.success()->rawPostCaretContext, body);
    EXPECT_EQ(full.success()->source, "fullBody");
    EXPECT_EQ(valueReads(), 1u);

    // An emoji before the caret, and a caret offset inside it.
    setText("Hi 🙂", 5);
    EXPECT_EQ(*chrome.bodyReadAttempt(element("body"), {4, 0}, GmailBodyReadScope::fullBody, reader).rejection(),
              (GmailBodyReadRejection{"fullBodySplitRejected", {{"rawBodyUTF16Length", "5"}, {"selectedLocation", "4"}}}));
    EXPECT_EQ(*chrome.bodyReadAttempt(element("body"), {4, 0}, GmailBodyReadScope::surfaceOnly, reader).rejection(),
              (GmailBodyReadRejection{"surfacePrefixReadMissing", {{"selectedLocation", "4"}}}));
    const auto atEnd = chrome.bodyReadAttempt(element("body"), {5, 0}, GmailBodyReadScope::surfaceOnly, reader);
    ASSERT_TRUE(atEnd.success());
    EXPECT_EQ(atEnd.success()->userDraft, "Hi 🙂");
    EXPECT_EQ(atEnd.success()->postCaretBoundaryRead, Boundary::bodyEnd);
    EXPECT_EQ(atEnd.success()->source, "surfacePrefixAtBodyEnd");

    // A sample that would end inside an emoji is read shorter, down the ladder.
    std::string emoji;
    for (int index = 0; index < 48; ++index) emoji += "🙂";
    setText("Hi x" + emoji, 3);
    const auto sample = chrome.postCaretBoundarySample(element("body"), 3, reader);
    ASSERT_TRUE(sample.sample());
    EXPECT_EQ(text::utf16Length(sample.sample()->text), 31u);
    EXPECT_TRUE(text::isValidUTF8(sample.sample()->text));
}

TEST_F(GmailComposeBodyTest, PostCaretSamplesAndTheSafariFallback) {
    launch("safari-compose.json");
    const GmailBrowserSurfaceAdapter safari(GmailBrowserKind::safari);
    const GmailBrowserSurfaceAdapter chrome(GmailBrowserKind::chrome);
    const auto body = element("body");
    const auto rejection = [](const GmailPostCaretSampleAttempt& attempt) {
        return attempt.rejection() ? *attempt.rejection() : GmailBodyReadRejection{};
    };

    // Every range read after the caret fails; three spaces follow it.
    setText("Hi   ", 2);
    reader.refusesStringRange = [](ax::Range range) { return range.location >= 2; };
    host->clearRequests();
    EXPECT_EQ(safari.postCaretBoundarySample(body, 2, reader).sample()->kind,
              Boundary::safariTrailingAXWhitespaceArtifact);
    EXPECT_EQ(valueReads(), 1u);
    EXPECT_EQ(rejection(chrome.postCaretBoundarySample(body, 2, reader)),
              (GmailBodyReadRejection{"postCaretSampleMissing",
                                      {{"remainingLength", "3"}, {"selectedLocation", "2"}, {"textLength", "5"}}}));

    // Only one unit reads after the caret, a space, with forty remaining.
    setText("Hi " + std::string(39, 'x'), 2);
    reader.refusesStringRange = [](ax::Range range) { return range.location >= 2 && range.length > 1; };
    EXPECT_EQ(rejection(safari.postCaretBoundarySample(body, 2, reader)),
              (GmailBodyReadRejection{"postCaretWhitespaceSamplePartial",
                                      {{"remainingLength", "40"}, {"requestedLength", "1"}}}));
    reader.refusesStringRange = nullptr;

    // Two spaces that are all that remains are content.
    setText("Hi  ", 2);
    EXPECT_EQ(chrome.postCaretBoundarySample(body, 2, reader).sample()->text, "  ");
    EXPECT_EQ(rejection(chrome.postCaretBoundarySample(body, 5, reader)),
              (GmailBodyReadRejection{"selectedLocationBeyondTextLength", {{"selectedLocation", "5"}, {"textLength", "4"}}}));

    // Without a text length the ladder finds what reads.
    setText("Hello team", 5);
    fail("body", "AXNumberOfCharacters");
    EXPECT_EQ(chrome.postCaretBoundarySample(body, 5, reader).sample()->text, " team");
    EXPECT_EQ(rejection(chrome.postCaretBoundarySample(body, 10, reader)),
              (GmailBodyReadRejection{"postCaretSampleMissingWithoutTextLength", {{"selectedLocation", "10"}}}));
    // A host that answers an empty text there leaves the end unresolved.
    reader.refusesStringRange = nullptr;
    reader.answersStringRange = [](ax::Range range) {
        return range.location >= 10 ? std::optional<std::string>("") : std::nullopt;
    };
    EXPECT_EQ(chrome.postCaretBoundarySample(body, 10, reader).sample()->label, "surfacePrefixAtUnknownBodyEnd");

    reader.answersStringRange = nullptr;

    // A full read: a single line feed after the caret is Safari's artefact, not Chrome's.
    const auto fullBoundary = [&](const GmailBrowserSurfaceAdapter& adapter, const std::string& text) {
        setText(text, 2);
        return adapter.fullBodyReadAttempt(body, {2, 0}, reader, "fullBody").success()->postCaretBoundaryRead;
    };
    EXPECT_EQ(fullBoundary(safari, "Hi\n"), Boundary::safariTrailingAXWhitespaceArtifact);
    EXPECT_EQ(fullBoundary(safari, "Hi\nx"), Boundary::content);
    EXPECT_EQ(fullBoundary(chrome, "Hi\n"), Boundary::content);
    EXPECT_EQ(fullBoundary(chrome, "Hi"), Boundary::bodyEnd);
}

}  // namespace
}  // namespace corvaline
