#include "Tests/Apps/Messages/MessagesTestSupport.h"

#include "Platform/Core/Identifiers.h"

#include <gtest/gtest.h>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using Evidence = SurfaceContextEvidence<MessagesTranscriptContext>;

class MessagesSurfaceAdapterTest : public testing::MessagesSurfaceTest {};

TEST_F(MessagesSurfaceAdapterTest, ReadsTheComposeFieldAndTheTranscriptNearestFirst) {
    launch("conversation.json");
    host->setAttribute(processIdentifier, "message-3", "AXDescription", ax::Answer::of(ax::Value::string("")));
    const auto contracts = adapter.surfaceContracts(optionalRoot(), 7);
    ASSERT_TRUE(contracts);
    const auto& product = contracts->product;
    EXPECT_EQ(product.surfaceID,
              "messages:" + lowerHex64(fnv1a64("AXTextField\x1FMessage\x1FmessageBodyField\x1F\x1F"
                                               "Ada Lovelace")));
    EXPECT_EQ(product.revisionId, 7u);
    EXPECT_EQ(product.compose, (MessagesComposeSnapshot{"See you at", "iMessage"}));
    const auto* proven = product.transcriptEvidence.as<SurfaceContextEvidence<MessagesTranscriptSnapshot>::Proven>();
    ASSERT_TRUE(proven);
    EXPECT_EQ(proven->value.containerDescription, "Messages");
    // The undescribed group and the static text are skipped; an empty description is kept.
    const std::vector<MessagesTranscriptBlockEvidence> blocks{
        {MessagesTranscriptBlockKind::messageContainer, "", 1},
        {MessagesTranscriptBlockKind::messageContainer, "Your iMessage, Yes! Where?, 12:03 PM", 2},
        {MessagesTranscriptBlockKind::messageContainer, "Ada Lovelace, Are we still on for lunch?, 12:01 PM", 3},
    };
    EXPECT_EQ(proven->value.blocks, blocks);

    const auto& surface = contracts->suggestionSurface;
    EXPECT_EQ(surface.surfaceID, product.surfaceID);
    EXPECT_EQ(surface.draft, "See you at");
    EXPECT_TRUE(surface.canInject);
    const auto placement = surface.placement();
    ASSERT_TRUE(placement);
    EXPECT_EQ(placement->composeFrame, (SuggestionRect{220, 540, 400, 36}));
    EXPECT_EQ(placement->caretRect, (SuggestionRect{220 + 8 + 10 * 7, 550, 0, 16}));
    EXPECT_EQ(placement->remainingInlineWidth, 400 - 8 - 70);
    EXPECT_EQ(placement->lineHeight, 16);
    EXPECT_EQ(placement->fontName, "Helvetica");
    EXPECT_EQ(placement->fontSize, 13);

    const auto snapshot = adapter.surfaceValidationSnapshot(optionalRoot(), 7, reader);
    ASSERT_TRUE(snapshot);
    ASSERT_EQ(snapshot->contextText.size(), 3u);
    EXPECT_EQ(snapshot->contextText[1].rawDescription, "Your iMessage, Yes! Where?, 12:03 PM");
    EXPECT_EQ(snapshot->contextText[1].frame, (SuggestionRect{220, 165, 300, 20}));
}

TEST_F(MessagesSurfaceAdapterTest, TheIdentifierFollowsTheWindowNotTheDraft) {
    launch("conversation.json");
    const auto before = adapter.suggestionSurfaceState(optionalRoot(), 1);
    ASSERT_TRUE(before);
    setValue("compose", "AXValue", ax::Value::string("See you at noon"));
    const auto typed = adapter.suggestionSurfaceState(optionalRoot(), 2);
    ASSERT_TRUE(typed);
    EXPECT_EQ(typed->draft, "See you at noon");
    EXPECT_EQ(typed->surfaceID, before->surfaceID);

    host->setAttribute(processIdentifier, "window", "AXTitle", ax::Answer::of(ax::Value::string("Grace Hopper")));
    const auto moved = adapter.suggestionSurfaceState(optionalRoot(), 3);
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->surfaceID, expectedSurfaceID("Grace Hopper"));
    EXPECT_NE(moved->surfaceID, before->surfaceID);
}

TEST_F(MessagesSurfaceAdapterTest, OffersOnlyACollapsedCaretAtTheEndOfTheDraft) {
    launch("conversation.json");
    moveCaret(3);
    EXPECT_TRUE(adapter.facts(optionalRoot(), 1, reader, Evidence::notRead()));
    EXPECT_FALSE(adapter.suggestionSurfaceState(optionalRoot(), 1));
    EXPECT_FALSE(adapter.surfaceContracts(optionalRoot(), 1));
    moveCaret(9, 1);
    EXPECT_FALSE(adapter.suggestionSurfaceState(optionalRoot(), 1));
    moveCaret(10);
    EXPECT_TRUE(adapter.suggestionSurfaceState(optionalRoot(), 1));
}

TEST_F(MessagesSurfaceAdapterTest, AFailedDraftReadIsNoDraftWhileAnAbsentValueIsTheEmptyOne) {
    launch("conversation.json");
    moveCaret(0);
    fail("compose", "AXValue");
    // Taking the failed read as empty would put the caret at the empty draft's end.
    EXPECT_FALSE(adapter.facts(optionalRoot(), 1, reader, Evidence::notRead()));
    EXPECT_FALSE(adapter.suggestionSurfaceState(optionalRoot(), 1));

    host->setFault(processIdentifier, "compose", "AXValue", ax::SimulatedFault{.error = ax::noValue});
    const auto empty = adapter.suggestionSurfaceState(optionalRoot(), 1);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->draft, "");
}

TEST_F(MessagesSurfaceAdapterTest, FinderRules) {
    launch("conversation.json");
    EXPECT_TRUE(MessagesFocusedEditableFinder::find(optionalRoot(), reader));

    // The focused element is accepted without reading its focus; the fallback needs it.
    host->clearRequests();
    EXPECT_TRUE(MessagesFocusedEditableFinder::find(optionalRoot(), reader));
    EXPECT_EQ(host->requestCount("compose", "AXFocused"), 0u);
    host->modifyElement(processIdentifier, "application", [](ax::SimulatedElement& application) {
        application.attributes.erase("AXFocusedUIElement");
    });
    EXPECT_TRUE(MessagesFocusedEditableFinder::find(optionalRoot(), reader));
    EXPECT_GT(host->requestCount("compose", "AXFocused"), 0u);

    host->setAttribute(processIdentifier, "compose", "AXEnabled", ax::Answer::of(ax::Value::boolean(false)));
    EXPECT_FALSE(MessagesFocusedEditableFinder::find(optionalRoot(), reader));
    host->modifyElement(processIdentifier, "compose", [](ax::SimulatedElement& compose) {
        compose.attributes.erase("AXEnabled");
    });
    EXPECT_TRUE(MessagesFocusedEditableFinder::find(optionalRoot(), reader));

    host->setAttribute(processIdentifier, "compose", "AXIdentifier", ax::Answer::of(ax::Value::string("searchField")));
    EXPECT_FALSE(MessagesFocusedEditableFinder::find(optionalRoot(), reader));
    EXPECT_FALSE(MessagesFocusedEditableFinder::find(std::optional<AXUIElement>(), reader));
}

TEST_F(MessagesSurfaceAdapterTest, ALongConversationIsReadInPartAndTheStateReadNeverReadsIt) {
    launch("long-conversation.json");
    host->clearRequests();
    ASSERT_TRUE(adapter.suggestionSurfaceState(optionalRoot(), 1));
    EXPECT_EQ(transcriptMessageRequests(), 0u);
    EXPECT_EQ(host->requestCount("transcript", "AXChildren"), 0u);

    const auto evidence = MessagesContextTextExtractor::extract(optionalRoot(), reader);
    const auto* partial = evidence.as<Evidence::Partial>();
    ASSERT_TRUE(partial);
    EXPECT_EQ(partial->omission, SurfaceContextOmission::leadingFactsOutsideReadCapacity);
    ASSERT_EQ(partial->value.blocks.size(), 256u);
    EXPECT_EQ(partial->value.blocks.front().rawDescription, "Message 300");
    EXPECT_EQ(partial->value.blocks.front().proximityRank, 1);
    EXPECT_EQ(partial->value.blocks.back().rawDescription, "Message 45");
}

TEST_F(MessagesSurfaceAdapterTest, TranscriptEvidenceCases) {
    launch("conversation.json");
    const auto unavailable = [](SurfaceContextUnavailableReason reason) {
        return Evidence::unavailable(SurfaceContextUnavailability{reason});
    };
    EXPECT_EQ(MessagesContextTextExtractor::extract(std::optional<AXUIElement>(), reader),
              unavailable(SurfaceContextUnavailableReason::sourceMissing));

    host->modifyElement(processIdentifier, "transcript", [](ax::SimulatedElement& transcript) {
        transcript.children.clear();
    });
    EXPECT_EQ(MessagesContextTextExtractor::extract(optionalRoot(), reader),
              Evidence::provenEmpty(SurfaceContextReadProof{}));

    fail("transcript", "AXDescription");
    EXPECT_EQ(MessagesContextTextExtractor::extract(optionalRoot(), reader),
              unavailable(SurfaceContextUnavailableReason::readFailed));

    host->setAttribute(processIdentifier, "transcript", "AXIdentifier", ax::Answer::of(ax::Value::string("Other")));
    EXPECT_EQ(MessagesContextTextExtractor::extract(optionalRoot(), reader),
              unavailable(SurfaceContextUnavailableReason::sourceMissing));
    // The compose read still succeeds without a transcript.
    const auto contracts = adapter.surfaceContracts(optionalRoot(), 1);
    ASSERT_TRUE(contracts);
    EXPECT_EQ(contracts->product.transcriptEvidence.readState(),
              SurfaceContextReadState::unavailable({SurfaceContextUnavailableReason::sourceMissing}));
}

TEST_F(MessagesSurfaceAdapterTest, AWideElementOnTheWayEndsTheSearch) {
    launch("conversation.json");
    for (int index = 0; index < 129; ++index) {
        ax::SimulatedElement child;
        child.id = "wide-" + std::to_string(index);
        child.attributes.insert_or_assign("AXRole", ax::Answer::of(ax::Value::string("AXButton")));
        host->addElement(processIdentifier, "window", std::move(child));
    }
    EXPECT_EQ(MessagesContextTextExtractor::extract(optionalRoot(), reader),
              Evidence::unavailable(SurfaceContextUnavailability{SurfaceContextUnavailableReason::unsupportedStructure}));
}

TEST_F(MessagesSurfaceAdapterTest, AReplyTranscriptWithAnEmptyDraft) {
    launch("reply-transcript.json");
    const auto contracts = adapter.surfaceContracts(optionalRoot(), 4);
    ASSERT_TRUE(contracts);
    EXPECT_EQ(contracts->suggestionSurface.draft, "");
    const auto transcript = contracts->product.transcriptEvidence.provenValue();
    ASSERT_TRUE(transcript);
    EXPECT_EQ(transcript->containerDescription, "Reply transcript");
    ASSERT_EQ(transcript->blocks.size(), 1u);
    // At the start of an empty field the style comes from the field's font attribute.
    EXPECT_EQ(contracts->suggestionSurface.placement()->fontName, "Helvetica");
}

TEST_F(MessagesSurfaceAdapterTest, NoCaretRectangleIsARetryablePlacement) {
    launch("conversation.json");
    fail("compose", "AXBoundsForRange");
    const auto state = adapter.suggestionSurfaceState(optionalRoot(), 1);
    ASSERT_TRUE(state);
    EXPECT_TRUE(state->placementReadiness.is<SuggestionPlacementReadiness::RetryableUnavailable>());
    EXPECT_TRUE(state->canInject);
}

}  // namespace
}  // namespace corvaline
