#include "Apps/Outlook/Extraction/OutlookComposeReading.h"

#include "Tests/Apps/Outlook/OutlookTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

class OutlookComposeReadingTest : public testing::OutlookSurfaceTest {
protected:
    void setLevel(std::string_view id, int64_t level) {
        host->setAttribute(processIdentifier, id, "AXBlockQuoteLevel", ax::Answer::of(ax::Value::integer(level)));
    }
    std::optional<OutlookComposeBodyStructureRead> read(std::string_view draft, bool evidence) {
        return OutlookComposeStructureExtractor::read(element("body"), draft, evidence, reader);
    }
    std::string strategy() {
        const auto found = OutlookFocusedEditableFinder::find(optionalRoot(), reader);
        if (!found) return "";
        EXPECT_EQ(found->element, element("body"));
        return found->finderStrategy;
    }
};

TEST_F(OutlookComposeReadingTest, FinderStrategies) {
    launch("new-message.json");
    const auto found = OutlookFocusedEditableFinder::find(optionalRoot(), reader);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->finderStrategy, "focusedElement.chain");
    EXPECT_EQ(found->windowTitle, "Lunch plans");
    EXPECT_EQ(found->windowFrame, (SuggestionRect{100, 80, 900, 700}));
    EXPECT_EQ(found->frame, (SuggestionRect{120, 170, 600, 400}));

    // The application names its window as focused: no walk from it, the window's own focus is tried.
    host->setAttribute(processIdentifier, "application", "AXFocusedUIElement",
                       ax::Answer::of(ax::Value::element(element("window"))));
    EXPECT_EQ(strategy(), "focusedWindow.focusedElement.chain");

    // Focus on the web area: its chain holds no text area, the walk below it finds the body.
    host->setAttribute(processIdentifier, "window", "AXFocusedUIElement",
                       ax::Answer::of(ax::Value::element(element("scroll"))));
    host->setAttribute(processIdentifier, "application", "AXFocusedUIElement",
                       ax::Answer::of(ax::Value::element(element("scroll"))));
    EXPECT_EQ(strategy(), "focusedElement.bounded");

    host->modifyElement(processIdentifier, "application", [](ax::SimulatedElement& application) {
        application.attributes.erase("AXFocusedUIElement");
    });
    host->modifyElement(processIdentifier, "window", [](ax::SimulatedElement& window) {
        window.attributes.erase("AXFocusedUIElement");
    });
    EXPECT_EQ(strategy(), "fallback.bounded");

    // Another web view's text area, or another editor identifier, is never the body.
    host->setAttribute(processIdentifier, "webarea", "AXURL", ax::Answer::of(ax::Value::url("https://example.com")));
    EXPECT_EQ(strategy(), "");
    host->setAttribute(processIdentifier, "webarea", "AXURL", ax::Answer::of(ax::Value::url("outlook-mobile-compose://")));
    host->setAttribute(processIdentifier, "body", "AXDOMIdentifier", ax::Answer::of(ax::Value::string("other")));
    EXPECT_EQ(strategy(), "");
}

TEST_F(OutlookComposeReadingTest, FocusInTheSubjectFindsNoBody) {
    launch("subject-focused.json");
    EXPECT_FALSE(OutlookFocusedEditableFinder::find(optionalRoot(), reader));
}

TEST_F(OutlookComposeReadingTest, TheDraftMustBeExactlyTheFirstParagraph) {
    launch("new-message.json");
    EXPECT_EQ(read("Sounds good, see you", true),
              (OutlookComposeBodyStructureRead{OutlookComposerOwnershipProof::standaloneNewMessage,
                                               std::vector<ContextTextBlock>{}}));
    EXPECT_EQ(read("Sounds good, see you", false), OutlookComposeBodyStructureRead{});
    EXPECT_FALSE(read("Sounds good, see you ", false));
    EXPECT_FALSE(read("Sounds good", false));

    // Without product evidence only the first paragraph is read.
    host->clearRequests();
    ASSERT_TRUE(read("Sounds good, see you", false));
    EXPECT_EQ(host->requestCount("p1", "AXBlockQuoteLevel"), 0u);
    EXPECT_EQ(host->requestCount("p1", "AXChildren"), 0u);
}

TEST_F(OutlookComposeReadingTest, AReplyReadsItsQuotedMessage) {
    launch("reply-quoted.json");
    const auto reply = read("Thursday works", true);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->composerOwnership, OutlookComposerOwnershipProof::response);
    // Level 1 only, CR LF and CR as LF, trimmed.
    EXPECT_EQ(reply->priorMessageBlocks,
              (std::vector<ContextTextBlock>{{.text = "From: Ada\nSent: Monday\nShall we meet\nfor lunch?",
                                              .proximityRank = 1}}));

    setLevel("p0", 1);
    EXPECT_FALSE(read("Thursday works", true));  // the first paragraph is the quote
    setLevel("p0", 0);
    setLevel("q1", 2);
    setLevel("q2", 2);
    EXPECT_FALSE(read("Thursday works", true));  // level 2 only
    setLevel("q1", -1);
    EXPECT_FALSE(read("Thursday works", true));
}

TEST_F(OutlookComposeReadingTest, LimitsEndTheRead) {
    launch("new-message.json");
    for (int index = 0; index < 158; ++index) {
        ax::SimulatedElement paragraph;
        paragraph.id = "extra-" + std::to_string(index);
        paragraph.attributes.insert_or_assign("AXBlockQuoteLevel", ax::Answer::of(ax::Value::integer(0)));
        host->addElement(processIdentifier, "body", std::move(paragraph));
    }
    EXPECT_TRUE(read("Sounds good, see you", true));  // 160 children
    ax::SimulatedElement last;
    last.id = "extra-last";
    host->addElement(processIdentifier, "body", std::move(last));
    EXPECT_FALSE(read("Sounds good, see you", true));
    EXPECT_FALSE(read("Sounds good, see you", false));
}

TEST_F(OutlookComposeReadingTest, AFirstParagraphOfMoreThan512ElementsIsNotRead) {
    launch("new-message.json");
    std::string parent = "p0";
    for (int index = 0; index < 511; ++index) {
        ax::SimulatedElement span;
        span.id = "span-" + std::to_string(index);
        parent = host->addElement(processIdentifier, parent, std::move(span));
    }
    // 1 paragraph, its 2 texts and 511 nested spans: 514 elements; cut to 509 spans, 512.
    EXPECT_FALSE(read("Sounds good, see you", false));
    host->modifyElement(processIdentifier, "span-508", [](ax::SimulatedElement& span) { span.children.clear(); });
    EXPECT_TRUE(read("Sounds good, see you", false));
}

}  // namespace
}  // namespace corvaline
