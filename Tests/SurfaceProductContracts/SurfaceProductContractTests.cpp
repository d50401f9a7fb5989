#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Apps/Gmail/Contract/GmailSurfaceProductContract.h"
#include "Apps/GoogleDocs/Contract/GoogleDocsSurfaceProductContract.h"
#include "Apps/Messages/Contract/MessagesSurfaceProductContract.h"
#include "Apps/OpenAIDesktop/ChatGPT/Contract/ChatGPTSurfaceProductContract.h"
#include "Apps/OpenAIDesktop/Codex/Contract/CodexSurfaceProductContract.h"
#include "Apps/Outlook/Contract/OutlookSurfaceProductContract.h"
#include "Apps/Slack/Contract/SlackSurfaceProductContract.h"
#include "Apps/Teams/Contract/TeamsSurfaceProductContract.h"

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

SlackContextBlockEvidence slackBlock(std::string text, SlackContextAuthorEvidence author, int64_t rank) {
    return {.rawTextFragments = {std::move(text)}, .authorEvidence = std::move(author), .proximityRank = rank};
}

SlackSurfaceProductContract slackContract(std::vector<SlackContextBlockEvidence> blocks) {
    return {.surfaceID = "slack:1f",
            .revisionId = 3,
            .compose = {.draft = "On it", .hostEvidence = {.description = "Message #launch", .windowTitle = "launch"}},
            .contextEvidence = SurfaceContextEvidence<SlackContextObservationEvidence>::proven(
                {.blocks = std::move(blocks),
                 .currentUserIdentity = SlackCurrentUserIdentityEvidence::displayLabel({"Ada"})},
                {})};
}

TEST(SurfaceProductContracts, SlackComparesBlocksInOrderAndTextsCanonically) {
    const auto first = slackBlock("Ship it?", SlackContextAuthorEvidence::explicit_({"Jos\u00e9"}), 1);
    const auto second = slackBlock("Today", SlackContextAuthorEvidence::compactContinuation({"Jos\u00e9"}), 0);

    EXPECT_NE(slackContract({first, second}), slackContract({second, first}));

    const auto decomposedFirst = slackBlock("Ship it?", SlackContextAuthorEvidence::explicit_({"Jose\u0301"}), 1);
    EXPECT_EQ(slackContract({first, second}), slackContract({decomposedFirst, second}));

    const auto unresolvedFirst = slackBlock("Ship it?", SlackContextAuthorEvidence::unresolved(), 1);
    EXPECT_NE(slackContract({first}), slackContract({unresolvedFirst}));
    // The same fragments as an explicit author line and as a continued run are different facts.
    const auto continuedFirst = slackBlock("Ship it?", SlackContextAuthorEvidence::compactContinuation({"Jos\u00e9"}), 1);
    EXPECT_NE(slackContract({first}), slackContract({continuedFirst}));
}

TEST(SurfaceProductContracts, AbsentFieldsDifferFromEmptyOrZeroOnes) {
    const TeamsComposeSnapshot withoutQuote{.draft = "ok", .windowTitle = "Chat"};
    TeamsComposeSnapshot emptyQuote = withoutQuote;
    emptyQuote.quotedPrefixEvidence = TeamsQuotedPrefixEvidence{""};
    EXPECT_NE(withoutQuote, emptyQuote);

    const MessagesSurfaceProductContract provenEmpty{
        .surfaceID = "messages:2", .revisionId = 1, .compose = {.draft = "", .placeholder = "iMessage"}, .transcriptEvidence = SurfaceContextEvidence<MessagesTranscriptSnapshot>::provenEmpty({})};
    MessagesSurfaceProductContract provenWithoutBlocks = provenEmpty;
    provenWithoutBlocks.transcriptEvidence = SurfaceContextEvidence<MessagesTranscriptSnapshot>::proven({}, {});
    EXPECT_NE(provenEmpty, provenWithoutBlocks);

    GmailSurfaceProductContract gmail{.surfaceID = "gmail:3",
                                      .revisionId = 4,
                                      .subject = "Plans",
                                      .userDraft = "Hi",
                                      .priorMessageContextEvidence = SurfaceContextEvidence<std::vector<ContextTextBlock>>::notRead()};
    GmailSurfaceProductContract gmailAtZero = gmail;
    gmailAtZero.surroundingContextObservationRevision = 0;
    EXPECT_NE(gmail, gmailAtZero);
}

TEST(SurfaceProductContracts, CodexUserTurnsAndExchanges) {
    const auto annotations = CodexUserTurn::responseAnnotations({.count = 2});
    EXPECT_EQ(annotations.text(), std::nullopt);
    EXPECT_EQ(CodexUserTurn::text("Fix the test").text(), "Fix the test");
    EXPECT_EQ(annotations, CodexUserTurn::responseAnnotations({.count = 2}));
    EXPECT_NE(annotations, CodexUserTurn::responseAnnotations({.count = 3}));
    EXPECT_EQ(CodexUserTurn::text("caf\u00e9"), CodexUserTurn::text("cafe\u0301"));

    const CodexTranscriptExchange pending{.userTurn = CodexUserTurn::text("Run it")};
    EXPECT_FALSE(pending.agentMessage.has_value());
    CodexTranscriptExchange answeredEmpty = pending;
    answeredEmpty.agentMessage = "";
    EXPECT_NE(pending, answeredEmpty);

    const CodexResponseAnnotationCommentContext comment{
        .annotationIdentity = "annotation-1",
        .selectedExcerpt = "",
        .selectedExcerptUTF16Range = {.lowerBound = 5, .upperBound = 5},
        .originatingUserTurn = CodexUserTurn::text("Why?"),
        .originatingAssistantMessage = "Because.",
        .sourceSelectionIdentity = "selection-9"};
    EXPECT_TRUE(comment.selectedExcerptUTF16Range.isEmpty());
    const CodexComposeSnapshot onComment{.draft = "Hm",
                                         .writingTarget = CodexWritingTarget::responseAnnotationComment(comment)};
    EXPECT_NE(onComment, (CodexComposeSnapshot{.draft = "Hm", .writingTarget = CodexWritingTarget::taskComposer()}));
}

TEST(SurfaceProductContracts, RawValuesConvertOnlyFromTheirExactCaseNames) {
    EXPECT_EQ(fromRawValue<ChatGPTBrowserKind>("chrome"), ChatGPTBrowserKind::chrome);
    EXPECT_EQ(fromRawValue<ChatGPTBrowserKind>("Chrome"), std::nullopt);
    EXPECT_EQ(fromRawValue<GoogleDocsBrowserKind>("safari"), GoogleDocsBrowserKind::safari);

    EXPECT_EQ(fromRawValue<GmailComposerOwnershipProof>("standaloneNewMessage"),
              GmailComposerOwnershipProof::standaloneNewMessage);
    EXPECT_EQ(fromRawValue<OutlookComposerOwnershipProof>("standaloneNewMessage"),
              OutlookComposerOwnershipProof::standaloneNewMessage);
    EXPECT_EQ(fromRawValue<GmailComposerOwnershipProof>("unknown"), GmailComposerOwnershipProof::unknown);
    EXPECT_EQ(fromRawValue<OutlookComposerOwnershipProof>("unknown"), std::nullopt);
    EXPECT_EQ(fromRawValue<GmailComposerPresentation>("inlineResponse"), GmailComposerPresentation::inlineResponse);
    EXPECT_EQ(fromRawValue<GmailResponseModeProof>("forward"), GmailResponseModeProof::forward);

    EXPECT_EQ(fromRawValue<GoogleDocsDraftSource>("inputBuffer"), GoogleDocsDraftSource::inputBuffer);
    EXPECT_EQ(fromRawValue<GoogleDocsDraftSource>("InputBuffer"), std::nullopt);
    EXPECT_EQ(fromRawValue<GoogleDocsDraftSource>("inputBuffer "), std::nullopt);
    for (const auto source : RawValueCases<GoogleDocsDraftSource>::all) {
        EXPECT_EQ(fromRawValue<GoogleDocsDraftSource>(rawValue(source)), source);
    }
}

}  // namespace
}  // namespace corvaline
