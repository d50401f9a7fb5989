// The writing contract of a comment on a selected part of a Codex reply: three turns cut by
// windows that keep both ends of each text, under a frame identifier that depends only on
// the annotation and the selection.

#include <algorithm>
#include <utility>

#include "Apps/OpenAIDesktop/Codex/Product/CodexChatProductAdapter.h"
#include "Platform/Core/UnicodeText.h"
#include "ProductAdapters/AgentChatContextPolicy.h"
#include "ProductAdapters/ChatContextWindow.h"
#include "ProductAdapters/ChatTextCleanup.h"
#include "ProductAdapters/ContextFrameHash.h"

namespace corvaline {

namespace ut = corvaline::text;

namespace {

constexpr std::string_view ellipsis = "\u2026";
constexpr std::string_view commentSpeakerLabel = "User comment";
constexpr int64_t commentContextCharacterLimit = 640;
constexpr int64_t commentPromptWordCeiling = 190;

int64_t characterCount(std::string_view text) { return static_cast<int64_t>(ut::graphemeCount(text)); }

}  // namespace

std::string CodexChatProductAdapter::edgePreservingWindow(std::string_view text, int64_t maximumCharacterCount) {
    const int64_t limit = maximumCharacterCount;
    if (limit < 1) return {};
    const auto characters = ut::graphemes(text);
    const auto count = static_cast<int64_t>(characters.size());
    if (count <= limit) return std::string(text);
    if (limit == 1) return std::string(characters.front());
    const int64_t head = limit / 2;
    const int64_t tail = limit - head - 1;
    std::string result;
    for (int64_t index = 0; index < head; ++index) result.append(characters[static_cast<std::size_t>(index)]);
    result.append(ellipsis);
    for (int64_t index = count - tail; index < count; ++index) result.append(characters[static_cast<std::size_t>(index)]);
    return result;
}

std::string CodexChatProductAdapter::edgePreservingWordWindow(std::string_view text, int64_t maximumWordCount) {
    const int64_t limit = maximumWordCount;
    if (limit < 1) return {};
    const auto words = ChatTextCleanup::wordRanges(text);
    const auto count = static_cast<int64_t>(words.size());
    if (count <= limit) return std::string(text);
    if (limit == 1) return std::string(words.front().of(text));
    const std::string_view head = text.substr(0, words[static_cast<std::size_t>(limit / 2 - 1)].end);
    const int64_t tail = limit - limit / 2 - 1;
    std::string result(head);
    if (tail < 1) {
        result += ' ';
        result.append(ellipsis);
        return result;
    }
    result += '\n';
    result.append(ellipsis);
    result += '\n';
    result.append(text.substr(words[static_cast<std::size_t>(count - tail)].begin));
    return result;
}

std::string CodexChatProductAdapter::assistantContext(CodexUTF16Range around, std::string_view selectedExcerpt,
                                                      std::string_view in, int64_t maximumCharacterCount) {
    const std::string_view reply = in;
    const int64_t limit = maximumCharacterCount;
    const int64_t lo = around.lowerBound;
    const int64_t hi = around.upperBound;
    if (limit <= 0 || selectedExcerpt.empty() || lo < 0 || lo >= hi) return {};
    if (static_cast<int64_t>(ut::utf16Length(reply)) < hi) return {};
    const auto loByte = ut::utf8OffsetFromUTF16(reply, static_cast<std::size_t>(lo));
    const auto hiByte = ut::utf8OffsetFromUTF16(reply, static_cast<std::size_t>(hi));
    if (!loByte || !hiByte) return {};
    const auto boundaries = ut::graphemeBoundaries(reply);
    const auto loBoundary = std::lower_bound(boundaries.begin(), boundaries.end(), *loByte);
    const auto hiBoundary = std::lower_bound(boundaries.begin(), boundaries.end(), *hiByte);
    if (loBoundary == boundaries.end() || *loBoundary != *loByte || hiBoundary == boundaries.end() ||
        *hiBoundary != *hiByte) {
        return {};
    }
    // The reply may have been edited since the selection was captured.
    if (reply.substr(*loByte, *hiByte - *loByte) != selectedExcerpt) return {};

    const std::string_view trimmedReply = ut::trimmingWhiteSpaceAndNewlines(reply);
    if (characterCount(trimmedReply) <= limit) return std::string(trimmedReply);
    const auto loIndex = static_cast<int64_t>(loBoundary - boundaries.begin());
    const auto hiIndex = static_cast<int64_t>(hiBoundary - boundaries.begin());
    const int64_t selectionLength = hiIndex - loIndex;
    if (selectionLength >= limit) return edgePreservingWindow(selectedExcerpt, limit);

    // Room the part before the selection cannot take is not given to the part after it.
    const int64_t rest = limit - selectionLength;
    const int64_t before = std::min(loIndex, rest / 2);
    const int64_t after = rest - rest / 2;
    const int64_t charactersAfter = static_cast<int64_t>(boundaries.size()) - 1 - hiIndex;
    const std::size_t startByte = boundaries[static_cast<std::size_t>(loIndex - before)];
    const std::size_t endByte = boundaries[static_cast<std::size_t>(hiIndex + std::min(after, charactersAfter))];
    const std::string_view piece = ut::trimmingWhiteSpaceAndNewlines(reply.substr(startByte, endByte - startByte));
    // Measured against the reply's text, so whitespace around the reply does not count as a cut.
    const auto replyStart = static_cast<std::size_t>(trimmedReply.data() - reply.data());
    const std::size_t replyEnd = replyStart + trimmedReply.size();
    std::string marked;
    if (startByte > replyStart) marked.append(ellipsis);
    marked.append(piece);
    if (endByte < replyEnd) marked.append(ellipsis);
    return edgePreservingWindow(marked, limit);
}

std::string CodexChatProductAdapter::stableContextFrameID(std::string_view annotationIdentity,
                                                          std::string_view sourceSelectionIdentity) {
    return ContextFrameHash::identifierOfParts("codex-annotation:", {annotationIdentity, sourceSelectionIdentity});
}

CodexAnnotationContextProjection CodexChatProductAdapter::makeAnnotationContextProjection(
    const CodexResponseAnnotationCommentContext& context) const {
    const std::string selected = AgentChatMechanicalText::normalized(context.selectedExcerpt);
    const std::string user =
        AgentChatMechanicalText::normalized(codexPromptContextText(context.originatingUserTurn).value_or(""));

    const auto userRole = ChatProductParticipantRole::fromPromptLabel("User");
    const auto assistantRole = ChatProductParticipantRole::fromPromptLabel("Assistant");
    const auto selectedRole = ChatProductParticipantRole::fromPromptLabel("Selected text");
    // What the three labels and the comment's own label cost before any text.
    const std::vector<ChatProductContextTurn> emptyTurns{
        {.role = userRole, .text = {}}, {.role = assistantRole, .text = {}}, {.role = selectedRole, .text = {}}};
    const auto fixedCost =
        promptSerializationMeasurer->serializationMeasurementWithOngoingUserSpeakerLabel(emptyTurns, commentSpeakerLabel, "");
    const int64_t availableCharacters =
        std::max<int64_t>(0, commentContextCharacterLimit - fixedCost.serializedContextCharacterCount());
    const int64_t assistantWords = std::max<int64_t>(0, 158 - fixedCost.serializedPromptWordCount() - 80 - 24);

    const std::string selectedText =
        edgePreservingWordWindow(edgePreservingWindow(selected, std::min<int64_t>(availableCharacters, 360)), 80);
    const int64_t selectedCharacters = characterCount(selectedText);
    const std::string userText = edgePreservingWordWindow(
        edgePreservingWindow(user, std::min<int64_t>(std::max<int64_t>(0, availableCharacters - selectedCharacters), 120)),
        24);
    const int64_t assistantLimit = std::max<int64_t>(0, availableCharacters - selectedCharacters - characterCount(userText));
    const std::string assistantText = edgePreservingWordWindow(
        AgentChatMechanicalText::normalized(assistantContext(context.selectedExcerptUTF16Range, context.selectedExcerpt,
                                                             context.originatingAssistantMessage, assistantLimit)),
        assistantWords);

    return {
        .contextTurns = {{.role = userRole, .text = userText},
                         {.role = assistantRole, .text = assistantText},
                         {.role = selectedRole, .text = selectedText}},
        .contextFrameID = stableContextFrameID(context.annotationIdentity, context.sourceSelectionIdentity),
        .promptTailWindowPolicy = ProductPromptTailWindowPolicy(
            commentPromptWordCeiling, std::clamp<int64_t>(promptTailWindowHeadroomWordCount, 0, commentPromptWordCeiling)),
        .contextCharacterLimit = commentContextCharacterLimit,
    };
}

ChatProductWritingContract CodexChatProductAdapter::annotationCommentContract(
    const CodexSurfaceProductContract& contract, const CodexResponseAnnotationCommentContext& context) const {
    const CodexAnnotationContextCacheKey key{.surfaceID = contract.surfaceID,
                                             .annotationIdentity = context.annotationIdentity,
                                             .sourceSelectionIdentity = context.sourceSelectionIdentity};
    // The draft is not part of the key: typing the comment keeps the projection and its frame.
    CodexAnnotationContextProjection projection =
        annotationContextCache->projection(key, [&] { return makeAnnotationContextProjection(context); });
    const auto& draft = contract.compose.draft;
    SharedText userContext = agentChatDraftTailWindow(
        draft, projection.promptTailWindowPolicy.maximumPromptWordCount(),
        projection.promptTailWindowPolicy.headroomWordCount(), ChatTextCleanup::wordCount(commentSpeakerLabel),
        ChatContextWindow::wordCount(projection.contextTurns));
    return {
        .surfaceID = contract.surfaceID,
        .revisionId = contract.revisionId,
        .surroundingContextObservationRevision = std::nullopt,
        .contextTurns = std::move(projection.contextTurns),
        .contextFrameID = std::move(projection.contextFrameID),
        .promptTailWindowPolicy = projection.promptTailWindowPolicy,
        .promptContextCharacterLimit = projection.contextCharacterLimit,
        .promptContextLineLimit = std::nullopt,
        .capacityFallbackPolicy = ProductPromptCapacityFallbackPolicy::nonemptyUserContextOnly,
        // The comment's speaker is known only by its label.
        .ongoingRoleBoundary = ChatProductParticipantRole::fromPromptLabel(commentSpeakerLabel),
        .userContext = std::move(userContext),
        .userDraft = draft,
    };
}

std::map<std::string, std::string> CodexChatProductAdapter::annotationDiagnosticFields(
    const CodexSurfaceProductContract& contract, const CodexResponseAnnotationCommentContext& context) const {
    const ChatProductWritingContract comment = annotationCommentContract(contract, context);
    const auto measurement =
        promptSerializationMeasurer->serializationMeasurement(comment.contextTurns, comment.ongoingRoleBoundary, comment.userContext);
    const auto number = [](int64_t value) { return std::to_string(value); };
    const auto& tailWindow = comment.promptTailWindowPolicy;
    return {
        {"codex.writingTarget", "responseAnnotationComment"},
        {"codexAnnotationContextFrameID", comment.contextFrameID.value_or("nil")},
        {"codexAnnotationContextTurnCount", number(static_cast<int64_t>(comment.contextTurns.size()))},
        {"codexAnnotationContextRenderedCharacters", number(measurement.serializedContextCharacterCount())},
        {"codexAnnotationContextDraftWords", number(ChatTextCleanup::wordCount(comment.userDraft))},
        {"codexAnnotationContextPromptCharacterLimit", number(comment.promptContextCharacterLimit.value_or(0))},
        {"codexAnnotationContextPromptWordCeiling", number(tailWindow ? tailWindow->maximumPromptWordCount() : 0)},
        {"codexAnnotationContextPromptTailWindowHeadroomWords", number(tailWindow ? tailWindow->headroomWordCount() : 0)},
    };
}

}  // namespace corvaline
