#include "Apps/OpenAIDesktop/ChatGPT/Extraction/ChatGPTTranscriptExtractor.h"

#include "Tests/Apps/OpenAIDesktop/ChatGPT/ChatGPTTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using Read = ChatGPTTranscriptValidationRead;
using Reason = SurfaceContextUnavailableReason;
using Speaker = AgentTranscriptMessageEvidence::Speaker;

// Small builders of the page's JSON elements.
std::string text(std::string_view value) {
    return R"({"attributes": {"AXRole": "AXStaticText", "AXValue": ")" + std::string(value) + R"("}})";
}
std::string group(std::string_view children, std::string_view extra = "") {
    return R"({"attributes": {"AXRole": "AXGroup")" + std::string(extra) + R"(}, "children": [)" +
           std::string(children) + "]}";
}
std::string marker(std::string_view label) {
    return R"({"attributes": {"AXRole": "AXHeading", "AXDOMClassList": ["sr-only"], "AXValue": ")" +
           std::string(label) + R"("}})";
}
std::string turn(std::string_view label, std::string_view content) {
    return group(marker(label) + "," + std::string(content));
}
std::string flattened(std::string_view children) {
    return R"({"attributes": {"AXRole": "AXUnknown", "AXDOMClassList": ["contents"]}, "children": [)" +
           std::string(children) + "]}";
}
std::string toolbar(std::string_view attributes) {
    return R"({"attributes": {"AXRole": "AXGroup", "AXSubrole": "AXApplicationGroup", )" + std::string(attributes) +
           "}}";
}
const std::string userActions = toolbar(R"("AXDescription": "Your message actions")");
const std::string responseActions = toolbar(R"("AXTitle": "Response actions")");

std::string manyTexts(int count) {
    std::string children;
    for (int index = 0; index < count; ++index) {
        if (index > 0) children += ",";
        children += text("t" + std::to_string(index));
    }
    return children;
}

class ChatGPTTranscriptExtractorTest : public testing::ChatGPTTreeTest {};

TEST_F(ChatGPTTranscriptExtractorTest, ReadsOnlyWhatItCanProve) {
    struct Case {
        const char* name;
        std::string body;
        Read expected;
        std::string rootId = "main";
    };
    const auto proven = [](std::vector<AgentTranscriptMessageEvidence> messages) { return Read::proven(messages); };
    const std::string heading = R"({"attributes": {"AXRole": "AXHeading"}, "children": [)" + text("Title") + "]}";
    const std::string list = R"({"attributes": {"AXRole": "AXList"}, "children": [)" +
                             group(R"({"attributes": {"AXRole": "AXListMarker", "AXValue": "1."}},)" + text("Bread")) +
                             "," + group(text("Grapes")) + "]}";
    const std::string tiedLists =
        R"({"attributes": {"AXRole": "AXList", "AXSubrole": "AXCollectionList"}, "children": [
             {"attributes": {"AXRole": "AXList", "AXSubrole": "AXSectionList"}, "children": [@form]}]})";
    const std::vector<Case> cases = {
        {"a heading and a paragraph", turn("ChatGPT said:", heading + "," + text("Body text.")),
         proven({{Speaker::agent, "Title\nBody text."}})},
        {"two paragraphs", turn("You said:", group(text("One.")) + "," + group(text("Two."))),
         proven({{Speaker::user, "One. Two."}})},
        {"a paragraph ending in a space", turn("You said:", group(text("One. ")) + "," + group(text("Two."))),
         proven({{Speaker::user, "One. Two."}})},
        {"a list of two", turn("ChatGPT said:", list), proven({{Speaker::agent, "- Bread\n- Grapes"}})},
        {"a marker in other case and spacing", turn("YOU   Said:  ", text("Hi")), proven({{Speaker::user, "Hi"}})},
        {"only the text-message parts of a turn",
         turn("You said:", group(group(text("Kept"), R"(, "AXDOMClassList": ["text-message"])") + "," + text("Dropped"),
                                 R"(, "AXDOMClassList": ["group/turn-messages"])")),
         proven({{Speaker::user, "Kept"}})},
        {"a turn of only spaces", turn("You said:", text("   ")), Read::provenEmpty()},
        {"a turn container without a marker", group(text("Orphan"), R"(, "AXDOMClassList": ["agent-turn"])"),
         Read::unavailable(Reason::unsupportedStructure)},
        {"two markers in one turn", group(marker("You said:") + "," + marker("ChatGPT said:") + "," + text("Hi")),
         Read::unavailable(Reason::unsupportedStructure)},
        {"a marker inside a turn's text", turn("You said:", group(marker("ChatGPT said:") + "," + text("Hi"))),
         Read::unavailable(Reason::unsupportedStructure)},
        {"121 children", turn("You said:", group(manyTexts(121))), Read::unavailable(Reason::readFailed)},
        {"120 children", group(manyTexts(120)), Read::provenEmpty()},
        {"a group without children", R"({"attributes": {"AXRole": "AXGroup", "AXChildren": {"error": "noValue"}}})",
         Read::unavailable(Reason::readFailed)},
        {"flattened turns",
         flattened(marker("You said:") + "," + group(text("Hi")) + "," + userActions + "," + marker("ChatGPT said:") +
                   "," + group(text("Hello")) + "," + responseActions),
         proven({{Speaker::user, "Hi"}, {Speaker::agent, "Hello"}})},
        {"flattened, conflicting toolbar",
         flattened(marker("You said:") + "," + text("Hi") + "," +
                   toolbar(R"("AXTitle": "Your message actions", "AXDescription": "Response  actions")")),
         Read::unavailable(Reason::unsupportedStructure)},
        {"flattened, the assistant first",
         flattened(marker("ChatGPT said:") + "," + text("Hello") + "," + responseActions),
         Read::unavailable(Reason::unsupportedStructure)},
        {"flattened, out of order",
         flattened(marker("You said:") + "," + text("Hi") + "," + userActions + "," + marker("You said:") + "," +
                   text("Again") + "," + userActions),
         Read::unavailable(Reason::unsupportedStructure)},
        {"flattened, an empty completed turn", flattened(marker("You said:") + "," + userActions),
         Read::unavailable(Reason::unsupportedStructure)},
        {"two list ancestors of equal rank", tiedLists, Read::unavailable(Reason::unsupportedStructure)},
        {"a thread group above the tie",
         R"({"attributes": {"AXRole": "AXGroup", "AXDOMIdentifier": "thread"}, "children": [)" + tiedLists + "]}",
         Read::provenEmpty()},
        {"the composer as the root", "", Read::unavailable(Reason::sourceMissing), "composer"},
        {"a root reached without a ranked element", "", Read::unavailable(Reason::sourceMissing), "form"},
    };
    int32_t processIdentifier = 7200;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        loadJSON(testing::chatGPTPageJSON(c.body, processIdentifier++));
        EXPECT_EQ(ChatGPTTranscriptExtractor::read(element(c.rootId), element("composer"), reader), c.expected);
    }
}

TEST_F(ChatGPTTranscriptExtractorTest, ReportsAMissingRootAndABrokenParentChain) {
    loadJSON(testing::chatGPTPageJSON(turn("You said:", text("Hi"))));
    EXPECT_EQ(ChatGPTTranscriptExtractor::read(std::nullopt, element("composer"), reader),
              Read::unavailable(Reason::sourceMissing));
    EXPECT_EQ(ChatGPTTranscriptValidation::read(element("main"), element("composer"), reader),
              Read::proven({{Speaker::user, "Hi"}}));
    failReads("form", "AXParent");
    EXPECT_EQ(ChatGPTTranscriptExtractor::read(element("main"), element("composer"), reader),
              Read::unavailable(Reason::readFailed));
}

TEST(ChatGPTTranscriptRulesTest, JoinsTextPiecesAtTheirBoundaries) {
    using Entry = ChatGPTTranscriptExtractor::TextEntry;
    const auto joined = [](std::vector<Entry> entries) { return ChatGPTTranscriptExtractor::joinedText(entries); };
    EXPECT_EQ(joined({Entry::textPiece("a"), Entry::leafBoundary(), Entry::textPiece(" b")}), "a b");
    EXPECT_EQ(joined({Entry::textPiece("a\n"), Entry::blockBoundary(), Entry::textPiece("b")}), "a\nb");
    EXPECT_EQ(joined({Entry::blockBoundary(), Entry::leafBoundary(), Entry::textPiece("a"), Entry::blockBoundary(),
                      Entry::leafBoundary(), Entry::textPiece(""), Entry::textPiece("b")}),
              "a\nb");
    EXPECT_EQ(joined({Entry::textPiece("  a "), Entry::leafBoundary()}), "a");
}

}  // namespace
}  // namespace corvaline
