#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ProductWritingContracts/ChatPromptSerializationMeasuring.h"
#include "ProductWritingContracts/ChatProductWritingContract.h"
#include "ProductWritingContracts/EmailPromptSerializationMeasuring.h"
#include "ProductWritingContracts/EmailProductWritingContract.h"
#include "ProductWritingContracts/PlainTextProductWritingContract.h"

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

TEST(ChatProductParticipantRole, FromPromptLabel) {
    struct Case {
        std::optional<std::string> label;
        std::optional<ChatProductParticipantRole> role;
    };
    const std::vector<Case> cases = {
        {"  USER\n", ChatProductParticipantRole::user()},
        {"Assistant", ChatProductParticipantRole::assistant()},
        {"aSSistant", ChatProductParticipantRole::assistant()},
        {" Rera ", ChatProductParticipantRole::custom("Rera")},
        {"\u00a0You\u3000", ChatProductParticipantRole::custom("You")},
        {"Users", ChatProductParticipantRole::custom("Users")},
        {"   ", std::nullopt},
        {"", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.label.value_or("<absent>"));
        EXPECT_EQ(ChatProductParticipantRole::fromPromptLabel(testCase.label), testCase.role);
    }
    EXPECT_EQ(ChatProductParticipantRole::user().promptLabel(), "User");
    EXPECT_EQ(ChatProductParticipantRole::assistant().promptLabel(), "Assistant");
    EXPECT_EQ(ChatProductParticipantRole::custom("rera").promptLabel(), "rera");
}

TEST(ChatProductWritingContract, DerivedValues) {
    ChatProductWritingContract contract{
        .surfaceID = "claude:9",
        .contextTurns = {ChatProductContextTurn::fromSpeakerLabel("user", "Hi"),
                         ChatProductContextTurn::fromSpeakerLabel("assistant", "Hello\nthere"),
                         ChatProductContextTurn::fromSpeakerLabel(std::nullopt, "(joined)")},
        .promptTailWindowPolicy = ProductPromptTailWindowPolicy(-3, 0),
        .ongoingRoleBoundary = ChatProductParticipantRole::fromPromptLabel("You"),
        .userContext = "So",
        .userDraft = "So"};
    EXPECT_EQ(contract.context(), "Hi\nHello\nthere\n(joined)");
    EXPECT_EQ(contract.contextTurns[0].speakerLabel(), "User");
    EXPECT_EQ(contract.contextTurns[2].speakerLabel(), std::nullopt);
    EXPECT_EQ(contract.ongoingUserSpeakerLabel(), "You");
    EXPECT_EQ(contract.maximumPromptWordCount(), 0);
    EXPECT_EQ(contract.promptTailWindowPolicy->headroomWordCount(), 0);

    contract.promptTailWindowPolicy.reset();
    contract.ongoingRoleBoundary.reset();
    EXPECT_EQ(contract.maximumPromptWordCount(), std::nullopt);
    EXPECT_EQ(contract.ongoingUserSpeakerLabel(), std::nullopt);
}

TEST(ProductPromptTailWindowPolicy, ClampsMaximumAndHeadroom) {
    const ProductPromptTailWindowPolicy negative(-5, 3);
    EXPECT_EQ(negative.maximumPromptWordCount(), 0);
    EXPECT_EQ(negative.headroomWordCount(), 0);
    const ProductPromptTailWindowPolicy wide(10, 40);
    EXPECT_EQ(wide.maximumPromptWordCount(), 10);
    EXPECT_EQ(wide.headroomWordCount(), 10);
    EXPECT_EQ(ProductPromptTailWindowPolicy(10, -1).headroomWordCount(), 0);
}

TEST(EmailProductWritingContract, SubjectAndContext) {
    EmailProductWritingContract contract{
        .surfaceID = "outlook:1", .writingContext = EmailProductWritingContext::none(), .userContext = "", .userDraft = ""};
    EXPECT_EQ(contract.subject(), "");
    EXPECT_EQ(contract.context(), "");
    contract.writingContext = EmailProductWritingContext::forward("Q3");
    contract.contextMessage = EmailProductContextMessage{.senderLabel = "Kim", .body = "Numbers attached."};
    EXPECT_EQ(contract.subject(), "Q3");
    EXPECT_EQ(contract.context(), "Numbers attached.");
    // The same subject in another situation is another context.
    EXPECT_NE(EmailProductWritingContext::reply("Q3"), EmailProductWritingContext::forward("Q3"));
}

TEST(ProductWritingContracts, TextsCompareUnderCanonicalEquivalence) {
    const std::string composed = "R\u00e9sum\u00e9";
    const std::string decomposed = "Re\u0301sume\u0301";

    const ChatProductWritingContract chat{.surfaceID = "slack:" + composed,
                                          .contextTurns = {{.role = ChatProductParticipantRole::custom(composed),
                                                            .text = composed}},
                                          .userContext = composed,
                                          .userDraft = composed};
    ChatProductWritingContract decomposedChat{.surfaceID = "slack:" + decomposed,
                                              .contextTurns = {{.role = ChatProductParticipantRole::custom(decomposed),
                                                                .text = decomposed}},
                                              .userContext = decomposed,
                                              .userDraft = decomposed};
    EXPECT_EQ(chat, decomposedChat);
    decomposedChat.contextFrameID = decomposed;
    EXPECT_NE(chat, decomposedChat);

    const EmailProductWritingContract email{.surfaceID = "gmail:1",
                                            .writingContext = EmailProductWritingContext::reply(composed),
                                            .contextMessage = EmailProductContextMessage{.body = composed},
                                            .userContext = composed,
                                            .userDraft = composed};
    EmailProductWritingContract decomposedEmail{.surfaceID = "gmail:1",
                                                .writingContext = EmailProductWritingContext::reply(decomposed),
                                                .contextMessage = EmailProductContextMessage{.body = decomposed},
                                                .userContext = decomposed,
                                                .userDraft = decomposed};
    EXPECT_EQ(email, decomposedEmail);
    decomposedEmail.maximumPromptWordCount = 40;
    EXPECT_NE(email, decomposedEmail);

    const PlainTextProductWritingContract plain{.surfaceID = "notes:1",
                                                .context = composed,
                                                .contextBoundary = "\n",
                                                .userContext = "",
                                                .userDraft = composed};
    PlainTextProductWritingContract decomposedPlain = plain;
    decomposedPlain.context = decomposed;
    EXPECT_EQ(plain, decomposedPlain);
    decomposedPlain.invalidatesPromptProjectionOnNewline = true;
    EXPECT_NE(plain, decomposedPlain);
}

TEST(PromptSerializationMeasurement, NegativeCountsBecomeZero) {
    const ChatPromptSerializationMeasurement chat(-1, 2, -3, 4);
    EXPECT_EQ(chat, ChatPromptSerializationMeasurement(0, 2, 0, 4));
    EXPECT_EQ(chat.serializedContextWordCount(), 2);
    EXPECT_EQ(EmailPromptSerializationMeasurement(-7).serializedPromptWordCount(), 0);
}

// The label form of the measuring interface converts the label and asks the requirement.
class RecordingChatMeasurer final : public ChatPromptSerializationMeasuring {
public:
    mutable std::vector<std::optional<ChatProductParticipantRole>> boundaries;

    ChatPromptSerializationMeasurement serializationMeasurement(
        const std::vector<ChatProductContextTurn>& contextTurns,
        const std::optional<ChatProductParticipantRole>& ongoingRoleBoundary,
        std::string_view userContext) const override {
        boundaries.push_back(ongoingRoleBoundary);
        return ChatPromptSerializationMeasurement(static_cast<int64_t>(contextTurns.size()), 0,
                                                  static_cast<int64_t>(userContext.size()), 0);
    }
};

TEST(ChatPromptSerializationMeasuring, LabelFormConvertsTheLabel) {
    const RecordingChatMeasurer measurer;
    const auto measurement =
        measurer.serializationMeasurementWithOngoingUserSpeakerLabel({{.text = "a"}}, " user ", "abc");
    measurer.serializationMeasurementWithOngoingUserSpeakerLabel({}, std::nullopt, "");
    measurer.serializationMeasurementWithOngoingUserSpeakerLabel({}, "Mo", "");
    EXPECT_EQ(measurement, ChatPromptSerializationMeasurement(1, 0, 3, 0));
    const std::vector<std::optional<ChatProductParticipantRole>> expected = {
        ChatProductParticipantRole::user(), std::nullopt, ChatProductParticipantRole::custom("Mo")};
    EXPECT_EQ(measurer.boundaries, expected);
}

}  // namespace
}  // namespace corvaline
