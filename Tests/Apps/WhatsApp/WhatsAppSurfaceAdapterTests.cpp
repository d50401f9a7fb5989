#include "Tests/Apps/WhatsApp/WhatsAppTestSupport.h"

#include <gtest/gtest.h>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using ProductEvidence = SurfaceContextEvidence<WhatsAppTranscriptSnapshot>;
using Evidence = WhatsAppContextTextExtractor::Evidence;
using Reason = SurfaceContextUnavailableReason;

class WhatsAppSurfaceAdapterTest : public testing::WhatsAppSurfaceTest {
protected:
    static std::string samSurfaceID(std::string_view chat = "Messages in chat with Sam", std::string_view title = "WhatsApp") {
        return WhatsAppSurfaceIdentity::surfaceID("AXTextArea", "Message Sam", "ChatBar_ComposerTextView", chat, title);
    }
    Reason reasonOf(const ProductEvidence& evidence) const {
        const auto* unavailable = evidence.as<ProductEvidence::Unavailable>();
        return unavailable ? unavailable->unavailability.reason : Reason{-1};
    }
};

TEST_F(WhatsAppSurfaceAdapterTest, ContractsCarryTheProvenChatAndItsBubblesFromTheLastRowUp) {
    launch("chat-compose.json");
    const auto contracts = adapter.surfaceContracts(optionalRoot(), 5);
    ASSERT_TRUE(contracts);
    const auto& product = contracts->product;
    EXPECT_EQ(product.surfaceID, samSurfaceID());
    EXPECT_EQ(product.surfaceID.rfind("whatsapp:", 0), 0u);
    const WhatsAppTranscriptIdentityEvidence identity{"Messages in chat with Sam"};
    EXPECT_EQ(product.compose, (WhatsAppComposeSnapshot{.draft = "See you the", .transcriptIdentityEvidence = identity}));
    // The second bubble's description is empty: its value stands in.
    EXPECT_EQ(product.contextEvidence,
              ProductEvidence::proven({identity,
                                       {{"message, Great, 12:03", 1}, {"Your message, Yes, at noon, 12:02, Read", 2}, {"message, Are we still on for lunch?, 12:01", 3}}},
                                      {}));
    const auto& surface = contracts->suggestionSurface;
    EXPECT_EQ(surface.draft, "See you the");
    EXPECT_EQ(surface.surfaceID, product.surfaceID);
    // After the eleventh character: the previous glyph's right edge, the first character's height.
    EXPECT_EQ(surface.placement(), (SuggestionPlacement{.composeFrame = {400, 800, 700, 40},
                                                        .caretRect = {410 + 88, 811, 0, 18},
                                                        .remainingInlineWidth = 1100 - 498,
                                                        .lineHeight = 18,
                                                        .fontName = "Helvetica",
                                                        .fontSize = 14}));

    const auto snapshot = adapter.surfaceValidationSnapshot(optionalRoot(), 5, reader);
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->product, product);
    ASSERT_EQ(snapshot->contextText.size(), 3u);
    EXPECT_EQ(snapshot->contextText[0].frame, (SuggestionRect{420, 180, 500, 30}));
}

TEST_F(WhatsAppSurfaceAdapterTest, SeventyBubblesGiveTheLastSixtyFourAndSixtyFourAreWhole) {
    launch("chat-compose.json");
    addBubbleRows(4, 64);
    const auto whole = adapter.surfaceProductContract(optionalRoot(), 1);
    ASSERT_TRUE(whole);
    const auto* proven = whole->contextEvidence.as<ProductEvidence::Proven>();
    ASSERT_TRUE(proven);
    EXPECT_EQ(proven->value.bubbles.size(), 64u);

    addBubbleRows(65, 70);
    const auto cut = adapter.surfaceProductContract(optionalRoot(), 2);
    ASSERT_TRUE(cut);
    const auto* partial = cut->contextEvidence.as<ProductEvidence::Partial>();
    ASSERT_TRUE(partial);
    EXPECT_EQ(partial->omission, SurfaceContextOmission::leadingFactsOutsideReadCapacity);
    ASSERT_EQ(partial->value.bubbles.size(), 64u);
    EXPECT_EQ(partial->value.bubbles.front(), (WhatsAppBubbleEvidence{"Message 70", 1}));
    EXPECT_EQ(partial->value.bubbles.back(), (WhatsAppBubbleEvidence{"Message 7", 64}));
}

TEST_F(WhatsAppSurfaceAdapterTest, AnotherChatsTableFirstInTheTreeIsNoContext) {
    launch("two-chat-panes.json");
    const auto contracts = adapter.surfaceContracts(optionalRoot(), 1);
    ASSERT_TRUE(contracts);
    EXPECT_EQ(contracts->product.compose.transcriptIdentityEvidence.rawDescription, "Messages in chat with Sam");
    EXPECT_EQ(reasonOf(contracts->product.contextEvidence), Reason::unsupportedStructure);
}

TEST_F(WhatsAppSurfaceAdapterTest, SurfaceReadsAndInjectionTargetsReadNothingBelowTheTable) {
    launch("chat-compose.json");
    host->clearRequests();
    const auto state = adapter.suggestionSurfaceState(optionalRoot(), 3);
    ASSERT_TRUE(state);
    EXPECT_EQ(state->surfaceID, samSurfaceID());
    const auto target = adapter.injectionTarget(optionalRoot(), 3);
    ASSERT_TRUE(target);
    EXPECT_EQ(target->surface, *state);
    EXPECT_EQ(target->element, element("compose"));
    EXPECT_EQ(requestsBelowTable(), 0u);
}

TEST_F(WhatsAppSurfaceAdapterTest, OnlyAMissingValueIsAnEmptyDraft) {
    launch("chat-compose.json");
    setValue("AXSelectedTextRange", ax::Value::range({0, 0}));
    // A value that cannot be read may hold text after the caret: nothing is offered.
    fail("compose", "AXValue");
    EXPECT_FALSE(adapter.suggestionSurfaceState(optionalRoot(), 1));
    EXPECT_FALSE(adapter.injectionTarget(optionalRoot(), 1));

    host->modifyElement(processIdentifier, "compose", [](ax::SimulatedElement& composer) {
        composer.faults.clear();
        composer.behaviour.reset();
        composer.attributes.emplace("AXSelectedTextRange", ax::Answer::of(ax::Value::range({0, 0})));
        composer.attributes.emplace("AXFocused", ax::Answer::of(ax::Value::boolean(true)));
        composer.attributes.emplace("AXPosition", ax::Answer::of(ax::Value::point({400, 800})));
        composer.attributes.emplace("AXSize", ax::Answer::of(ax::Value::size({700, 40})));
    });
    const auto empty = adapter.suggestionSurfaceState(optionalRoot(), 2);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->draft, "");
}

TEST_F(WhatsAppSurfaceAdapterTest, TheCaretMustBeCollapsedAtTheEndAndTheChatProven) {
    launch("chat-compose.json");
    setValue("AXSelectedTextRange", ax::Value::range({4, 0}));
    EXPECT_FALSE(adapter.suggestionSurfaceState(optionalRoot(), 1));
    EXPECT_FALSE(adapter.surfaceContracts(optionalRoot(), 1));
    setValue("AXSelectedTextRange", ax::Value::range({10, 1}));
    EXPECT_FALSE(adapter.suggestionSurfaceState(optionalRoot(), 1));
    setValue("AXSelectedTextRange", ax::Value::range({11, 0}));
    ASSERT_TRUE(adapter.suggestionSurfaceState(optionalRoot(), 1));

    // Another chat, another surface; a table without a description proves no chat.
    setAttribute("table", "AXDescription", ax::Value::string("Messages in chat with Alex"));
    EXPECT_EQ(adapter.suggestionSurfaceState(optionalRoot(), 1)->surfaceID, samSurfaceID("Messages in chat with Alex"));
    setAttribute("window", "AXTitle", ax::Value::string(""));
    EXPECT_EQ(adapter.suggestionSurfaceState(optionalRoot(), 1)->surfaceID, samSurfaceID("Messages in chat with Alex", ""));
    removeAttribute("table", "AXDescription");
    EXPECT_FALSE(adapter.suggestionSurfaceState(optionalRoot(), 1));
}

class WhatsAppContextTextExtractorTest : public testing::WhatsAppSurfaceTest {
protected:
    void SetUp() override { launch("chat-compose.json"); }
    Evidence extract() { return WhatsAppContextTextExtractor::extract(optionalRoot(), {"Messages in chat with Sam"}, reader); }
    static Reason reasonOf(const Evidence& evidence) {
        const auto* unavailable = evidence.as<Evidence::Unavailable>();
        return unavailable ? unavailable->unavailability.reason : Reason{-1};
    }
};

TEST_F(WhatsAppContextTextExtractorTest, BubblesAndTablesThatProveNothing) {
    // A bubble with neither description nor value ends the read.
    setAttribute("bubble-2", "AXValue", ax::Value::string(""));
    EXPECT_EQ(reasonOf(extract()), Reason::unsupportedStructure);
    fail("bubble-2", "AXDescription");
    EXPECT_EQ(reasonOf(extract()), Reason::readFailed);

    host->modifyElement(processIdentifier, "table", [](ax::SimulatedElement& table) { table.children.clear(); });
    EXPECT_EQ(extract(), Evidence::provenEmpty({}));

    // A node with 257 children on the way to the table.
    for (int index = 0; index < 256; ++index) add("split", Node{.id = "wide-" + std::to_string(index)});
    EXPECT_EQ(reasonOf(extract()), Reason::unsupportedStructure);
}

TEST_F(WhatsAppContextTextExtractorTest, TheChatIsIdentifiedNextToTheComposerWithinTenAncestors) {
    const auto identity = [&] {
        return WhatsAppContextTextExtractor::surfaceIdentityContext(element("compose"), reader);
    };
    EXPECT_EQ(identity(), (WhatsAppTranscriptIdentityEvidence{"Messages in chat with Sam"}));

    // Nine more levels between the composer and the pane: the table is then the eleventh
    // ancestor's child.
    std::string parent = "composer-bar";
    for (int level = 1; level <= 9; ++level) {
        const auto id = "level-" + std::to_string(level);
        add(parent, Node{.id = id});
        parent = id;
    }
    add(parent, Node{.id = "deep", .role = "AXTextArea"});
    EXPECT_EQ(WhatsAppContextTextExtractor::surfaceIdentityContext(element("deep"), reader), std::nullopt);
    EXPECT_EQ(WhatsAppContextTextExtractor::surfaceIdentityContext(element("level-9"), reader),
              (WhatsAppTranscriptIdentityEvidence{"Messages in chat with Sam"}));
}

TEST_F(WhatsAppSurfaceAdapterTest, TheFinderWantsTheComposerIdentifierAndAUsableEnabledField) {
    launch("chat-compose.json");
    const auto found = [&] { return WhatsAppFocusedEditableFinder::find(optionalRoot(), reader).has_value(); };
    EXPECT_TRUE(found());
    // The application's focus report confirms a composer whose own focus cannot be read.
    fail("compose", "AXFocused");
    EXPECT_TRUE(found());
    removeAttribute("application", "AXFocusedUIElement");
    EXPECT_FALSE(found());
    setAttribute("application", "AXFocusedUIElement", ax::Value::element(element("compose")));
    fail("compose", "AXEnabled");
    EXPECT_TRUE(found());
    fail("compose", "AXSize");
    EXPECT_FALSE(found());
    host->modifyElement(processIdentifier, "compose", [](ax::SimulatedElement& composer) { composer.faults.clear(); });
    EXPECT_TRUE(found());
    setAttribute("compose", "AXIdentifier", ax::Value::string("ChatList_SearchField"));
    EXPECT_FALSE(found());
    setAttribute("compose", "AXIdentifier", ax::Value::string("ChatBar_ComposerTextView"));
    setAttribute("compose", "AXEnabled", ax::Value::boolean(false));
    EXPECT_FALSE(found());
}

}  // namespace
}  // namespace corvaline
