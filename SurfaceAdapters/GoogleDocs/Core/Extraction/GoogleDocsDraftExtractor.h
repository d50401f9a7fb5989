#pragma once

// The document text of a discovered Docs editor. Docs exposes it either as the "AXValue" of the
// hidden text area that receives typing, or as static-text fragments under the page content.

#include "Accessibility/AXReading.h"
#include "Platform/Core/UnicodeText.h"
#include "SurfaceAdapters/GoogleDocs/Core/Extraction/GoogleDocsFocusedEditableFinder.h"
#include "SurfaceAdapters/GoogleDocs/Core/GoogleDocsTerminalMarkerParser.h"
#include "SurfaceAdapters/GoogleDocs/Core/GoogleDocsTextNormalization.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace corvaline {

struct GoogleDocsReadableDocumentText {
    std::string text;  // as read; a text area's value is not normalized
    // The text area's value is empty once normalized and trimmed.
    bool isAuthoritativelyEmpty = false;
    GoogleDocsDocumentTextSource source = GoogleDocsDocumentTextSource::none;
    int64_t documentTextAreaLength = 0;    // UTF-16 length of the text area's value
    int64_t staticFragmentTextLength = 0;  // UTF-16 length of the joined fragments
    int64_t staticFragmentCount = 0;
    bool operator==(const GoogleDocsReadableDocumentText&) const = default;
};

// The editor element's own value.
struct GoogleDocsFocusedDocumentTextRead {
    struct Readable {
        std::string rawValue;
        bool operator==(const Readable&) const = default;
    };
    // A value that is blank once normalized and trimmed: the document is empty.
    struct AuthoritativelyEmpty {
        std::string rawValue;
        bool operator==(const AuthoritativelyEmpty&) const = default;
    };
    struct Unavailable {
        bool operator==(const Unavailable&) const = default;
    };
    std::variant<Readable, AuthoritativelyEmpty, Unavailable> value{Unavailable{}};

    template <class Case> bool is() const { return std::holds_alternative<Case>(value); }
    template <class Case> const Case* as() const { return std::get_if<Case>(&value); }
    // The raw value of a readable or an empty document; absent when unavailable.
    std::optional<std::string> rawValue() const {
        if (const auto* readable = as<Readable>()) return readable->rawValue;
        if (const auto* empty = as<AuthoritativelyEmpty>()) return empty->rawValue;
        return std::nullopt;
    }
    // The raw value only when it holds text: an empty document gives none.
    std::optional<std::string> readableText() const {
        if (const auto* readable = as<Readable>()) return readable->rawValue;
        return std::nullopt;
    }
    bool operator==(const GoogleDocsFocusedDocumentTextRead&) const = default;
};

class GoogleDocsDraftExtractor final {
public:
    GoogleDocsDraftExtractor() = delete;

    static constexpr float textReadTimeout = 0.03f;

    template <class Element>
    using Candidate = GoogleDocsFocusedEditableFinder::FocusedEditableCandidate<Element>;

    // "AXValue" of the candidate's element.
    template <class Element>
    static GoogleDocsFocusedDocumentTextRead directFocusedDocumentTextRead(const Candidate<Element>& candidate,
                                                                           const AXReading<Element>& reader) {
        auto value = reader.stringAttributeResult("AXValue", candidate.element, textReadTimeout).availableValue();
        if (!value) return {};
        if (isBlank(*value)) return {GoogleDocsFocusedDocumentTextRead::AuthoritativelyEmpty{std::move(*value)}};
        return {GoogleDocsFocusedDocumentTextRead::Readable{std::move(*value)}};
    }

    // The text area first (a "Document content" editor), else the page content's fragments.
    template <class Element>
    static std::optional<GoogleDocsReadableDocumentText> prioritizedReadableDocumentTextRead(
        const Candidate<Element>& candidate, const AXReading<Element>& reader) {
        if (candidate.role == "AXTextArea" && candidate.description == GoogleDocsFocusedEditableFinder::documentContentDescription) {
            const auto direct = directFocusedDocumentTextRead(candidate, reader);
            if (auto raw = direct.rawValue()) {
                const auto length = static_cast<int64_t>(text::utf16Length(*raw));
                return GoogleDocsReadableDocumentText{
                    .text = std::move(*raw),
                    .isAuthoritativelyEmpty = direct.template is<GoogleDocsFocusedDocumentTextRead::AuthoritativelyEmpty>(),
                    .source = GoogleDocsDocumentTextSource::documentTextArea,
                    .documentTextAreaLength = length,
                    .staticFragmentTextLength = 0,
                    .staticFragmentCount = 0};
            }
        }
        if (candidate.pageContentElement) return readableDocumentText(*candidate.pageContentElement, reader);
        return std::nullopt;
    }

    // The raw text and where it came from; none when nothing readable is left after
    // normalizing and trimming.
    template <class Element>
    static std::optional<std::pair<std::string, GoogleDocsDocumentTextSource>> readableAXDocumentTextRead(
        const Candidate<Element>& candidate, const AXReading<Element>& reader) {
        auto read = prioritizedReadableDocumentTextRead(candidate, reader);
        if (!read || isBlank(read->text)) return std::nullopt;
        return std::pair{std::move(read->text), read->source};
    }

    template <class Element>
    static std::optional<GoogleDocsReadableDocumentText> readableDocumentText(const Element& pageContent,
                                                                              const AXReading<Element>& reader) {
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

    // Depth first to depth 14, 900 nodes and the first 120 children of a node. The longest text
    // area value wins (the first of equal ones); static texts are collected in order.
    template <class Element>
    static void collectReadableDocumentText(const Element& element, const AXReading<Element>& reader, int depth,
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
                    if (text::graphemeCount(*value) > text::graphemeCount(bestWholeValue)) bestWholeValue = std::move(*value);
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

    // A text area's raw value, or a static text's normalized (untrimmed) value; none when
    // unreadable or blank.
    template <class Element>
    static std::optional<std::string> readableDocumentValue(const Element& element, std::string_view role,
                                                            bool isDocumentTextArea, const AXReading<Element>& reader) {
        static_cast<void>(role);
        auto value = reader.stringAttributeResult("AXValue", element, textReadTimeout).availableValue();
        if (!value || isBlank(*value)) return std::nullopt;
        if (isDocumentTextArea) return value;
        return GoogleDocsTextNormalization::normalized(*value);
    }

    // Fragments joined by one space, except before punctuation and after an opening bracket.
    static std::string joinedDocumentFragments(const std::vector<std::string>& fragments);
    static bool shouldAppendWithoutSpace(std::string_view previous, std::string_view next);

    // Empty once normalized and trimmed of white space and newlines.
    static bool isBlank(std::string_view text);
};

}  // namespace corvaline
