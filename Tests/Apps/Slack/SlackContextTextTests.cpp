#include "Tests/Apps/Slack/SlackTestSupport.h"

#include <gtest/gtest.h>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using Evidence = SlackContextTextExtractor::Evidence;
using Author = SlackContextAuthorEvidence;
using Reason = SurfaceContextUnavailableReason;

// A channel grown element by element: the main pane, its message list and the composer below it.
class SlackContextTextTest : public testing::SlackSurfaceTest {
public:
    void SetUp() override {
        launchEmptyWindow();
        add("window", Node{.id = "pane", .frame = SuggestionRect{100, 40, 880, 740}});
        add("pane", Node{.id = "list", .role = "AXList", .frame = SuggestionRect{100, 40, 880, 640}, .subrole = "AXContentList"});
        add("pane", Node{.id = "composer-box", .frame = SuggestionRect{120, 690, 840, 80}});
        add("composer-box", textArea("composer"));
    }

    struct Message {
        std::string id;
        SuggestionRect body;
        std::optional<std::string> sender{};
        bool compact = false;
        std::vector<std::string> texts{};
    };

    // A list row with its hover, its owner, the owner's sender or compact marker, and the body.
    std::string addMessage(const Message& message, std::string_view list = "list") {
        const auto& b = message.body;
        const SuggestionRect frame{100, b.y - 4, 880, b.height + 8};
        add(list, Node{.id = message.id, .frame = frame, .classes = {"c-virtual_list__item"}});
        add(message.id, Node{.id = message.id + "-hover", .frame = frame, .classes = {"c-message_kit__hover"}});
        const auto owner = add(message.id + "-hover",
                               Node{.id = message.id + "-owner", .frame = frame, .classes = {"c-message_kit__actions"}});
        if (message.sender) {
            add(owner, Node{.id = message.id + "-sender", .role = "AXButton", .classes = {"c-message__sender_button"}, .value = message.sender});
        }
        if (message.compact) {
            add(owner, Node{.id = message.id + "-marker", .role = "AXButton", .classes = {"p-message_pane_message__compact_timestamp--adjacent"}});
        }
        const auto body = add(owner, Node{.id = message.id + "-body", .frame = b, .classes = {"p-rich_text_block"}});
        for (size_t index = 0; index < message.texts.size(); ++index) {
            add(body, Node{.id = message.id + "-text-" + std::to_string(index), .role = "AXStaticText", .frame = b, .value = message.texts[index]});
        }
        return body;
    }

    Evidence extract() {
        const auto candidate = SlackFocusedEditableFinder::candidate(element("composer"), reader);
        EXPECT_TRUE(candidate);
        return SlackContextTextExtractor::extract(*candidate, reader);
    }

    static SurfaceContextUnavailableReason unavailable(const Evidence& evidence) {
        const auto* unavailable = evidence.as<Evidence::Unavailable>();
        EXPECT_TRUE(unavailable);
        return unavailable ? unavailable->unavailability.reason : Reason::sourceMissing;
    }

    static std::vector<std::string> texts(const std::vector<SlackContextTextBlock>& blocks) {
        std::vector<std::string> found;
        for (const auto& block : blocks) found.push_back(block.rawTextFragments.front());
        return found;
    }
};

TEST_F(SlackContextTextTest, ManyMessagesGiveTheNearest120AsPartialEvidenceTopToBottom) {
    for (int index = 1; index <= 130; ++index) {
        addMessage({.id = "m" + std::to_string(index), .body = {160, 220.0 + 3 * index, 600, 2}, .sender = "Grace", .texts = {"message " + std::to_string(index)}});
    }
    const auto evidence = extract();
    const auto* partial = evidence.as<Evidence::Partial>();
    ASSERT_TRUE(partial);
    EXPECT_EQ(partial->omission, SurfaceContextOmission::leadingFactsOutsideReadCapacity);
    const auto& blocks = partial->value;
    ASSERT_EQ(blocks.size(), 120u);
    EXPECT_EQ(blocks.front().rawTextFragments, std::vector<std::string>{"message 11"});
    EXPECT_EQ(blocks.front().proximityRank, 120);
    EXPECT_EQ(blocks.back().rawTextFragments, std::vector<std::string>{"message 130"});
    EXPECT_EQ(blocks.back().proximityRank, 1);
    EXPECT_EQ(blocks.back().authorEvidence, Author::explicit_({"Grace"}));
}

TEST_F(SlackContextTextTest, BlocksOnOneLineReadLeftToRightAndRankByTheirTops) {
    // b's bottom is half a point nearer the composer, within the point of slack: the tops decide,
    // then the left edges.
    addMessage({.id = "a", .body = {160, 600, 200, 20}, .sender = "Grace", .texts = {"left"}});
    addMessage({.id = "b", .body = {400, 600.5, 200, 20}, .sender = "Ada", .texts = {"right"}});
    addMessage({.id = "c", .body = {160, 500, 200, 20}, .sender = "Ada", .texts = {"above"}});
    const auto evidence = extract();
    const auto* proven = evidence.as<Evidence::Proven>();
    ASSERT_TRUE(proven);
    EXPECT_EQ(texts(proven->value), (std::vector<std::string>{"above", "left", "right"}));
    EXPECT_EQ(proven->value[0].proximityRank, 3);
    EXPECT_EQ(proven->value[1].proximityRank, 1);
    EXPECT_EQ(proven->value[2].proximityRank, 2);
}

TEST_F(SlackContextTextTest, OutcomesOfUnfamiliarAndEmptyConversations) {
    struct Case {
        const char* name;
        std::function<void(SlackContextTextTest&)> grow;
        Reason unavailable;
    };
    const std::vector<Case> cases{
        {"an empty static text in a message",
         [](SlackContextTextTest& test) {
             test.addMessage({.id = "m", .body = {160, 600, 600, 20}, .sender = "Grace", .texts = {"hello", " \n"}});
         },
         Reason::unsupportedStructure},
        {"loose text and no message",
         [](SlackContextTextTest& test) {
             test.add("list", Node{.id = "loose", .role = "AXStaticText", .frame = SuggestionRect{160, 600, 600, 20}, .classes = {"p-rich_text_section"}, .value = "visible"});
         },
         Reason::unsupportedStructure},
        {"no visible message text: no scope",
         [](SlackContextTextTest& test) {
             test.add("list", Node{.id = "stamp", .role = "AXStaticText", .frame = SuggestionRect{160, 600, 600, 20}, .classes = {"c-timestamp"}, .value = "10:02"});
         },
         Reason::sourceMissing},
        {"a failed read inside a message",
         [](SlackContextTextTest& test) {
             test.addMessage({.id = "m", .body = {160, 600, 600, 20}, .sender = "Grace", .texts = {"hello"}});
             test.fail("m-text-0", "AXValue");
             test.addMessage({.id = "n", .body = {160, 560, 600, 20}, .sender = "Grace", .texts = {"visible"}});
         },
         Reason::readFailed},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        desktop.reset();
        SetUp();
        test.grow(*this);
        const auto evidence = extract();
        EXPECT_EQ(unavailable(evidence), test.unavailable);
    }
}

TEST_F(SlackContextTextTest, AnImageOnlyMessageBesideTextGivesOnlyTheText) {
    const auto body = addMessage({.id = "m", .body = {160, 600, 600, 20}, .sender = "Grace"});
    add(body, Node{.id = "image", .role = "AXImage", .frame = SuggestionRect{160, 600, 20, 20}});
    addMessage({.id = "n", .body = {160, 560, 600, 20}, .sender = "Ada", .texts = {"hello"}});
    const auto evidence = extract();
    const auto* proven = evidence.as<Evidence::Proven>();
    ASSERT_TRUE(proven);
    EXPECT_EQ(texts(proven->value), std::vector<std::string>{"hello"});
}

TEST_F(SlackContextTextTest, ABodyMetTwiceIsOneBlock) {
    addMessage({.id = "m", .body = {160, 600, 600, 20}, .sender = "Grace", .texts = {"hello"}});
    // A host that lists the row twice.
    setAttribute("list", "AXChildren", ax::Value::list({ax::Value::element(element("m")), ax::Value::element(element("m"))}));
    const auto evidence = extract();
    const auto* proven = evidence.as<Evidence::Proven>();
    ASSERT_TRUE(proven);
    ASSERT_EQ(proven->value.size(), 1u);
    EXPECT_EQ(proven->value[0].frame, (SuggestionRect{160, 600, 600, 20}));
}

TEST_F(SlackContextTextTest, AnOwnerThatNamesMoreThanOneSenderIsUnresolved) {
    addMessage({.id = "two", .body = {160, 560, 600, 20}, .sender = "Grace", .texts = {"first"}});
    add("two-owner", Node{.id = "two-sender-2", .role = "AXButton", .classes = {"c-message__sender_button"}, .value = "Ada"});
    addMessage({.id = "mixed", .body = {160, 600, 600, 20}, .sender = "Grace", .compact = true, .texts = {"second"}});
    // A compact message right after an unresolved one cannot inherit from it.
    addMessage({.id = "after", .body = {160, 640, 600, 20}, .compact = true, .texts = {"third"}});
    const auto evidence = extract();
    const auto* proven = evidence.as<Evidence::Proven>();
    ASSERT_TRUE(proven);
    ASSERT_EQ(proven->value.size(), 3u);
    for (const auto& block : proven->value) EXPECT_EQ(block.authorEvidence, Author::unresolved());
}

class SlackCurrentUserTest : public testing::SlackSurfaceTest {
public:
    void SetUp() override { launchEmptyWindow(); }

    void strip(std::string id = "strip") {
        add("window", Node{.id = std::move(id), .role = "AXToolbar", .classes = {"p-control_strip"}});
    }
    void button(std::string description, std::string role = "AXPopUpButton", std::string parent = "strip") {
        add(parent, Node{.id = "button-" + description, .role = std::move(role), .classes = {"p-ia__nav__user__button"}, .description = description});
    }
    SlackCurrentUserIdentityEvidence extract() { return SlackCurrentUserIdentityExtractor::extract(element("window"), reader); }
};

TEST_F(SlackCurrentUserTest, TheLabelIsTheOneUserButtonsDescriptionAsRead) {
    using Evidence = SlackCurrentUserIdentityEvidence;
    struct Case {
        const char* name;
        std::function<void(SlackCurrentUserTest&)> grow;
        Evidence expected;
    };
    const std::vector<Case> cases{
        {"a user button", [](auto& test) { test.strip(); test.button("User: Ada Lovelace"); },
         Evidence::displayLabel({"User: Ada Lovelace"})},
        {"no-break spaces, kept as read",
         [](auto& test) { test.strip(); test.button("\u00A0User:\u202FAda "); },
         Evidence::displayLabel({"\u00A0User:\u202FAda "})},
        {"no name", [](auto& test) { test.strip(); test.button("User: \u00A0"); }, Evidence::unresolved()},
        {"another word", [](auto& test) { test.strip(); test.button("Member: Ada"); }, Evidence::unresolved()},
        {"two buttons", [](auto& test) { test.strip(); test.button("User: Ada"); test.button("User: Grace"); },
         Evidence::unresolved()},
        {"not a pop-up", [](auto& test) { test.strip(); test.button("User: Ada", "AXButton"); }, Evidence::unresolved()},
        {"two strips on one level",
         [](auto& test) { test.strip(); test.strip("other"); test.button("User: Ada"); },
         Evidence::unresolved()},
        {"no strip", [](auto&) {}, Evidence::unresolved()},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        desktop.reset();
        SetUp();
        test.grow(*this);
        EXPECT_EQ(extract(), test.expected);
    }
}

}  // namespace
}  // namespace corvaline
