#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Core/UnicodeText.h"
#include "WritingAdapters/ChatWritingAdapter.h"
#include "WritingAdapters/EmailWritingAdapter.h"
#include "WritingAdapters/PlainTextWritingAdapter.h"
#include "WritingAutocompleteContracts/WritingPromptText.h"

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using Components = WritingAutocompleteContract::Components;
using Role = ChatProductParticipantRole;

const WritingPromptCapacityFallback userTextOnly{.serializedPromptPrefix = "", .requiresNonemptyPromptUserDraft = true};

WritingPromptProjectionConstraints window(int64_t maximum, int64_t headroom, bool invalidatesOnNewline = false) {
    return {.tailWindowPolicy = WritingPromptTailWindowPolicy(maximum, headroom),
            .invalidatesOnNewline = invalidatesOnNewline};
}

ChatProductWritingContract chat(std::vector<ChatProductContextTurn> turns, std::optional<Role> ongoing,
                                std::string userContext) {
    return {.surfaceID = "slack:c0ffee",
            .revisionId = 12,
            .surroundingContextObservationRevision = 3,
            .contextTurns = std::move(turns),
            .contextFrameID = "C042",
            .promptTailWindowPolicy = ProductPromptTailWindowPolicy(60, 12),
            .promptContextCharacterLimit = 2000,
            .promptContextLineLimit = 40,
            .capacityFallbackPolicy = ProductPromptCapacityFallbackPolicy::nonemptyUserContextOnly,
            .ongoingRoleBoundary = std::move(ongoing),
            .userContext = userContext,
            .userDraft = "> earlier\n" + userContext};
}

Components chatExpected(std::string prefix, std::string userContext) {
    return {.surfaceID = "slack:c0ffee",
            .revisionId = 12,
            .surroundingContextObservationRevision = 3,
            .promptPrefix = std::move(prefix),
            .promptContextFrameID = "C042",
            .promptCapacityFallback = userTextOnly,
            .promptProjectionConstraints = window(60, 12),
            .promptUserDraft = userContext,
            .userDraft = "> earlier\n" + userContext};
}

EmailProductWritingContract email(EmailProductWritingContext situation,
                                  std::optional<EmailProductContextMessage> message, std::string userContext) {
    return {.surfaceID = "gmail:51",
            .revisionId = 4,
            .surroundingContextObservationRevision = 9,
            .writingContext = std::move(situation),
            .contextMessage = std::move(message),
            .contextFrameID = "thread-77",
            .maximumPromptWordCount = 120,
            .capacityFallbackPolicy = ProductPromptCapacityFallbackPolicy::preserveContextOrSkip,
            .userContext = userContext,
            .userDraft = userContext};
}

Components emailExpected(std::string prefix, std::string userContext) {
    return {.surfaceID = "gmail:51",
            .revisionId = 4,
            .surroundingContextObservationRevision = 9,
            .promptPrefix = std::move(prefix),
            .promptContextFrameID = "thread-77",
            .promptCapacityFallback = std::nullopt,
            .promptProjectionConstraints = window(120, 0),
            .promptUserDraft = userContext,
            .userDraft = userContext};
}

PlainTextProductWritingContract plain(std::string context, std::string boundary, std::string userContext) {
    return {.surfaceID = "docs:8d",
            .revisionId = 30,
            .context = std::move(context),
            .contextBoundary = std::move(boundary),
            .contextFrameID = std::nullopt,
            .maximumPromptWordCount = 200,
            .capacityFallbackPolicy = ProductPromptCapacityFallbackPolicy::nonemptyUserContextOnly,
            .invalidatesPromptProjectionOnNewline = true,
            .userContext = userContext,
            .userDraft = "Intro paragraph.\n\n" + userContext};
}

Components plainExpected(std::string prefix, std::string userContext) {
    return {.surfaceID = "docs:8d",
            .revisionId = 30,
            .promptPrefix = std::move(prefix),
            .promptCapacityFallback = userTextOnly,
            .promptProjectionConstraints = window(200, 0, true),
            .promptUserDraft = userContext,
            .userDraft = "Intro paragraph.\n\n" + userContext};
}

template <class T> T with(T value, const std::function<void(T&)>& change) {
    change(value);
    return value;
}

std::vector<int64_t> counts(const ChatPromptSerializationMeasurement& measurement) {
    return {measurement.serializedContextCharacterCount(), measurement.serializedContextWordCount(),
            measurement.serializedPromptCharacterCount(), measurement.serializedPromptWordCount()};
}

std::function<std::vector<int64_t>()> chatMeasurement(const ChatProductWritingContract& contract) {
    return [contract] {
        return counts(ChatWritingAdapter().serializationMeasurement(contract.contextTurns, contract.ongoingRoleBoundary,
                                                                    contract.userContext));
    };
}

std::function<std::vector<int64_t>()> emailMeasurement(const EmailProductWritingContract& contract) {
    return [contract] {
        return std::vector<int64_t>{EmailWritingAdapter()
                                        .serializationMeasurement(contract.writingContext, contract.contextMessage,
                                                                  contract.userContext)
                                        .serializedPromptWordCount()};
    };
}

struct AdapterCase {
    const char* label;
    WritingAutocompleteContract actual;
    Components expected;
    std::function<std::vector<int64_t>()> measure = nullptr;
    std::vector<int64_t> expectedMeasurement = {};
};

TEST(WritingAdapters, PromptLayoutsMeasurementsAndContracts) {
    const ChatWritingAdapter chatAdapter;
    const EmailWritingAdapter emailAdapter;
    const PlainTextWritingAdapter plainAdapter;

    const auto userAndAssistant = chat({{.role = Role::user(), .text = "Can you send the deck?"},
                                        {.role = Role::assistant(), .text = "Sure, which version?"}},
                                       Role::user(), "The one from");
    const auto customAndRoleless =
        chat({{.role = Role::custom("Rera"), .text = "Cafe\u0301 at 9 \U0001F469\u200D\U0001F469\u200D\U0001F467"},
              {.role = std::nullopt, .text = "Rera joined"}},
             Role::custom("Ada"), "On my way");
    const auto answered = email(EmailProductWritingContext::reply("Q3 numbers"),
                                EmailProductContextMessage{.senderLabel = "Kim Lee", .body = "Final figures attached."},
                                "Thanks Kim,");
    const auto bareReply = email(EmailProductWritingContext::reply(""), std::nullopt, "Sounds good");

    const std::vector<AdapterCase> cases = {
        // Chat
        {"user and assistant, the user writes next", chatAdapter.autocompleteContract(userAndAssistant), chatExpected("User: Can you send the deck?\nAssistant: Sure, which version?\n\nUser: ", "The one from"), chatMeasurement(userAndAssistant), {60, 10, 80, 14}},
        {"custom speaker and a turn without one", chatAdapter.autocompleteContract(customAndRoleless), chatExpected("Rera: Cafe\u0301 at 9 \U0001F469\u200D\U0001F469\u200D\U0001F467\nRera joined\n\nAda: ", "On my way"), chatMeasurement(customAndRoleless), {29, 7, 45, 11}},
        {"line breaks inside a turn, no ongoing speaker",
         chatAdapter.autocompleteContract(chat({{.role = Role::user(), .text = "line one\nline two"}}, std::nullopt, "ok")),
         chatExpected("User: line one\nline two\n\n", "ok")},
        {"no turns: no prefix even with an ongoing speaker",
         chatAdapter.autocompleteContract(chat({}, Role::user(), "Hello")),
         chatExpected("", "Hello"),
         chatMeasurement(chat({}, Role::user(), "Hello")),
         {0, 0, 5, 1}},
        {"one empty turn without a speaker", chatAdapter.autocompleteContract(chat({{.text = ""}}, Role::user(), "Hi")),
         chatExpected("", "Hi")},
        {"no word budget and no fallback",
         chatAdapter.autocompleteContract(with<ChatProductWritingContract>(
             chat({{.role = Role::assistant(), .text = "Done."}}, Role::user(), ""), [](auto& c) {
                 c.promptTailWindowPolicy.reset();
                 c.capacityFallbackPolicy = ProductPromptCapacityFallbackPolicy::preserveContextOrSkip;
             })),
         with<Components>(chatExpected("Assistant: Done.\n\nUser: ", ""), [](auto& c) {
             c.promptCapacityFallback.reset();
             c.promptProjectionConstraints = WritingPromptProjectionConstraints::unrestricted;
         })},

        // E-mail
        {"reply to a message with its sender", emailAdapter.autocompleteContract(answered), emailExpected("Subject: Q3 numbers\n\nFrom: Kim Lee\nMessage:\nFinal figures attached.\n\nReply:\n", "Thanks Kim,"), emailMeasurement(answered), {13}},
        {"reply without subject or message", emailAdapter.autocompleteContract(bareReply), emailExpected("Reply:\n", "Sounds good"), emailMeasurement(bareReply), {3}},
        {"forward of a message with an empty body", emailAdapter.autocompleteContract(email(EmailProductWritingContext::forward("Q3"), EmailProductContextMessage{.senderLabel = "Kim", .body = ""}, "FYI")), emailExpected("Subject: Q3\n\nForward:\n", "FYI")},
        {"response to a message with an empty sender label", emailAdapter.autocompleteContract(email(EmailProductWritingContext::response("Hi"), EmailProductContextMessage{.senderLabel = "", .body = "Body"}, "")), emailExpected("Subject: Hi\n\nMessage:\nBody\n\nResponse:\n", "")},
        {"response without subject to a message without sender", emailAdapter.autocompleteContract(email(EmailProductWritingContext::response(""), EmailProductContextMessage{.body = "Line 1\nLine 2"}, "Yes")), emailExpected("Message:\nLine 1\nLine 2\n\nResponse:\n", "Yes")},
        {"new message ignores the context message", emailAdapter.autocompleteContract(email(EmailProductWritingContext::newMessage("Lunch"), EmailProductContextMessage{.senderLabel = "Kim", .body = "Old"}, "Are")), emailExpected("Subject: Lunch\n\nMessage:\n", "Are")},
        {"new message without subject", emailAdapter.autocompleteContract(email(EmailProductWritingContext::newMessage(""), std::nullopt, "Hey")), emailExpected("", "Hey")},
        {"no writing situation", emailAdapter.autocompleteContract(email(EmailProductWritingContext::none(), EmailProductContextMessage{.body = "Old"}, "Hey")), emailExpected("", "Hey")},
        {"e-mail without a word budget", emailAdapter.autocompleteContract(with<EmailProductWritingContract>(email(EmailProductWritingContext::none(), std::nullopt, "x"), [](auto& c) { c.maximumPromptWordCount.reset(); })), with<Components>(emailExpected("", "x"), [](auto& c) { c.promptProjectionConstraints = WritingPromptProjectionConstraints::unrestricted; })},
        {"e-mail with a negative word budget", emailAdapter.autocompleteContract(with<EmailProductWritingContract>(email(EmailProductWritingContext::none(), std::nullopt, "x"), [](auto& c) { c.maximumPromptWordCount = -4; })), with<Components>(emailExpected("", "x"), [](auto& c) { c.promptProjectionConstraints = window(0, 0); })},

        // Plain text
        {"document context and its boundary", plainAdapter.autocompleteContract(plain("Intro paragraph.", "\n\n", "Next")), plainExpected("Intro paragraph.\n\n", "Next")},
        {"boundary alone is never written", plainAdapter.autocompleteContract(plain("", "\n", "Start")), plainExpected("", "Start")},
        {"plain text without a word budget or fallback", plainAdapter.autocompleteContract(with<PlainTextProductWritingContract>(plain("A", " ", "b"), [](auto& c) {
             c.maximumPromptWordCount.reset();
             c.invalidatesPromptProjectionOnNewline = false;
             c.capacityFallbackPolicy = ProductPromptCapacityFallbackPolicy::preserveContextOrSkip;
             c.contextFrameID = "para-3";
         })),
         with<Components>(plainExpected("A ", "b"), [](auto& c) {
             c.promptProjectionConstraints = WritingPromptProjectionConstraints::unrestricted;
             c.promptCapacityFallback.reset();
             c.promptContextFrameID = "para-3";
         })},
    };

    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.label);
        EXPECT_EQ(testCase.actual.promptPrefix(), testCase.expected.promptPrefix);
        EXPECT_EQ(testCase.actual.prompt(), testCase.expected.promptPrefix + testCase.expected.promptUserDraft);
        EXPECT_EQ(testCase.actual, WritingAutocompleteContract(testCase.expected));
        if (testCase.measure) {
            EXPECT_EQ(testCase.measure(), testCase.expectedMeasurement);
        }
    }
}

// The measurers count the very prompt the adapters build.
TEST(WritingAdapters, MeasurementsAgreeWithTheBuiltPrompt) {
    const auto contract = chat({{.role = Role::custom("Mo"), .text = "\u00a0hi\u3000there "}, {.text = "\U0001F1EB\U0001F1F7"}},
                               Role::assistant(), " so\r\n");
    const auto built = ChatWritingAdapter().autocompleteContract(contract);
    const auto measured = ChatWritingAdapter().serializationMeasurementWithOngoingUserSpeakerLabel(
        contract.contextTurns, "assistant", contract.userContext);
    EXPECT_EQ(measured.serializedPromptCharacterCount(), static_cast<int64_t>(text::graphemeCount(built.prompt())));
    EXPECT_EQ(measured.serializedPromptWordCount(), WritingPromptText::wordCount(built.prompt()));
    EXPECT_EQ(counts(measured), (std::vector<int64_t>{16, 4, 33, 6}));
}

TEST(WritingAdapters, ProjectionRulesTravelWithTheContract) {
    const auto zeroBudget = EmailWritingAdapter().autocompleteContract(with<EmailProductWritingContract>(
        email(EmailProductWritingContext::reply(""), std::nullopt, ""), [](auto& c) { c.maximumPromptWordCount = 0; }));
    const auto& constraints = zeroBudget.promptProjectionConstraints();
    EXPECT_EQ(constraints.projectPrompt(zeroBudget.promptPrefix(), "Sure", "Sure"), std::nullopt);
    EXPECT_EQ(constraints.projectedPromptRejectionReason(zeroBudget.prompt(), std::nullopt),
              "maximumPromptWordCountExceeded");

    const auto document = PlainTextWritingAdapter().autocompleteContract(plain("Intro paragraph.", "\n\n", "Next"));
    EXPECT_EQ(document.promptProjectionConstraints().projectPrompt(document.promptPrefix(), "Next\n", "\n"), std::nullopt);
    EXPECT_EQ(document.promptCapacityFallback()->serializedPrompt(document.promptUserDraft(), " step"), "Next step");
    EXPECT_EQ(document.promptCapacityFallback()->serializedPrompt("", " step"), std::nullopt);
}

}  // namespace
}  // namespace corvaline
