#include "ProductAdapters/PlainTextContextPolicy.h"

#include "Platform/Core/UnicodeText.h"
#include "ProductAdapters/ChatTextCleanup.h"
#include "ProductAdapters/ContextFrameHash.h"
#include "ProductAdapters/ProductTextBytes.h"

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

// The end of the last line break that ends at or before `before`. A line break is always a
// Character of its own (a CR LF pair is one, ending after its LF), so matching the scalars'
// encodings finds the same break as walking Characters: U+000A to U+000D, U+0085 (C2 85),
// U+2028 and U+2029 (E2 80 A8 and A9).
std::optional<std::size_t> lineBreakEnd(std::string_view text, std::size_t before) {
    for (std::size_t index = before; index > 0; --index) {
        const auto byte = static_cast<unsigned char>(text[index - 1]);
        if (byte >= 0x0A && byte <= 0x0D) return index;
        if (byte == 0x85 && index >= 2 && static_cast<unsigned char>(text[index - 2]) == 0xC2) return index;
        if ((byte == 0xA8 || byte == 0xA9) && index >= 3 && static_cast<unsigned char>(text[index - 2]) == 0x80 &&
            static_cast<unsigned char>(text[index - 3]) == 0xE2) {
            return index;
        }
    }
    return std::nullopt;
}

}  // namespace

std::string PlainTextContextPolicy::trailingWordContext(std::string_view text, int64_t maxWords) {
    if (maxWords < 1) return std::string(text);
    // Walk back line by line: a line break is a Character of its own and whitespace, so the
    // words after it are the same whether counted from there or from the start. A long
    // document costs only its last lines.
    auto remaining = static_cast<std::size_t>(maxWords);
    std::size_t segmentEnd = text.size();
    std::optional<std::size_t> start;
    while (true) {
        const std::size_t segmentStart = lineBreakEnd(text, segmentEnd).value_or(0);
        const auto ranges = ChatTextCleanup::wordRanges(text.substr(segmentStart, segmentEnd - segmentStart));
        if (start) {
            // The first kept word is found: the text has more words only if some come before it.
            if (!ranges.empty()) return std::string(text.substr(*start));
        } else if (ranges.size() > remaining) {
            return std::string(text.substr(segmentStart + ranges[ranges.size() - remaining].begin));
        } else if (ranges.size() == remaining) {
            start = segmentStart + ranges.front().begin;
        } else {
            remaining -= ranges.size();
        }
        if (segmentStart == 0) return std::string(text);
        // Step back over the line break itself, to the first byte of its scalar.
        segmentEnd = segmentStart - 1;
        while (segmentEnd > 0 && (static_cast<unsigned char>(text[segmentEnd]) & 0xC0) == 0x80) --segmentEnd;
    }
}

std::pair<std::string_view, std::string_view> DocumentContextRules::splitCompletedContextAndCurrentParagraph(
    std::string_view draft) {
    const auto end = lineBreakEnd(draft, draft.size());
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

DocumentContextFrame DocumentContextRules::rebuiltFrame(std::string_view surfaceID, std::string_view draft,
                                                        std::string_view prefix, DocumentContextFrameIdentity identity) {
    auto [context, userContext] = rebuiltSplit(draft);
    std::string id = identity == DocumentContextFrameIdentity::context
                         ? stableFrameID(prefix, surfaceID, context)
                         : stableFrameID(prefix, surfaceID, context + userContext);
    return DocumentContextFrame{.surfaceID = std::string(surfaceID),
                                .fullDraft = std::string(draft),
                                .context = std::move(context),
                                .userContext = std::move(userContext),
                                .id = std::move(id)};
}

std::string DocumentContextRules::stableFrameID(std::string_view prefix, std::string_view surfaceID,
                                                std::string_view framedText) {
    return ContextFrameHash::identifierOfParts(prefix, {surfaceID, framedText});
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
