#include "Apps/GoogleDocs/Core/Extraction/GoogleDocsDraftExtractor.h"

#include "Apps/GoogleDocs/Core/GoogleDocsTerminalMarkerParser.h"
#include "Apps/GoogleDocs/Core/GoogleDocsTextNormalization.h"
#include "Platform/Core/UnicodeText.h"

#include <algorithm>

namespace corvaline {

std::string GoogleDocsDraftExtractor::joinedDocumentFragments(const std::vector<std::string>& fragments) {
    std::string result;
    for (const auto& fragment : fragments) {
        if (fragment.empty()) continue;
        if (!result.empty() && !shouldAppendWithoutSpace(result, fragment)) result.push_back(' ');
        result += fragment;
    }
    return result;
}

bool GoogleDocsDraftExtractor::shouldAppendWithoutSpace(std::string_view previous, std::string_view next) {
    if (previous.empty() || next.empty()) return false;
    if (text::isPunctuation(text::decodeScalar(next, 0).scalar)) return true;
    const auto last = text::lastGrapheme(previous);
    return last == "(" || last == "[" || last == "{";
}

bool GoogleDocsDraftExtractor::isBlank(std::string_view text) {
    // Whether the normalized text trims to nothing: each scalar is dropped by the normalization,
    // becomes a space or is trimmed. Read up to the first that is none of these, which in a
    // document is its first letter.
    for (std::size_t offset = 0; offset < text.size();) {
        const auto decoded = text::decodeScalar(text, offset);
        switch (decoded.scalar) {
            case U'\u00A0':
            case U'\u202F':
            case U'\u200B':
            case U'\uFEFF':
                break;
            default:
                if (!decoded.valid || !text::trimmingWhiteSpaceAndNewlines(text.substr(offset, decoded.length)).empty()) {
                    return false;
                }
        }
        offset += decoded.length;
    }
    return true;
}

GoogleDocsFocusedDocumentTextRead GoogleDocsDraftExtractor::directFocusedDocumentTextRead(
    const Candidate& candidate, const AXReading<AXUIElement>& reader) {
    auto value = reader.stringAttributeResult("AXValue", candidate.element, textReadTimeout).availableValue();
    if (!value) return {};
    if (isBlank(*value)) return {GoogleDocsFocusedDocumentTextRead::AuthoritativelyEmpty{std::move(*value)}};
    return {GoogleDocsFocusedDocumentTextRead::Readable{std::move(*value)}};
}

std::optional<GoogleDocsReadableDocumentText> GoogleDocsDraftExtractor::prioritizedReadableDocumentTextRead(
    const Candidate& candidate, const AXReading<AXUIElement>& reader) {
    if (candidate.role == "AXTextArea" && candidate.description == GoogleDocsFocusedEditableFinder::documentContentDescription) {
        const auto direct = directFocusedDocumentTextRead(candidate, reader);
        if (auto raw = direct.rawValue()) {
            const auto length = static_cast<int64_t>(text::utf16Length(*raw));
            return GoogleDocsReadableDocumentText{
                .text = std::move(*raw),
                .isAuthoritativelyEmpty = direct.is<GoogleDocsFocusedDocumentTextRead::AuthoritativelyEmpty>(),
                .source = GoogleDocsDocumentTextSource::documentTextArea,
                .documentTextAreaLength = length,
                .staticFragmentTextLength = 0,
                .staticFragmentCount = 0};
        }
    }
    if (candidate.pageContentElement) return readableDocumentText(*candidate.pageContentElement, reader);
    return std::nullopt;
}

std::optional<std::pair<std::string, GoogleDocsDocumentTextSource>>
GoogleDocsDraftExtractor::readableAXDocumentTextRead(const Candidate& candidate, const AXReading<AXUIElement>& reader) {
    auto read = prioritizedReadableDocumentTextRead(candidate, reader);
    if (!read || isBlank(read->text)) return std::nullopt;
    return std::pair{std::move(read->text), read->source};
}

std::optional<GoogleDocsReadableDocumentText> GoogleDocsDraftExtractor::readableDocumentText(
    const AXUIElement& pageContent, const AXReading<AXUIElement>& reader) {
    int visited = 0;
    std::string bestWholeValue;
    std::vector<std::string> fragments;
    collectReadableDocumentText(pageContent, reader, 0, visited, bestWholeValue, fragments);
    const std::string joined = joinedDocumentFragments(fragments);
    const auto joinedLength = static_cast<int64_t>(text::utf16Length(joined));
    const auto count = static_cast<int64_t>(fragments.size());
    if (!bestWholeValue.empty()) {
        const auto length = static_cast<int64_t>(text::utf16Length(bestWholeValue));
        return GoogleDocsReadableDocumentText{.text = std::move(bestWholeValue),
                                              .isAuthoritativelyEmpty = false,
                                              .source = GoogleDocsDocumentTextSource::documentTextArea,
                                              .documentTextAreaLength = length,
                                              .staticFragmentTextLength = joinedLength,
                                              .staticFragmentCount = count};
    }
    if (!joined.empty()) {
        return GoogleDocsReadableDocumentText{.text = joined,
                                              .isAuthoritativelyEmpty = false,
                                              .source = GoogleDocsDocumentTextSource::staticFragments,
                                              .documentTextAreaLength = 0,
                                              .staticFragmentTextLength = joinedLength,
                                              .staticFragmentCount = count};
    }
    return std::nullopt;
}

void GoogleDocsDraftExtractor::collectReadableDocumentText(const AXUIElement& element,
                                                           const AXReading<AXUIElement>& reader, int depth,
                                                           int& visitedNodeCount, std::string& bestWholeValue,
                                                           std::vector<std::string>& fragments) {
    if (depth > 14 || visitedNodeCount >= 900) return;
    ++visitedNodeCount;
    const auto text = [&](std::string_view attribute) {
        return reader.stringAttributeResult(attribute, element, textReadTimeout).availableValue().value_or("");
    };
    const std::string role = text("AXRole");
    const std::string description = text("AXDescription");
    const bool isDocumentTextArea =
        role == "AXTextArea" && description == GoogleDocsFocusedEditableFinder::documentContentDescription;
    if (isDocumentTextArea || role == "AXStaticText") {
        if (auto value = readableDocumentValue(element, role, isDocumentTextArea, reader)) {
            if (isDocumentTextArea) {
                // The first text area read is the best so far: it is not blank.
                if (bestWholeValue.empty() || text::graphemeCount(*value) > text::graphemeCount(bestWholeValue)) {
                    bestWholeValue = std::move(*value);
                }
            } else {
                fragments.push_back(std::move(*value));
            }
        }
    }
    const auto children = reader.children(element, textReadTimeout);
    if (!children) return;
    const std::size_t count = std::min<std::size_t>(children->size(), 120);
    for (std::size_t index = 0; index < count; ++index) {
        collectReadableDocumentText((*children)[index], reader, depth + 1, visitedNodeCount, bestWholeValue, fragments);
    }
}

std::optional<std::string> GoogleDocsDraftExtractor::readableDocumentValue(const AXUIElement& element,
                                                                           std::string_view role,
                                                                           bool isDocumentTextArea,
                                                                           const AXReading<AXUIElement>& reader) {
    static_cast<void>(role);
    auto value = reader.stringAttributeResult("AXValue", element, textReadTimeout).availableValue();
    if (!value || isBlank(*value)) return std::nullopt;
    if (isDocumentTextArea) return value;
    return GoogleDocsTextNormalization::normalized(*value);
}

std::optional<GoogleDocsDraftRead> GoogleDocsDraftExtractor::extract(
    const Candidate& candidate, GoogleDocsTextRange selectedRange, std::string_view inputBuffer,
    const std::optional<std::string>& inputBufferBaseDraft, bool inputBufferIsAppendOnlySinceBaseDraft,
    bool inputBufferIsRouteScopedProvisional, bool inputBufferIsHostSettledProvisional,
    bool inputBufferCanRebaseVerifiedAXConflict, bool inputBufferMustRetainInjectedTextProjection,
    GoogleDocsDraftExtractionPolicy extractionPolicy, const AXReading<AXUIElement>& reader) {
    return reconciledDraftRead(prioritizedReadableDocumentTextRead(candidate, reader), selectedRange,
                               {.text = inputBuffer,
                                .baseDraft = inputBufferBaseDraft,
                                .isAppendOnlySinceBaseDraft = inputBufferIsAppendOnlySinceBaseDraft,
                                .isRouteScopedProvisional = inputBufferIsRouteScopedProvisional,
                                .isHostSettledProvisional = inputBufferIsHostSettledProvisional,
                                .canRebaseVerifiedAXConflict = inputBufferCanRebaseVerifiedAXConflict,
                                .mustRetainInjectedTextProjection = inputBufferMustRetainInjectedTextProjection},
                               extractionPolicy);
}

template class CaseVariant<
    GoogleDocsFocusedDocumentTextRead::Readable, GoogleDocsFocusedDocumentTextRead::AuthoritativelyEmpty,
    GoogleDocsFocusedDocumentTextRead::Unavailable>;

}  // namespace corvaline
