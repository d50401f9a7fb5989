#pragma once

// The reads of one element of a Codex thread, over either kind of element: its role, classes and
// bounded children, the window of the thread's top-level children, a control's or a user
// message's text, an attachment of response annotations and the semantic text blocks of a reply.
// Private to the extractor: only its reading includes this header.

#include "Apps/OpenAIDesktop/Codex/Extraction/CodexTranscriptExtractor.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvaline {

template <class Element>
class CodexTranscriptExtractor::ElementReading {
public:
    using Reader = AXReading<Element>;

    struct TranscriptChild {
        Element element;
        std::string role;
    };
    struct TranscriptReadWindow {
        std::vector<TranscriptChild> children;
        bool startsAfterFirstChild = false;
    };
    struct BoundedChildrenRecognition {
        enum class Kind { children,
                          tooManyChildren,
                          unreadable };
        Kind kind = Kind::unreadable;
        std::vector<Element> children{};
    };
    static std::optional<std::string> requiredRole(const Element& element, const Reader& reader) {
        auto role = reader.stringAttribute(Page::roleAttribute, element, readTimeout);
        if (!role || role->empty()) return std::nullopt;
        return role;
    }
    static SemanticStringRead semanticRole(const Element& element, const Reader& reader) {
        const auto read = reader.stringAttributeResult(Page::roleAttribute, element, readTimeout);
        if (read.template is<AXStringReadResult::Failure>()) return {};
        auto value = read.availableValue();
        if (!value || value->empty()) return {.kind = SemanticStringRead::Kind::noValue};
        return {.kind = SemanticStringRead::Kind::value, .value = std::move(*value)};
    }
    static std::optional<std::string> firstNonEmptyAttribute(std::initializer_list<std::string_view> attributes,
                                                             const Element& element, const Reader& reader) {
        for (const auto attribute : attributes) {
            const auto value = reader.stringAttribute(attribute, element, readTimeout);
            if (!value) continue;
            const auto trimmed = text::trimmingWhiteSpaceAndNewlines(*value);
            if (!trimmed.empty()) return std::string(trimmed);
        }
        return std::nullopt;
    }
    // The same rule as the ChatGPT reader's: the first value that reads and is not empty, as read.
    static std::optional<std::string> firstAttributePreservingWhitespace(
        std::initializer_list<std::string_view> attributes, const Element& element, const Reader& reader) {
        return AgentChatTranscriptRules::firstStringAttribute(attributes, element, reader);
    }
    // "AXDOMClassList" as a list of texts, unchanged; as one text (perhaps a printed list in
    // brackets), split at commas and each piece trimmed of spaces, line feeds and tabs; absent
    // when it cannot be read.
    static std::optional<std::vector<std::string>> domClasses(const Element& element, const Reader& reader) {
        auto list = reader.stringListAttribute(Page::classListAttribute, element, readTimeout);
        if (!list) return std::nullopt;
        // Readers hand a single text back as a one-entry list; only a text is split.
        if (list->size() == 1) {
            if (const auto single = reader.stringAttribute(Page::classListAttribute, element, readTimeout)) {
                return splitClassText(*single);
            }
        }
        return list;
    }
    static std::optional<std::vector<Element>> boundedChildren(const Element& element, const Reader& reader) {
        const auto recognition = boundedChildrenRecognition(element, reader);
        if (recognition.kind != BoundedChildrenRecognition::Kind::children) return std::nullopt;
        return recognition.children;
    }
    static BoundedChildrenRecognition boundedChildrenRecognition(const Element& element, const Reader& reader) {
        using Kind = typename BoundedChildrenRecognition::Kind;
        if (cancelled()) return {};
        auto read = reader.childrenResult(element, readTimeout);
        if (read.template is<typename AXChildrenReadResult<Element>::NoValue>()) return {.kind = Kind::children};
        auto* available = read.template as<typename AXChildrenReadResult<Element>::Available>();
        if (!available) return {};
        if (available->value.size() > maxChildren) return {.kind = Kind::tooManyChildren};
        return {.kind = Kind::children, .children = std::move(available->value)};
    }
    static std::optional<Element> collapsedContentRoot(const Element& root, const Reader& reader) {
        Element current = root;
        for (int descents = 0; descents < 3; ++descents) {
            const auto role = requiredRole(current, reader);
            if (!role) return std::nullopt;
            if (*role != Page::group) break;
            const auto children = reader.children(current, readTimeout);
            if (!children) return std::nullopt;
            if (children->size() != 1) break;
            current = children->front();
        }
        return current;
    }
    static bool isProvenTopLevelUserHeading(const Element& element, std::string_view role, const Reader& reader) {
        if (role != Page::heading) return false;
        const auto title = firstNonEmptyAttribute(
            {Page::titleAttribute, Page::valueAttribute, Page::descriptionAttribute}, element, reader);
        if (!title || normalizedText(*title) != Page::userSpeakerText) return false;
        const auto classes = domClasses(element, reader);
        return classes && hasExactClassSet(*classes, Page::speakerHeadingClasses);
    }
    static std::optional<TranscriptReadWindow> transcriptWindow(const Element& root, const Reader& reader,
                                                                int64_t& visitedNodeCount) {
        const auto contentRoot = collapsedContentRoot(root, reader);
        if (!contentRoot) return std::nullopt;
        const auto children = reader.children(*contentRoot, readTimeout);
        if (!children || children->empty()) return std::nullopt;
        const size_t count = children->size();
        const size_t windowStart = count > windowSize ? count - windowSize : 0;
        std::vector<std::optional<std::string>> rolesByIndex(count);
        const auto readRole = [&](size_t index) {
            if (!visit(visitedNodeCount)) return false;
            rolesByIndex[index] = requiredRole((*children)[index], reader);
            return rolesByIndex[index].has_value();
        };
        for (size_t index = windowStart; index < count; ++index) {
            if (!readRole(index)) return std::nullopt;
        }
        std::optional<size_t> start;
        for (size_t index = windowStart; index < count && !start; ++index) {
            if (isProvenTopLevelUserHeading((*children)[index], *rolesByIndex[index], reader)) start = windowStart;
        }
        if (!start && count <= windowSize) start = 0;
        // A longer thread is read from the last proven user heading before the window, so that
        // it starts on a user turn; only roles and heading attributes are read on the way back.
        for (size_t index = windowStart; !start && index-- > 0;) {
            if (!readRole(index)) return std::nullopt;
            if (isProvenTopLevelUserHeading((*children)[index], *rolesByIndex[index], reader)) start = index;
        }
        if (!start) return std::nullopt;
        auto windowChildren = transcriptChildren(*children, *start, count, rolesByIndex);
        if (!windowChildren) return std::nullopt;
        return TranscriptReadWindow{.children = std::move(*windowChildren), .startsAfterFirstChild = *start > 0};
    }
    static std::optional<std::vector<TranscriptChild>> transcriptChildren(
        const std::vector<Element>& children, size_t start, size_t end,
        const std::vector<std::optional<std::string>>& rolesByIndex) {
        std::vector<TranscriptChild> paired;
        paired.reserve(end - start);
        for (size_t index = start; index < end; ++index) {
            if (!rolesByIndex[index]) return std::nullopt;
            paired.push_back({children[index], *rolesByIndex[index]});
        }
        return paired;
    }
    // A summary line of inline code comments ("2 comments") after its icon, followed by one view
    // button per comment and perhaps a button that shows the rest.
    static bool isProvenInlineCodeCommentSummary(size_t index, const std::vector<TranscriptChild>& children,
                                                 const Reader& reader) {
        if (index >= children.size() || children[index].role != Page::staticText) return false;
        const auto summary = firstNonEmptyAttribute(
            {Page::valueAttribute, Page::titleAttribute, Page::descriptionAttribute}, children[index].element, reader);
        if (!summary) return false;
        const auto comments = inlineCodeCommentCountInSummary(*summary);
        if (!comments || index == 0 || children[index - 1].role != Page::image) return false;
        const auto iconClasses = domClasses(children[index - 1].element, reader);
        if (!iconClasses || !hasExactClassSet(*iconClasses, Page::commentSummaryIconClasses)) return false;
        int64_t viewButtons = 0;
        int64_t moreComments = 0;
        for (size_t next = index + 1; next < children.size(); ++next) {
            if (children[next].role != Page::button) break;
            const auto& button = children[next].element;
            const auto classes = domClasses(button, reader);
            if (!classes) return false;
            if (hasExactClassSet(*classes, Page::commentViewButtonClasses)) {
                const auto description = reader.stringAttribute(Page::descriptionAttribute, button, readTimeout);
                if (description && text::trimmingWhiteSpaceAndNewlines(*description)
                                       .starts_with(Page::commentViewButtonDescriptionPrefix)) {
                    ++viewButtons;
                    continue;
                }
            }
            if (hasExactClassSet(*classes, Page::commentMoreButtonClasses)) {
                const auto title = reader.stringAttribute(Page::titleAttribute, button, readTimeout);
                moreComments = title ? inlineCodeCommentCountInMoreButtonTitle(*title).value_or(0) : 0;
            }
            break;
        }
        return viewButtons >= 1 && viewButtons + moreComments == *comments;
    }
    static std::optional<std::string> controlText(const Element& element, const Reader& reader) {
        if (auto label = firstNonEmptyAttribute(
                {Page::descriptionAttribute, Page::titleAttribute, Page::valueAttribute}, element, reader)) {
            return label;
        }
        return firstDescendantStaticText(element, reader, 0);
    }
    static std::optional<Entry> controlEntry(const Element& element, const Reader& reader) {
        auto label = controlText(element, reader);
        if (!label) return std::nullopt;
        const auto normalized = text::lowercased(text::trimmingWhiteSpaceAndNewlines(*label));
        EntryKind kind = EntryKind::other();
        if (normalized == Page::copyMessageLabel) {
            kind = EntryKind::copyControl();
        } else if (Page::isOneOf(normalized, Page::agentEndControlLabels)) {
            kind = EntryKind::agentEndControl();
        }
        return Entry{.kind = std::move(kind), .text = std::move(*label)};
    }
    static std::optional<Entry> textEntry(const Element& element, std::string_view role, const Reader& reader) {
        if (role != Page::staticText) return std::nullopt;
        auto text = firstNonEmptyAttribute({Page::valueAttribute, Page::titleAttribute, Page::descriptionAttribute},
                                           element, reader);
        if (!text) return std::nullopt;
        return Entry{.kind = EntryKind::text(), .text = std::move(*text)};
    }
    // A control's fallback label: the first static text among its first children and theirs.
    static std::optional<std::string> firstDescendantStaticText(const Element& element, const Reader& reader,
                                                                int depth) {
        if (cancelled() || depth >= 2) return std::nullopt;
        const auto children = reader.children(element, readTimeout);
        if (!children) return std::nullopt;
        const size_t limit = std::min(children->size(), maxChildren);
        for (size_t index = 0; index < limit; ++index) {
            if (cancelled()) return std::nullopt;
            const auto& child = (*children)[index];
            const auto role = requiredRole(child, reader);
            if (!role) return std::nullopt;
            if (auto entry = textEntry(child, *role, reader)) return std::move(entry->text);
            if (auto found = firstDescendantStaticText(child, reader, depth + 1)) return found;
        }
        return std::nullopt;
    }
    static std::optional<std::string> renderedUserMessage(
        const Element& element, std::string_view role, const Reader& reader, int depth, bool nodeAlreadyVisited,
        const std::optional<std::vector<std::string>>& knownDOMClasses, int64_t& visitedNodeCount) {
        std::vector<SemanticTextBlock> blocks;
        if (isControlRole(role)) {
            if (!nodeAlreadyVisited && !visit(visitedNodeCount)) return std::nullopt;
            const auto children = boundedChildren(element, reader);
            if (!children) return std::nullopt;
            for (const auto& child : *children) {
                auto text = inlineText(child, reader, depth + 1, visitedNodeCount, std::nullopt, false, std::nullopt);
                if (!text) return std::nullopt;
                if (!text::trimmingWhiteSpaceAndNewlines(*text).empty()) blocks.push_back({.text = std::move(*text)});
            }
        } else if (role == Page::group) {
            if (!nodeAlreadyVisited && !visit(visitedNodeCount)) return std::nullopt;
            auto read = userMessageBlocks(element, reader, depth, visitedNodeCount);
            if (!read) return std::nullopt;
            blocks = std::move(*read);
        } else {
            auto read =
                semanticTextBlocks(element, role, reader, depth, nodeAlreadyVisited, knownDOMClasses, visitedNodeCount);
            if (!read) return std::nullopt;
            blocks = std::move(*read);
        }
        return joinedUserMessage(blocks);
    }
    // The blocks of a message bubble: each paragraph, list item or code block below it is a
    // block of its own, so that they are joined by line feeds and code keeps its fence, while
    // runs of inline pieces (text, links) directly in the bubble stay one block.
    static std::optional<std::vector<SemanticTextBlock>> userMessageBlocks(const Element& bubble, const Reader& reader,
                                                                           int depth, int64_t& visitedNodeCount) {
        const auto children = boundedChildren(bubble, reader);
        if (!children) return std::nullopt;
        std::vector<SemanticTextBlock> blocks;
        std::string inlineRun;
        const auto flush = [&] {
            if (!text::trimmingWhiteSpaceAndNewlines(inlineRun).empty()) blocks.push_back({.text = inlineRun});
            inlineRun.clear();
        };
        for (const auto& child : *children) {
            if (!visit(visitedNodeCount)) return std::nullopt;
            const auto role = requiredRole(child, reader);
            if (!role) return std::nullopt;
            if (*role == Page::group || *role == Page::heading || *role == Page::list) {
                flush();
                auto read = semanticTextBlocks(child, *role, reader, depth + 1, true, std::nullopt, visitedNodeCount);
                if (!read) return std::nullopt;
                for (auto& block : *read) blocks.push_back(std::move(block));
                continue;
            }
            auto text = inlineText(child, reader, depth + 1, visitedNodeCount, role, true, std::nullopt);
            if (!text) return std::nullopt;
            inlineRun += *text;
        }
        flush();
        return blocks;
    }
    static ResponseAnnotationAttachmentRecognition responseAnnotationAttachment(const Element& element,
                                                                                const std::vector<std::string>& classes,
                                                                                const Reader& reader,
                                                                                int64_t& visitedNodeCount) {
        using Kind = ResponseAnnotationAttachmentRecognition::Kind;
        using Recognition = ResponseAnnotationAttachmentRecognition;
        if (!hasExactClassSet(classes, Page::annotationsAttachmentClasses)) return {.kind = Kind::notAttachment};
        const auto children = boundedChildrenRecognition(element, reader);
        using ChildrenKind = typename BoundedChildrenRecognition::Kind;
        if (children.kind == ChildrenKind::unreadable) return Recognition{.kind = Kind::readFailed};
        if (children.kind == ChildrenKind::tooManyChildren || children.children.size() != 1) {
            return {.kind = Kind::malformed};
        }
        const auto& button = children.children.front();
        if (!visit(visitedNodeCount)) return {.kind = Kind::readFailed};
        const auto role = semanticRole(button, reader);
        if (role.kind == SemanticStringRead::Kind::failure) return {.kind = Kind::readFailed};
        if (role.kind == SemanticStringRead::Kind::noValue || role.value != Page::popUpButton) {
            return {.kind = Kind::malformed};
        }
        const auto buttonClasses = domClasses(button, reader);
        bool hasSurfaceClass = false;
        for (const auto& name : buttonClasses.value_or(std::vector<std::string>{})) {
            if (text::lowercased(name) == Page::annotationsAttachmentSurfaceClass) hasSurfaceClass = true;
        }
        if (!hasSurfaceClass) return {.kind = Kind::malformed};
        const auto title = reader.stringAttributeResult(Page::titleAttribute, button, readTimeout);
        if (title.template is<AXStringReadResult::Failure>()) return {.kind = Kind::readFailed};
        const auto titleText = title.availableValue();
        if (!titleText) return {.kind = Kind::malformed};
        const auto count = responseAnnotationCount(*titleText);
        if (!count) return {.kind = Kind::malformed};
        const auto expanded = reader.boolAttributeResult(Page::expandedAttribute, button, readTimeout);
        if (expanded.template is<AXBoolReadResult::Failure>()) return {.kind = Kind::readFailed};
        if (expanded.availableValue().value_or(true)) return {.kind = Kind::malformed};
        const auto hasPopup = reader.boolAttributeResult(Page::hasPopupAttribute, button, readTimeout);
        if (hasPopup.template is<AXBoolReadResult::Failure>()) return {.kind = Kind::readFailed};
        if (!hasPopup.availableValue().value_or(false)) return {.kind = Kind::malformed};
        return {.kind = Kind::recognized, .count = *count};
    }
    static std::optional<std::vector<SemanticTextBlock>> semanticTextBlocks(
        const Element& element, std::string_view role, const Reader& reader, int depth, bool nodeAlreadyVisited,
        const std::optional<std::vector<std::string>>& knownDOMClasses, int64_t& visitedNodeCount) {
        if (depth > maxTextDepth) return std::nullopt;
        std::vector<std::string> classes;
        if (knownDOMClasses) {
            classes = *knownDOMClasses;
        } else if (role == Page::group) {
            auto read = domClasses(element, reader);
            if (!read) return std::nullopt;
            classes = std::move(*read);
        }
        if (depth == 0 && role == Page::group && isTopLevelTranscriptChromeContainer(classes)) {
            return std::vector<SemanticTextBlock>{};
        }
        if (role == Page::list) {
            if (!nodeAlreadyVisited && !visit(visitedNodeCount)) return std::nullopt;
            const auto items = boundedChildren(element, reader);
            if (!items) return std::nullopt;
            std::vector<SemanticTextBlock> blocks;
            for (const auto& item : *items) {
                auto text = inlineText(item, reader, depth + 1, visitedNodeCount, std::nullopt, false, std::nullopt);
                if (!text) return std::nullopt;
                if (!text::trimmingWhiteSpaceAndNewlines(*text).empty()) blocks.push_back({.text = std::move(*text)});
            }
            return blocks;
        }
        if (containsPreformattedCodeContainerClass(classes)) {
            if (!nodeAlreadyVisited && !visit(visitedNodeCount)) return std::nullopt;
            auto code = firstPreformattedDescendantText(element, reader, depth, visitedNodeCount);
            if (!code.found) return std::nullopt;
            return std::vector<SemanticTextBlock>{{.text = std::move(*code.found), .isPreformatted = true}};
        }
        auto text =
            inlineText(element, reader, depth, visitedNodeCount, std::string(role), nodeAlreadyVisited, classes);
        if (!text) return std::nullopt;
        return std::vector<SemanticTextBlock>{{.text = std::move(*text), .isHeading = role == Page::heading}};
    }
    // The text of a subtree as one string; absent when any part of it cannot be read.
    static std::optional<std::string> inlineText(const Element& element, const Reader& reader, int depth,
                                                 int64_t& visitedNodeCount, const std::optional<std::string>& knownRole,
                                                 bool nodeAlreadyVisited,
                                                 const std::optional<std::vector<std::string>>& knownDOMClasses) {
        if (depth > maxTextDepth) return std::nullopt;
        if (!nodeAlreadyVisited && !visit(visitedNodeCount)) return std::nullopt;
        const auto role = knownRole ? knownRole : requiredRole(element, reader);
        if (!role) return std::nullopt;
        std::vector<std::string> classes;
        if (knownDOMClasses) {
            classes = *knownDOMClasses;
        } else if (*role == Page::group) {
            auto read = domClasses(element, reader);
            if (!read) return std::nullopt;
            classes = std::move(*read);
        }
        if (*role == Page::textArea) return std::string();
        if (*role == Page::group && containsNonTranscriptChromeClass(classes)) return std::string();
        if (*role == Page::staticText || *role == Page::listMarker) {
            return firstAttributePreservingWhitespace(
                {Page::valueAttribute, Page::titleAttribute, Page::descriptionAttribute}, element, reader);
        }
        if (isControlRole(*role)) {
            auto entry = controlEntry(element, reader);
            if (!entry) return std::nullopt;
            if (!entry->kind.template is<EntryKind::Other>()) return std::string();
            const auto label = text::lowercased(text::trimmingWhiteSpaceAndNewlines(entry->text));
            if (Page::isOneOf(label, Page::silentReplyControlLabels)) return std::string();
            return std::move(entry->text);
        }
        if (*role == Page::image) return std::string();
        auto read = reader.childrenResult(element, readTimeout);
        if (read.template is<typename AXChildrenReadResult<Element>::NoValue>()) {
            if (isKnownTranscriptLeafRole(*role)) return std::string();
            return std::nullopt;
        }
        const auto* children = read.template as<typename AXChildrenReadResult<Element>::Available>();
        if (!children || children->value.size() > maxChildren) return std::nullopt;
        std::string joined;
        for (const auto& child : children->value) {
            auto text = inlineText(child, reader, depth + 1, visitedNodeCount, std::nullopt, false, std::nullopt);
            if (!text) return std::nullopt;
            joined += *text;
        }
        return joined;
    }
    static PreformattedSearch firstPreformattedDescendantText(const Element& element, const Reader& reader, int depth,
                                                              int64_t& visitedNodeCount) {
        const PreformattedSearch failure{.failed = true};
        if (depth > maxTextDepth) return failure;
        const auto children = boundedChildren(element, reader);
        if (!children) return failure;
        for (const auto& child : *children) {
            if (!visit(visitedNodeCount)) return failure;
            const auto role = requiredRole(child, reader);
            if (!role) return failure;
            std::vector<std::string> classes;
            if (*role == Page::group) {
                auto read = domClasses(child, reader);
                if (!read) return failure;
                classes = std::move(*read);
            }
            if (containsPreformattedTextClass(classes)) {
                auto text = inlineText(child, reader, depth + 1, visitedNodeCount, role, true, classes);
                if (!text) return failure;
                return {.found = std::move(text)};
            }
            if (*role == Page::staticText) continue;
            auto below = firstPreformattedDescendantText(child, reader, depth + 1, visitedNodeCount);
            if (below.failed || below.found) return below;
        }
        return {};
    }
};

}  // namespace corvaline
