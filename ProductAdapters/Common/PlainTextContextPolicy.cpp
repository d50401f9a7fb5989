#include "ProductAdapters/Common/PlainTextContextPolicy.h"

#include "Platform/Core/UnicodeText.h"
#include "ProductAdapters/Common/ChatTextCleanup.h"
#include "ProductAdapters/Common/ProductTextBytes.h"

namespace corvaline {

namespace {

bool holdsLineBreak(std::string_view text) {
    std::size_t offset = 0;
    while (offset < text.size()) {
        const auto decoded = text::decodeScalar(text, offset);
        if (decoded.valid && text::isNewline(decoded.scalar)) return true;
        offset += decoded.length;
    }
    return false;
}

}  // namespace

std::string PlainTextContextPolicy::trailingWordContext(std::string_view text, int64_t maxWords) {
    const auto ranges = ChatTextCleanup::wordRanges(text);
    if (maxWords < 1 || ranges.size() <= static_cast<uint64_t>(maxWords)) return std::string(text);
    return std::string(text.substr(ranges[ranges.size() - static_cast<std::size_t>(maxWords)].begin));
}

std::pair<std::string_view, std::string_view> DocumentContextRules::splitCompletedContextAndCurrentParagraph(
    std::string_view draft) {
    // A line break is a Character whose first scalar is one; "\r\n" is one Character.
    std::optional<std::size_t> end;
    std::size_t offset = 0;
    for (const std::string_view character : text::graphemes(draft)) {
        offset += character.size();
        if (text::isNewlineCharacter(character)) end = offset;
    }
    if (!end) return {std::string_view(), draft};
    return {draft.substr(0, *end), draft.substr(*end)};
}

std::pair<std::string, std::string> DocumentContextRules::rebuiltSplit(std::string_view draft) {
    const auto [completed, paragraph] = splitCompletedContextAndCurrentParagraph(draft);
    const int64_t words = ChatTextCleanup::wordCount(paragraph);
    if (words > splitWordCount) return {std::string(), PlainTextContextPolicy::trailingWordContext(paragraph, splitWordCount)};
    if (words == splitWordCount) return {std::string(), std::string(paragraph)};
    return {PlainTextContextPolicy::trailingWordContext(completed, splitWordCount - words), std::string(paragraph)};
}

std::optional<std::string> DocumentContextRules::reusedUserContext(const DocumentContextFrame& frame,
                                                                   std::string_view surfaceID, std::string_view draft) {
    if (!text::canonicallyEquivalent(frame.surfaceID, surfaceID)) return std::nullopt;
    std::optional<std::string> userContext;
    if (auto added = ProductTextBytes::droppingPrefix(frame.fullDraft, draft)) {
        if (holdsLineBreak(*added)) return std::nullopt;
        userContext = frame.userContext + *added;
    } else if (auto removed = ProductTextBytes::droppingPrefix(draft, frame.fullDraft)) {
        if (holdsLineBreak(*removed)) return std::nullopt;
        userContext = ProductTextBytes::droppingSuffix(*removed, frame.userContext);
        if (!userContext) return std::nullopt;
    } else {
        return std::nullopt;
    }
    if (ChatTextCleanup::wordCount(frame.context) + ChatTextCleanup::wordCount(*userContext) > maximumFrameWordCount) {
        return std::nullopt;
    }
    return userContext;
}

}  // namespace corvaline
