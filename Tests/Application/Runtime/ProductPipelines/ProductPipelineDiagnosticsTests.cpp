// The field maps of the native apps' products, and the writing-contract closure that hands
// them to diagnostics unevaluated.

#include "Apps/Messages/Diagnostics/MessagesPipelineDiagnostics.h"
#include "Apps/Notes/Diagnostics/NotesPipelineDiagnostics.h"
#include "Apps/Outlook/Diagnostics/OutlookPipelineDiagnostics.h"
#include "Apps/Slack/Diagnostics/SlackPipelineDiagnostics.h"
#include "Apps/Teams/Diagnostics/TeamsPipelineDiagnostics.h"
#include "Apps/WhatsApp/Diagnostics/WhatsAppPipelineDiagnostics.h"
#include "Application/Runtime/Pipeline/Coordinator/RuntimeProductReadOf.h"
#include "Application/Runtime/ProductPipelines/ProductWritingPipelineSupport.h"
#include "WritingAdapters/ChatWritingAdapter.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using Fields = ProductPipelineFields;

const std::string kDraft = "see you at the standup";
const std::string kContext = "Ana: are we still meeting today";

SuggestionSurfaceState surfaceOf(std::string surfaceID, uint64_t revision) {
    SuggestionSurfaceState surface;
    surface.surfaceID = std::move(surfaceID);
    surface.revisionId = revision;
    surface.draft = kDraft;
    return surface;
}

SurfaceContextReadProof proofWith(bool continuity) {
    return continuity ? SurfaceContextReadProof{SurfaceContextContinuityProof{"channel-7"}} : SurfaceContextReadProof{};
}

TEST(SurfaceContextEvidenceDiagnostics, EveryReadStateHasItsKeys) {
    struct Case {
        SurfaceContextReadState state;
        Fields expected;
    };
    const std::vector<Case> cases{
        {SurfaceContextReadState::notRead(), {{"c.readState", "notRead"}, {"c.continuityProofAvailable", "false"}}},
        {SurfaceContextReadState::notRead(SurfaceContextContinuityProof{"t"}),
         {{"c.readState", "notRead"}, {"c.continuityProofAvailable", "true"}}},
        {SurfaceContextReadState::provenEmpty(proofWith(true)),
         {{"c.readState", "provenEmpty"}, {"c.continuityProofAvailable", "true"}}},
        {SurfaceContextReadState::proven(proofWith(false)), {{"c.readState", "proven"}, {"c.continuityProofAvailable", "false"}}},
        {SurfaceContextReadState::partial(proofWith(true), SurfaceContextOmission::leadingFactsOutsideReadCapacity),
         {{"c.readState", "partial"},
          {"c.continuityProofAvailable", "true"},
          {"c.omission", "leadingFactsOutsideReadCapacity"}}},
        {SurfaceContextReadState::unavailable({SurfaceContextUnavailableReason::unsupportedStructure,
                                               SurfaceContextContinuityProof{"t"}}),
         {{"c.readState", "unavailable"},
          {"c.continuityProofAvailable", "true"},
          {"c.unavailableReason", "unsupportedStructure"}}},
    };
    for (const auto& c : cases) EXPECT_EQ(SurfaceContextEvidenceDiagnostics::fields(c.state, "c"), c.expected);
}

SlackSurfaceProductContract slackContract(uint64_t revision) {
    SlackContextBlockEvidence block{.rawTextFragments = {"are we still", "meeting today"},
                                    .authorEvidence = SlackContextAuthorEvidence::explicit_({"Ana"}),
                                    .proximityRank = 1};
    return SlackSurfaceProductContract{
        .surfaceID = "slack:compose",
        .revisionId = revision,
        .compose = {.draft = kDraft, .hostEvidence = {.description = "Message #general", .windowTitle = "general (Channel) - Slack"}},
        .contextEvidence = SurfaceContextEvidence<SlackContextObservationEvidence>::proven(
            {.blocks = {block}, .currentUserIdentity = SlackCurrentUserIdentityEvidence::unresolved()}, proofWith(true)),
    };
}

ChatProductWritingContract chatWriting(uint64_t revision) {
    return ChatProductWritingContract{
        .surfaceID = "slack:compose",
        .revisionId = revision,
        .contextTurns = {ChatProductContextTurn::fromSpeakerLabel("Ana", "are we still meeting today"),
                         ChatProductContextTurn::fromSpeakerLabel(std::nullopt, "sure")},
        .contextFrameID = std::string("frame-1"),
        .promptTailWindowPolicy = ProductPromptTailWindowPolicy(80, 20),
        .promptContextCharacterLimit = 2000,
        .userContext = kContext,
        .userDraft = kDraft,
    };
}

// No value of any map is the user's draft or conversation: they go in as lengths.
void expectNoUserText(const Fields& fields) {
    for (const auto& [key, value] : fields) {
        EXPECT_NE(value, kDraft) << key;
        EXPECT_NE(value, kContext) << key;
        EXPECT_EQ(value.find("meeting"), std::string::npos) << key;
    }
    for (const char* key : {"draft", "context", "userContext", "userDraft"}) {
        for (const auto& [name, value] : fields) {
            const std::string suffix = std::string(".") + key;
            EXPECT_FALSE(name == key || (name.size() > suffix.size() && name.ends_with(suffix))) << name;
        }
    }
}

TEST(SlackPipelineDiagnostics, HandoffKeysCompareTheTwoContractsAndCarryNoText) {
    const Fields fields = SlackPipelineDiagnostics::productWritingHandoffFields(slackContract(4), chatWriting(5));
    EXPECT_EQ(fields.at("handoff.surfaceIDMatches"), "true");
    EXPECT_EQ(fields.at("handoff.revisionIdMatches"), "false");
    EXPECT_EQ(fields.at("product.kind"), "channel");
    EXPECT_EQ(fields.at("product.draftLength"), "22");
    EXPECT_EQ(fields.at("product.contextBlockCount"), "1");
    EXPECT_EQ(fields.at("product.contextRawFragmentCount"), "2");
    EXPECT_EQ(fields.at("product.context.readState"), "proven");
    EXPECT_EQ(fields.at("productWriting.contextTurnCount"), "2");
    EXPECT_EQ(fields.at("productWriting.contextSpeakerLabelCount"), "1");
    EXPECT_EQ(fields.at("productWriting.maximumPromptWordCount"), "80");
    EXPECT_EQ(fields.at("productWriting.promptContextLineLimit"), "nil");
    EXPECT_EQ(fields.at("productWriting.userDraftLength"), "22");
    expectNoUserText(fields);

    const SuggestionSurfaceState surface = surfaceOf("slack:other", 4);
    const Fields read = SlackPipelineDiagnostics::productSurfaceHandoffFields(slackContract(4), surface);
    EXPECT_EQ(read.at("handoff.surfaceIDMatches"), "false");
    EXPECT_EQ(read.at("handoff.revisionIdMatches"), "true");
    EXPECT_EQ(read.at("surface.draftLength"), "22");
    expectNoUserText(read);
}

TeamsTranscriptMessageEvidence message(TeamsTranscriptMessageKind kind) {
    TeamsTranscriptMessageEvidence evidence;
    evidence.kind = kind;
    return evidence;
}

TEST(ChatPipelineDiagnostics, TeamsMessagesAndWhatsAppDescribeTheirComposeAndTranscript) {
    TeamsSurfaceProductContract teams{
        .surfaceID = "teams:1",
        .revisionId = 2,
        .compose = {.draft = kDraft, .windowTitle = "Chat | Ana, Ben | Microsoft Teams", .quotedPrefixEvidence = TeamsQuotedPrefixEvidence{"Ana 10:02 quoted"}},
        .contextEvidence = SurfaceContextEvidence<std::vector<TeamsTranscriptMessageEvidence>>::partial(
            {message(TeamsTranscriptMessageKind::authored), message(TeamsTranscriptMessageKind::hostControl),
             message(TeamsTranscriptMessageKind::authored)},
            proofWith(false), SurfaceContextOmission::factsOmittedFromOtherwiseProvenContext),
    };
    const Fields teamsFields = TeamsPipelineDiagnostics::productFields(teams);
    EXPECT_EQ(teamsFields.at("product.compose.kind"), "quotedReply:groupChat");
    EXPECT_EQ(teamsFields.at("product.compose.hasQuotedPrefixEvidence"), "true");
    EXPECT_EQ(teamsFields.at("product.transcript.messageCount"), "3");
    EXPECT_EQ(teamsFields.at("product.transcript.authoredCount"), "2");
    EXPECT_EQ(teamsFields.at("product.transcript.hostControlCount"), "1");
    EXPECT_EQ(teamsFields.at("product.context.omission"), "factsOmittedFromOtherwiseProvenContext");
    EXPECT_EQ(TeamsPipelineDiagnostics::kindDescription(TeamsComposeProductKind::channel()), "channel");
    const Fields teamsWriting = TeamsPipelineDiagnostics::productWritingFields(chatWriting(2));
    EXPECT_EQ(teamsWriting.at("productWriting.contextFrameID"), "frame-1");
    expectNoUserText(teamsFields);
    expectNoUserText(teamsWriting);

    // The builder Messages and WhatsApp share has no frame or word budget.
    const Fields shared = MessagesPipelineDiagnostics::productWritingFields(chatWriting(2));
    EXPECT_EQ(shared.count("productWriting.contextFrameID"), 0u);
    EXPECT_EQ(shared.count("productWriting.maximumPromptWordCount"), 0u);
    EXPECT_EQ(shared, WhatsAppPipelineDiagnostics::productWritingFields(chatWriting(2)));
    expectNoUserText(shared);

    // An unread transcript counts nothing.
    MessagesSurfaceProductContract messages{
        .surfaceID = "messages:1",
        .revisionId = 1,
        .compose = {.draft = kDraft, .placeholder = "iMessage"},
        .transcriptEvidence = SurfaceContextEvidence<MessagesTranscriptSnapshot>::notRead(),
    };
    const Fields messagesFields = MessagesPipelineDiagnostics::productFields(messages);
    EXPECT_EQ(messagesFields.at("product.transcript.rawBlockCount"), "0");
    EXPECT_EQ(messagesFields.at("product.hasReplyTranscriptEvidence"), "false");
    EXPECT_EQ(messagesFields.at("product.context.readState"), "notRead");

    WhatsAppSurfaceProductContract whatsApp{
        .surfaceID = "whatsapp:1",
        .revisionId = 1,
        .compose = {.draft = kDraft, .transcriptIdentityEvidence = {"Ana"}},
        .contextEvidence = SurfaceContextEvidence<WhatsAppTranscriptSnapshot>::proven(
            {.identityEvidence = {"Ana"}, .bubbles = {{"hi", 1}, {"there", 2}}}, proofWith(true)),
    };
    const Fields whatsAppFields = WhatsAppPipelineDiagnostics::productFields(whatsApp);
    EXPECT_EQ(whatsAppFields.at("product.transcript.rawBubbleCount"), "2");
    EXPECT_EQ(whatsAppFields.at("product.compose.transcriptIdentityLength"), "3");
    expectNoUserText(whatsAppFields);
}

TEST(PlainTextAndEmailPipelineDiagnostics, NotesAndOutlookGiveLengths) {
    EXPECT_EQ(PlainTextPipelineSupport::contextDiagnosticFields(
                  "notes", PlainTextContextPolicyDiagnostics{.contextPolicy = "stableDocumentFrame", .maxTailWords = 100}),
              (Fields{{"notesContextPolicy", "stableDocumentFrame"}, {"notesTailMaxWords", "100"}}));
    EXPECT_EQ(NotesPipelineDiagnostics::productFields({.surfaceID = "notes:1", .revisionId = 9, .userDraft = kDraft}),
              (Fields{{"product.surfaceID", "notes:1"}, {"product.revisionId", "9"}, {"product.userDraftLength", "22"}}));

    EmailProductWritingContract email;
    email.surfaceID = "outlook:1";
    email.revisionId = 3;
    email.userDraft = kDraft;
    EXPECT_EQ(OutlookPipelineDiagnostics::productWritingFields(email).at("productWriting.subjectLength"), "0");
    EXPECT_EQ(OutlookPipelineDiagnostics::productWritingFields(email).at("productWriting.contextLength"), "0");
    OutlookSurfaceProductContract outlook{.surfaceID = "outlook:1", .revisionId = 3, .subjectFieldEvidence = {"Re: budget"}, .composerOwnershipProof = OutlookComposerOwnershipProof::response, .userDraft = kDraft, .priorMessageContextEvidence = SurfaceContextEvidence<std::vector<ContextTextBlock>>::notRead()};
    const Fields outlookFields = OutlookPipelineDiagnostics::productFields(outlook);
    EXPECT_EQ(outlookFields.at("product.subjectLength"), "10");
    EXPECT_EQ(outlookFields.at("product.composerOwnershipProof"), "response");
    EXPECT_EQ(outlookFields.at("product.priorMessageReadState"), "notRead");
}

TEST(ProductWritingPipelineSupport, TheClosureRunsBothStagesAndNeverBuildsAFieldMap) {
    int handoffBuilds = 0;
    int readyBuilds = 0;
    std::vector<std::string> productWritingInputs;
    const auto chat = std::make_shared<const ChatWritingAdapter>();
    auto closure = ProductWritingPipelineSupport::makeWritingContract<SlackSurfaceProductContract, ChatProductWritingContract>(
        std::string("com.tinyspeck.slackmacgap"), "slack",
        [&](const SlackSurfaceProductContract& product) {
            productWritingInputs.push_back(product.surfaceID);
            return chatWriting(product.revisionId);
        },
        [chat](const ChatProductWritingContract& writing) { return chat->autocompleteContract(writing); },
        [&](const SlackSurfaceProductContract&, const ChatProductWritingContract&) {
            ++handoffBuilds;
            return Fields{};
        },
        [&] {
            ++readyBuilds;
            return Fields{};
        });
    const RuntimeSurfaceContracts contracts = runtimeSurfaceContracts(SurfaceContracts<SlackSurfaceProductContract>{
        .product = slackContract(4), .suggestionSurface = surfaceOf("slack:compose", 4)});
    const WritingAutocompleteContract plain = closure(contracts, std::nullopt);
    const WritingAutocompleteContract withInteraction = closure(
        contracts, SuggestionInteraction::dismiss("slack:compose", 4));
    EXPECT_EQ(plain, withInteraction);
    EXPECT_EQ(plain, chat->autocompleteContract(chatWriting(4)));
    EXPECT_EQ(productWritingInputs.size(), 2u);
    EXPECT_EQ(handoffBuilds, 0);
    EXPECT_EQ(readyBuilds, 0);
    EXPECT_EQ(ProductWritingPipelineSupport::eventName("whatsApp", "writingReady"), "runtimePipeline.whatsAppPipeline.writingReady");
}

}  // namespace
}  // namespace corvaline
