#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Tests/ProductAdapters/ProductAdaptersTestSupport.h"
#include "Platform/Core/Identifiers.h"
#include "ProductAdapters/ChatTextCleanup.h"
#include "ProductAdapters/EmailContextWindow.h"
#include "Apps/Gmail/Product/GmailEmailContextPolicy.h"
#include "Apps/Gmail/Product/GmailEmailProductAdapter.h"
#include "Apps/Outlook/Product/OutlookEmailContextPolicy.h"
#include "Apps/Outlook/Product/OutlookEmailProductAdapter.h"
#include "WritingAdapters/EmailWritingAdapter.h"

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using test::numberedWords;
using Context = EmailProductWritingContext;
using Evidence = SurfaceContextEvidence<std::vector<ContextTextBlock>>;

// The pipeline's e-mail writing adapter, with a fixed number of words of its own on top:
// a prompt layout with more framing than the current one.
class FramedEmailMeasurer final : public EmailPromptSerializationMeasuring {
public:
    explicit FramedEmailMeasurer(int64_t framingWords) : framingWords_(framingWords) {}
    EmailPromptSerializationMeasurement serializationMeasurement(const Context& context,
                                                                 const std::optional<EmailProductContextMessage>& message,
                                                                 std::string_view userContext) const override {
        const int64_t words = EmailWritingAdapter().serializationMeasurement(context, message, userContext).serializedPromptWordCount();
        return EmailPromptSerializationMeasurement(words + framingWords_);
    }

private:
    int64_t framingWords_;
};

Evidence provenBlocks(std::vector<ContextTextBlock> blocks, std::string proof = "thread") {
    return Evidence::proven(std::move(blocks), {.continuityProof = SurfaceContextContinuityProof{std::move(proof)}});
}

GmailSurfaceProductContract gmail(GmailComposerPresentation presentation, GmailComposerOwnershipProof ownership,
                                  std::string subject, std::string draft, Evidence evidence,
                                  GmailResponseModeProof mode = GmailResponseModeProof::unknown) {
    return {.surfaceID = "gmail:ab",
            .revisionId = 4,
            .surroundingContextObservationRevision = 11,
            .subject = std::move(subject),
            .userDraft = std::move(draft),
            .priorMessageContextEvidence = std::move(evidence),
            .responseModeProof = mode,
            .composerPresentation = presentation,
            .composerOwnershipProof = ownership};
}

const std::string longMessage = numberedWords(250, "m");
const std::string cappedLongMessage = numberedWords(60, "m") + "\n\u2026\n" + numberedWords(39, "m", 212);

TEST(EmailContextWindowTest, BodiesKeepTheirStartAndEnd) {
    const auto& strategy = EmailContextWindow::standardStrategy();
    EXPECT_EQ(EmailContextWindow::cappedBody(longMessage, strategy), cappedLongMessage);
    const std::string hundred = "  " + numberedWords(50) + "\r\n\r\n" + numberedWords(50, "x") + "\r ";
    EXPECT_EQ(EmailContextWindow::cappedBody(hundred, strategy), numberedWords(50) + "\n\n" + numberedWords(50, "x"));
    EXPECT_EQ(EmailContextWindow::cappedBody(longMessage, {.maxBodyWords = 5, .headWords = 0, .tailWords = 2, .omissionMarker = "~"}),
              numberedWords(5, "m"));
    EXPECT_EQ(EmailContextWindow::cappedBody(longMessage, {.maxBodyWords = 0, .headWords = 1, .tailWords = 1, .omissionMarker = ""}),
              "");
    EXPECT_EQ(EmailContextWindow::prefixWhitespaceWords(" a  b\nc d ", 3), "a  b\nc");
    EXPECT_EQ(EmailContextWindow::prefixWhitespaceWords(" a  b ", 3), "a  b");
    EXPECT_EQ(EmailContextWindow::exactSuffix("a  b\n c ", 1), "b\n c ");
}

TEST(GmailEmailProductAdapterTest, WritingContextsFromWhatTheComposerProved) {
    using P = GmailComposerPresentation;
    using O = GmailComposerOwnershipProof;
    const auto blocks = provenBlocks({{.text = "Hello", .speakerLabel = "Ann", .proximityRank = 1}});
    const EmailProductContextMessage message{.senderLabel = "Ann", .body = "Hello"};
    struct Case {
        const char* name;
        GmailSurfaceProductContract surface;
        Context context;
        std::optional<EmailProductContextMessage> message;
    };
    const std::vector<Case> cases = {
        {"unknown presentation", gmail(P::unknown, O::response, "Lunch", "", blocks), Context::none(), std::nullopt},
        {"inline response", gmail(P::inlineResponse, O::unknown, "Lunch", "", blocks), Context::response("Lunch"), message},
        {"inline forward", gmail(P::inlineResponse, O::unknown, "Lunch", "", blocks, GmailResponseModeProof::forward),
         Context::forward("Lunch"), message},
        {"standalone, unknown ownership", gmail(P::standalone, O::unknown, "Lunch", "", blocks), Context::none(), std::nullopt},
        {"standalone new message", gmail(P::standalone, O::standaloneNewMessage, "Lunch", "", blocks),
         Context::newMessage("Lunch"), std::nullopt},
        {"new message with an empty subject", gmail(P::standalone, O::standaloneNewMessage, " \r\n", "", blocks),
         Context::none(), std::nullopt},
        {"standalone response", gmail(P::standalone, O::response, "Re:\r\n  Lunch", "", blocks), Context::response("Re: Lunch"),
         message},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const GmailEmailProductAdapter adapter(std::make_shared<EmailWritingAdapter>());
        const auto contract = adapter.emailContract(testCase.surface);
        EXPECT_EQ(contract.writingContext, testCase.context);
        EXPECT_EQ(contract.contextMessage, testCase.message);
        EXPECT_EQ(contract.surfaceID, "gmail:ab");
        EXPECT_EQ(contract.revisionId, 4u);
        EXPECT_EQ(contract.surroundingContextObservationRevision, 11u);
        EXPECT_EQ(contract.maximumPromptWordCount, 190);
        EXPECT_EQ(contract.capacityFallbackPolicy, ProductPromptCapacityFallbackPolicy::nonemptyUserContextOnly);
        ASSERT_TRUE(contract.contextFrameID);
        EXPECT_TRUE(contract.contextFrameID->starts_with("gmail-email:"));
    }
}

TEST(GmailEmailProductAdapterTest, InlineReplyToALongMessageKeepsTheDraftTailUnderTheCeiling) {
    const auto writer = std::make_shared<EmailWritingAdapter>();
    const GmailEmailProductAdapter adapter(writer);
    // 70 words, spacing inside kept.
    const std::string draft = numberedWords(10, "d") + "\n\n" + numberedWords(60, "e") + " ";
    const auto surface = gmail(GmailComposerPresentation::inlineResponse, GmailComposerOwnershipProof::response,
                               numberedWords(30, "s"), draft,
                               provenBlocks({{.text = "older", .speakerLabel = "Bo", .proximityRank = 3},
                                             {.text = longMessage, .speakerLabel = "Ann\r\nLee " + numberedWords(20, "n"), .proximityRank = 0},
                                             {.text = "tie loses", .speakerLabel = "Cy", .proximityRank = 1}}));
    const auto contract = adapter.emailContract(surface);
    const EmailProductContextMessage expected{.senderLabel = "Ann Lee " + numberedWords(10, "n"), .body = cappedLongMessage};
    EXPECT_EQ(contract.writingContext, Context::response(numberedWords(24, "s")));
    EXPECT_EQ(contract.contextMessage, expected);
    // Subject line 25, sender line 13, "Message:" 1, body 100, "Response:" 1: 140 words, 50 left.
    EXPECT_EQ(writer->serializationMeasurement(contract.writingContext, contract.contextMessage, "").serializedPromptWordCount(), 140);
    EXPECT_EQ(contract.userContext, numberedWords(50, "e", 11) + " ");
    EXPECT_EQ(contract.userDraft, draft);
    EXPECT_LE(writer->serializationMeasurement(contract.writingContext, contract.contextMessage, contract.userContext)
                  .serializedPromptWordCount(),
              190);

    const std::string& scope = adapter.contextBuilder->evidenceResolver()->cachedFrame()->frameScopeID;
    std::string parts = scope + "\x1Fresponse\x1F" + numberedWords(24, "s") + "\x1F" + *expected.senderLabel + "\x1F" + expected.body;
    EXPECT_EQ(contract.contextFrameID, "gmail-email:" + lowerHex64(fnv1a64(parts)));

    // The same conversation keeps the frame while typing; a new scope gives a new one.
    auto typed = surface;
    typed.userDraft += "more";
    EXPECT_EQ(adapter.emailContract(typed).contextFrameID, contract.contextFrameID);
    auto unproven = typed;
    unproven.priorMessageContextEvidence = Evidence::notRead();
    adapter.emailContract(unproven);
    EXPECT_NE(adapter.emailContract(typed).contextFrameID, contract.contextFrameID);
}

TEST(GmailEmailProductAdapterTest, PrefixFittingDropsTheMessageThenTheSubjectThenTheContext) {
    const auto surface = gmail(GmailComposerPresentation::inlineResponse, GmailComposerOwnershipProof::response,
                               numberedWords(24, "s"), numberedWords(20, "d"),
                               provenBlocks({{.text = longMessage, .speakerLabel = "Ann", .proximityRank = 1}}));
    // Real counts: with the message 128, without it 26, without the subject 1, none 0.
    struct Case {
        int64_t framingWords;
        Context context;
        bool keepsMessage;
        std::string userContext;
    };
    const std::vector<Case> cases = {
        {0, Context::response(numberedWords(24, "s")), true, numberedWords(20, "d")},
        {100, Context::response(numberedWords(24, "s")), false, numberedWords(20, "d")},
        {170, Context::response(""), false, numberedWords(19, "d", 2)},
        {190, Context::none(), false, ""},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.framingWords);
        const GmailEmailProductAdapter adapter(std::make_shared<FramedEmailMeasurer>(testCase.framingWords));
        const auto contract = adapter.emailContract(surface);
        EXPECT_EQ(contract.writingContext, testCase.context);
        EXPECT_EQ(contract.contextMessage.has_value(), testCase.keepsMessage);
        EXPECT_EQ(contract.userContext, testCase.userContext);
    }
}

TEST(OutlookEmailProductAdapterTest, ContractsPerOwnership) {
    const auto writer = std::make_shared<EmailWritingAdapter>();
    const auto blocks = provenBlocks({{.text = "Hi\r\nthere", .speakerLabel = "Ann", .proximityRank = 2},
                                      {.text = "nearest", .speakerLabel = "Bo", .proximityRank = 1}});
    auto surface = OutlookSurfaceProductContract{.surfaceID = "outlook:1",
                                                 .revisionId = 9,
                                                 .subjectFieldEvidence = {.text = " Re:  Lunch\r\nplans "},
                                                 .composerOwnershipProof = OutlookComposerOwnershipProof::response,
                                                 .userDraft = "Sounds good",
                                                 .priorMessageContextEvidence = blocks};
    const OutlookEmailProductAdapter adapter(writer);
    const auto response = adapter.emailContract(surface);
    EXPECT_EQ(response.writingContext, Context::response("Re:  Lunch\nplans"));
    EXPECT_EQ(response.contextMessage, (EmailProductContextMessage{.senderLabel = std::nullopt, .body = "nearest"}));
    EXPECT_EQ(response.surroundingContextObservationRevision, std::nullopt);
    EXPECT_EQ(response.userContext, "Sounds good");
    const std::string& scope = adapter.contextBuilder->evidenceResolver()->cachedFrame()->frameScopeID;
    EXPECT_EQ(response.contextFrameID,
              "outlook-email:" + lowerHex64(fnv1a64(scope + "\x1Fresponse\x1FRe:  Lunch\nplans\x1Fnearest")));

    // A response keeps an empty subject; a new message with one has no context.
    surface.subjectFieldEvidence.text = "";
    EXPECT_EQ(adapter.emailContract(surface).writingContext, Context::response(""));
    surface.composerOwnershipProof = OutlookComposerOwnershipProof::standaloneNewMessage;
    const auto blank = adapter.emailContract(surface);
    EXPECT_EQ(blank.writingContext, Context::none());
    EXPECT_EQ(blank.contextMessage, std::nullopt);
    EXPECT_EQ(blank.contextFrameID, "outlook-email:" + lowerHex64(fnv1a64(scope + "\x1Fnone\x1F\x1F")));
    surface.subjectFieldEvidence.text = "Plans";
    EXPECT_EQ(adapter.emailContract(surface).writingContext, Context::newMessage("Plans"));
}

}  // namespace
}  // namespace corvaline
