// Gmail's field maps: the read's presentation, ownership and prior-message evidence, and the
// e-mail writing contract's situation, all by case names and lengths, never by text.

#include "Apps/Gmail/Diagnostics/GmailPipelineDiagnostics.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using Fields = ProductPipelineFields;
using PriorMessages = SurfaceContextEvidence<std::vector<ContextTextBlock>>;

GmailSurfaceProductContract gmailRead(PriorMessages evidence) {
    return GmailSurfaceProductContract{.surfaceID = "gmail:1",
                                       .revisionId = 12,
                                       .subject = "Re: Offsite",
                                       .userDraft = "See you thére",
                                       .priorMessageContextEvidence = std::move(evidence),
                                       .responseModeProof = GmailResponseModeProof::forward,
                                       .composerPresentation = GmailComposerPresentation::inlineResponse,
                                       .composerOwnershipProof = GmailComposerOwnershipProof::response};
}

TEST(GmailPipelineDiagnostics, ProductFieldsNameTheReadAndCountItsPriorMessages) {
    const std::vector<ContextTextBlock> blocks = {{.text = "Hi all"}, {.text = "Agenda attached 📎"}};
    struct Case {
        std::string label;
        PriorMessages evidence;
        std::string readState;
        std::string count;
        std::string length;
    };
    const std::vector<Case> cases = {
        {"not read", PriorMessages::notRead(), "notRead", "0", "0"},
        {"proven empty", PriorMessages::provenEmpty({}), "provenEmpty", "0", "0"},
        {"proven", PriorMessages::proven(blocks, {}), "proven", "2", "23"},
        {"partial", PriorMessages::partial(blocks, {}, SurfaceContextOmission::leadingFactsOutsideReadCapacity), "partial",
         "2", "23"},
        {"unreadable", PriorMessages::unavailable({.reason = SurfaceContextUnavailableReason::readFailed}),
         "unavailable.readFailed", "0", "0"},
        {"no source", PriorMessages::unavailable({.reason = SurfaceContextUnavailableReason::sourceMissing}),
         "unavailable.sourceMissing", "0", "0"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.label);
        EXPECT_EQ(GmailPipelineDiagnostics::productFields(gmailRead(test.evidence)),
                  (Fields{{"product.surfaceID", "gmail:1"},
                          {"product.revisionId", "12"},
                          {"product.composerPresentation", "inlineResponse"},
                          {"product.composerOwnershipProof", "response"},
                          {"product.subjectLength", "11"},
                          {"product.userDraftLength", "13"},
                          {"product.priorMessageContextReadState", test.readState},
                          {"product.priorMessageEvidenceCount", test.count},
                          {"product.rawPriorMessageEvidenceLength", test.length},
                          {"product.responseModeProof", "forward"}}));
    }
}

TEST(GmailPipelineDiagnostics, ProductWritingFieldsNameTheSituationAndMeasureTheContext) {
    EmailProductWritingContract reply;
    reply.surfaceID = "gmail:1";
    reply.revisionId = 12;
    reply.writingContext = EmailProductWritingContext::reply("Re: Offsite");
    reply.contextMessage = EmailProductContextMessage{.senderLabel = "Ana Lima", .body = "Agenda attached"};
    reply.contextFrameID = "frame-3";
    reply.maximumPromptWordCount = 180;
    reply.userContext = "Agenda attached\n\nSee you";
    reply.userDraft = "See you";
    EXPECT_EQ(GmailPipelineDiagnostics::productWritingFields(reply),
              (Fields{{"productWriting.surfaceID", "gmail:1"},
                      {"productWriting.revisionId", "12"},
                      {"productWriting.contextKind", "reply"},
                      {"productWriting.subjectLength", "11"},
                      {"productWriting.contextLength", "15"},
                      {"productWriting.contextSenderLabelLength", "8"},
                      {"productWriting.contextFrameID", "frame-3"},
                      {"productWriting.maximumPromptWordCount", "180"},
                      {"productWriting.userContextLength", "24"},
                      {"productWriting.userDraftLength", "7"}}));

    struct Case {
        EmailProductWritingContext context;
        std::string kind;
    };
    const std::vector<Case> cases = {{EmailProductWritingContext::newMessage("Hello"), "newMessage"},
                                     {EmailProductWritingContext::response("Hello"), "response"},
                                     {EmailProductWritingContext::forward("Hello"), "forward"},
                                     {EmailProductWritingContext::none(), "none"}};
    for (const auto& test : cases) {
        EmailProductWritingContract contract;
        contract.writingContext = test.context;
        contract.contextMessage = EmailProductContextMessage{.body = "Earlier"};
        const Fields fields = GmailPipelineDiagnostics::productWritingFields(contract);
        EXPECT_EQ(fields.at("productWriting.contextKind"), test.kind);
        EXPECT_EQ(fields.at("productWriting.subjectLength"), test.kind == "none" ? "0" : "5");
        EXPECT_EQ(fields.at("productWriting.contextSenderLabelLength"), "0") << "a message without a sender label";
        EXPECT_EQ(fields.at("productWriting.contextFrameID"), "nil");
        EXPECT_EQ(fields.at("productWriting.maximumPromptWordCount"), "nil");
    }
}

}  // namespace
}  // namespace corvaline
