#include "Tests/Apps/Teams/TeamsTestSupport.h"

#include <gtest/gtest.h>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using Extractor = TeamsContextTextExtractor;
using Evidence = Extractor::Evidence;
using Reason = SurfaceContextUnavailableReason;
using Kind = TeamsTranscriptMessageKind;

class TeamsContextTextExtractorTest : public testing::TeamsSurfaceTest {
protected:
    void SetUp() override {
        launchEmptyWindow();
        add("window", Node{.id = "pane"});
        add("pane", Node{.id = "list", .domIdentifier = "chat-pane-list"});
    }

    Evidence extract() { return Extractor::extract(optionalRoot(), reader); }

    // One message: an author element and a content element under `parent`, each with one text.
    void addMessage(std::string_view parent, const std::string& key, bool withAuthor = true) {
        if (withAuthor) {
            add(parent, Node{.id = "author-" + key, .domIdentifier = "author-" + key});
            addStaticText("author-" + key, "author-text-" + key, "Author " + key);
        }
        add(parent, Node{.id = "content-" + key, .domIdentifier = "content-" + key});
        addStaticText("content-" + key, "content-text-" + key, "Message " + key);
    }
    void addRegion(const std::string& id, const std::vector<std::string>& keys) {
        add("list", Node{.id = id});
        for (const auto& key : keys) addMessage(id, key);
    }

    static Reason reasonOf(const Evidence& evidence) {
        const auto* unavailable = evidence.as<Evidence::Unavailable>();
        return unavailable ? unavailable->unavailability.reason : Reason{-1};
    }
};

TEST_F(TeamsContextTextExtractorTest, OneHundredThirtyMessagesGiveTheNewestOneHundredTwentyEight) {
    for (int message = 1; message <= 130; ++message) {
        addRegion("region-" + std::to_string(message), {std::to_string(message)});
    }
    const auto evidence = extract();
    const auto* partial = evidence.as<Evidence::Partial>();
    ASSERT_TRUE(partial);
    EXPECT_EQ(partial->omission, SurfaceContextOmission::leadingFactsOutsideReadCapacity);
    ASSERT_EQ(partial->value.size(), 128u);
    EXPECT_EQ(partial->value.front(), (TeamsContextTextBlock{.kind = Kind::authored,
                                                             .rawAuthorFragments = {"Author 130"},
                                                             .rawContentFragments = {"Message 130"},
                                                             .frame = std::nullopt,
                                                             .proximityRank = 1}));
    EXPECT_EQ(partial->value.back().rawContentFragments, std::vector<std::string>{"Message 3"});
    EXPECT_EQ(partial->value.back().proximityRank, 128);
}

TEST_F(TeamsContextTextExtractorTest, ARegionThatReachesTheCapacityIsRolledBackWhole) {
    addRegion("oldest", {"0"});
    // Counted from the newest, the 128th and 129th messages share this region.
    addRegion("shared", {"128", "129"});
    for (int message = 127; message >= 1; --message) addRegion("region-" + std::to_string(message), {"n" + std::to_string(message)});
    const auto evidence = extract();
    const auto* partial = evidence.as<Evidence::Partial>();
    ASSERT_TRUE(partial);
    ASSERT_EQ(partial->value.size(), 127u);
    EXPECT_EQ(partial->value.front().rawContentFragments, std::vector<std::string>{"Message n1"});
    EXPECT_EQ(partial->value.back().rawContentFragments, std::vector<std::string>{"Message n127"});
}

TEST_F(TeamsContextTextExtractorTest, KeysKindsAndFragmentsAsTheListHoldsThem) {
    add("list", Node{.id = "region"});
    // Read last to first: content before author, so the message is ordered by its content.
    addMessage("region", "1700");
    add("region", Node{.id = "control", .domIdentifier = "content-control-message-1701"});
    addStaticText("control", "control-text", "Grace joined");
    add("region", Node{.id = "no-author", .domIdentifier = "content-1702"});
    addStaticText("no-author", "empty-text", "");
    add("no-author", Node{.id = "valueless", .role = "AXStaticText"});
    add("region", Node{.id = "empty-key", .domIdentifier = "content-"});
    addMessage("empty-key", "1703", false);

    const std::vector<TeamsContextTextBlock> blocks{
        {Kind::authored, {}, {"Message 1703"}, std::nullopt, 1},
        {Kind::authored, {}, {""}, std::nullopt, 2},
        {Kind::hostControl, {}, {"Grace joined"}, std::nullopt, 3},
        {Kind::authored, {"Author 1700"}, {"Message 1700"}, std::nullopt, 4},
    };
    EXPECT_EQ(extract(), Evidence::proven(blocks, {}));
}

TEST_F(TeamsContextTextExtractorTest, AFailedIdentifierOnOneBranchDoesNotStopTheSearch) {
    add("window", Node{.id = "broken"});
    host->modifyElement(processIdentifier, "window", [](ax::SimulatedElement& window) {
        std::rotate(window.children.rbegin(), window.children.rbegin() + 1, window.children.rend());
    });
    fail("broken", "AXDOMIdentifier");
    addRegion("region", {"1"});
    ASSERT_TRUE(extract().is<Evidence::Proven>());
    EXPECT_GT(requests("broken", "AXDOMIdentifier"), 0u);

    // Only when no branch holds the list is the failure the answer.
    removeAttribute("list", "AXDOMIdentifier");
    EXPECT_EQ(reasonOf(extract()), Reason::readFailed);
    host->modifyElement(processIdentifier, "broken", [](ax::SimulatedElement& broken) { broken.faults.clear(); });
    EXPECT_EQ(reasonOf(extract()), Reason::sourceMissing);
}

TEST_F(TeamsContextTextExtractorTest, StructuresThatProveNothingAreUnavailable) {
    EXPECT_EQ(extract(), Evidence::provenEmpty({}));
    EXPECT_EQ(reasonOf(Extractor::extract(std::optional<AXUIElement>{}, reader)), Reason::sourceMissing);

    add("list", Node{.id = "plain"});
    addStaticText("plain", "plain-text", "Today");
    EXPECT_EQ(reasonOf(extract()), Reason::unsupportedStructure);

    // An author whose content was not read, on a complete read.
    add("list", Node{.id = "author-only", .domIdentifier = "author-9"});
    EXPECT_EQ(reasonOf(extract()), Reason::unsupportedStructure);

    setAttribute("author-only", "AXDOMIdentifier", ax::Value::string("content-9"));
    ASSERT_TRUE(extract().is<Evidence::Proven>());
    fail("plain-text", "AXDOMIdentifier");
    EXPECT_EQ(reasonOf(extract()), Reason::readFailed);
}

TEST_F(TeamsContextTextExtractorTest, ARegionDeeperThanTenLevelsIsUnsupported) {
    std::string parent = "list";
    for (int depth = 0; depth <= 9; ++depth) {
        const auto id = "depth-" + std::to_string(depth);
        add(parent, Node{.id = id});
        parent = id;
    }
    addMessage("depth-8", "1");
    ASSERT_TRUE(extract().is<Evidence::Proven>());
    addMessage("depth-9", "2");
    EXPECT_EQ(reasonOf(extract()), Reason::unsupportedStructure);
}

}  // namespace
}  // namespace corvaline
