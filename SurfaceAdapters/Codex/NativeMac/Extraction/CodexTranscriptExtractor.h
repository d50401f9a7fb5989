#pragma once

// Reads the thread of a Codex task, the conversation above the task composer, into exchanges:
// one user turn (a sent message, or response annotations attached to the previous reply) and the
// agent's reply to it.
//
// The reading is strict. It keeps only structures it can prove: a screen-reader-only user
// heading with an exact class set, exact class sets of messages and attachments, and the
// controls that close an agent reply. Anything it cannot place makes the assembly restart or give
// up, and the outcome says which.
//
// The extractor keeps no state and reads only through the reader it is given, so it runs on any
// thread and over readers that stand in for part of the tree. It polls the calling task's
// cancellation before every node visit and between top-level children; a cancelled read is
// unavailable (readFailed). One budget of node visits is shared by every step of a read.

#include "Accessibility/AXReading.h"
#include "Platform/Core/Concurrency/Task.h"
#include "Platform/Core/UnicodeText.h"
#include "SurfaceAdapters/Common/AgentChat/AgentChatTranscriptRules.h"
#include "SurfaceAdapters/Codex/NativeMac/Extraction/CodexTranscriptPageIdentifiers.h"
#include "SurfaceAdapters/Codex/NativeMac/Extraction/CodexTranscriptRead.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace corvaline {

class CodexTranscriptExtractor final {
public:
    CodexTranscriptExtractor() = delete;

    using Page = CodexTranscriptPageIdentifiers;

    static constexpr float readTimeout = 0.1f;
    // The last top-level children of the thread that are classified.
    static constexpr size_t windowSize = 96;
    // Node visits per read, and the separate visits allowed for what sits next to a table.
    static constexpr int64_t visitBudget = 1800;
    static constexpr int64_t tableSiblingVisitBudget = 32;
    static constexpr int maxTextDepth = 70;
    static constexpr int maxTableSiblingDepth = 6;
    static constexpr size_t maxChildren = 120;
    static constexpr int64_t maxTableElements = 120;

    // --- The outcome ---

    template <class Element>
    static CodexTranscriptRead read(const std::optional<Element>& root, const AXReading<Element>& reader) {
        int64_t visitedNodeCount = 0;
        return read(root, reader, visitedNodeCount);
    }
    // The same read, telling how many nodes it visited.
    template <class Element>
    static CodexTranscriptRead read(const std::optional<Element>& root, const AXReading<Element>& reader,
                                    int64_t& visitedNodeCount);

    // --- Classified entries and their assembly ---

    enum class SemanticGapKind { assistantContentFragment, possibleTurnBoundary };

    struct EntryKind {
        struct ResponseAnnotations {
            int64_t count = 0;
            bool operator==(const ResponseAnnotations&) const = default;
        };
        struct SemanticGap {
            SemanticGapKind kind = SemanticGapKind::possibleTurnBoundary;
            bool operator==(const SemanticGap&) const = default;
        };
        struct Text {
            bool operator==(const Text&) const = default;
        };
        struct UserHeading {
            bool operator==(const UserHeading&) const = default;
        };
        struct AgentHeading {
            bool operator==(const AgentHeading&) const = default;
        };
        struct UserMessage {
            bool operator==(const UserMessage&) const = default;
        };
        struct CopyControl {
            bool operator==(const CopyControl&) const = default;
        };
        struct AgentEndControl {
            bool operator==(const AgentEndControl&) const = default;
        };
        struct Other {
            bool operator==(const Other&) const = default;
        };
        std::variant<ResponseAnnotations, SemanticGap, Text, UserHeading, AgentHeading, UserMessage, CopyControl,
                     AgentEndControl, Other>
            value;

        static EntryKind responseAnnotations(int64_t count) { return {ResponseAnnotations{count}}; }
        static EntryKind semanticGap(SemanticGapKind kind) { return {SemanticGap{kind}}; }
        static EntryKind text() { return {Text{}}; }
        static EntryKind userHeading() { return {UserHeading{}}; }
        static EntryKind agentHeading() { return {AgentHeading{}}; }
        static EntryKind userMessage() { return {UserMessage{}}; }
        static EntryKind copyControl() { return {CopyControl{}}; }
        static EntryKind agentEndControl() { return {AgentEndControl{}}; }
        static EntryKind other() { return {Other{}}; }

        template <class Case>
        bool is() const {
            return std::holds_alternative<Case>(value);
        }
        template <class Case>
        const Case* as() const {
            return std::get_if<Case>(&value);
        }
        bool operator==(const EntryKind&) const = default;
    };

    // One classified piece of the thread, in document order.
    struct Entry {
        EntryKind kind;
        std::string text{};
        bool isHeading = false;
        bool operator==(const Entry&) const = default;
    };

    // The entries of a read turned into its outcome: the leading trim of a window that starts
    // after the first child, the check for a user turn, the assembly into exchanges and the
    // evaluation of what was left over.
    static CodexTranscriptRead transcriptRead(std::vector<Entry> entries, bool startsAfterFirstChild);

    // --- Classification rules: plain values in, nothing read ---

    static bool hasExactClassSet(const std::vector<std::string>& classes, std::span<const std::string_view> expected);
    static bool hasExactGeneratedClassShape(const std::vector<std::string>& classes,
                                            std::span<const std::string_view> fixed,
                                            std::span<const std::string_view> generatedPrefixes);
    static bool isUserMessageContainer(const std::vector<std::string>& classes);
    static bool isUserMessageCandidateContainer(const std::vector<std::string>& classes);
    static bool containsNonTranscriptChromeClass(const std::vector<std::string>& classes);
    static bool isTopLevelTranscriptChromeContainer(const std::vector<std::string>& classes);
    static bool containsPreformattedCodeContainerClass(const std::vector<std::string>& classes);
    static bool containsPreformattedTextClass(const std::vector<std::string>& classes);
    static bool isSupportedAgentTextContainer(std::string_view role, const std::vector<std::string>& classes);
    // The leaves of a Codex thread; not the wider set of the ChatGPT reader.
    static bool isKnownTranscriptLeafRole(std::string_view role);
    static std::optional<int64_t> inlineCodeCommentCountInSummary(std::string_view text);
    static std::optional<int64_t> inlineCodeCommentCountInMoreButtonTitle(std::string_view text);
    static std::optional<int64_t> responseAnnotationCount(std::string_view text);
    static bool isTopLevelTranscriptTimestamp(std::string_view text);
    static bool isTopLevelStoppedStatus(std::string_view text);
    static bool isTopLevelSentAsGoalStatus(std::string_view text);

    // Trimmed, lower-cased, white-space runs joined by single spaces.
    static std::string normalizedText(std::string_view text);
    // A decimal integer with an optional sign; absent for anything else or out of range.
    static std::optional<int64_t> decimalInteger(std::string_view text);

private:
    template <class Element>
    struct TranscriptChild {
        Element element;
        std::string role;
    };

    template <class Element>
    struct TranscriptReadWindow {
        std::vector<TranscriptChild<Element>> children;
        bool startsAfterFirstChild = false;
    };

    struct SemanticTextBlock {
        std::string text;
        bool isPreformatted = false;
        bool isHeading = false;
    };

    template <class Element>
    struct BoundedChildrenRecognition {
        enum class Kind { children, tooManyChildren, unreadable };
        Kind kind = Kind::unreadable;
        std::vector<Element> children{};
    };

    struct SemanticStringRead {
        enum class Kind { value, noValue, failure };
        Kind kind = Kind::failure;
        std::string value{};
    };

    struct ResponseAnnotationAttachmentRecognition {
        enum class Kind { recognized, notAttachment, malformed, readFailed };
        Kind kind = Kind::notAttachment;
        int64_t count = 0;
    };

    struct MarkdownTableRecognition {
        enum class Kind { notTable, unproven, unreadable, readFailed, table };
        Kind kind = Kind::notTable;
        std::string text{};
        bool hasUnreadableSibling = false;
    };

    enum class StructuralRecognition { proven, unproven, failed };

    // --- Reading primitives ---

    static bool cancelled() { return isCurrentTaskCancelled(); }

    // Counts one node against the read's budget; false when the task is cancelled or the budget
    // is spent.
    static bool visit(int64_t& visitedNodeCount) {
        if (cancelled() || visitedNodeCount > visitBudget - 1) return false;
        ++visitedNodeCount;
        return true;
    }
    static bool budgetSpentOrCancelled(int64_t visitedNodeCount) {
        return cancelled() || visitedNodeCount > visitBudget - 1;
    }

    static bool isControlRole(std::string_view role) { return Page::isOneOf(role, Page::controlRoles); }

    static Entry gap(SemanticGapKind kind, std::string_view reason) {
        return Entry{.kind = EntryKind::semanticGap(kind), .text = std::string(reason)};
    }
    static Entry boundaryGap(std::string_view reason) { return gap(SemanticGapKind::possibleTurnBoundary, reason); }
    static Entry fragmentGap(std::string_view reason) {
        return gap(SemanticGapKind::assistantContentFragment, reason);
    }

    template <class Element>
    static std::optional<std::string> requiredRole(const Element& element, const AXReading<Element>& reader) {
        auto role = reader.stringAttribute(Page::roleAttribute, element, readTimeout);
        if (!role || role->empty()) return std::nullopt;
        return role;
    }

    template <class Element>
    static SemanticStringRead semanticRole(const Element& element, const AXReading<Element>& reader) {
        const auto read = reader.stringAttributeResult(Page::roleAttribute, element, readTimeout);
        if (read.template is<AXStringReadResult::Failure>()) return {};
        auto value = read.availableValue();
        if (!value || value->empty()) return {.kind = SemanticStringRead::Kind::noValue};
        return {.kind = SemanticStringRead::Kind::value, .value = std::move(*value)};
    }

    template <class Element>
    static std::optional<std::string> firstNonEmptyAttribute(std::initializer_list<std::string_view> attributes,
                                                             const Element& element,
                                                             const AXReading<Element>& reader) {
        for (const auto attribute : attributes) {
            const auto value = reader.stringAttribute(attribute, element, readTimeout);
            if (!value) continue;
            const auto trimmed = text::trimmingWhiteSpaceAndNewlines(*value);
            if (!trimmed.empty()) return std::string(trimmed);
        }
        return std::nullopt;
    }

    // The same rule as the ChatGPT reader's: the first value that reads and is not empty, as read.
    template <class Element>
    static std::optional<std::string> firstAttributePreservingWhitespace(
        std::initializer_list<std::string_view> attributes, const Element& element, const AXReading<Element>& reader) {
        return AgentChatTranscriptRules::firstStringAttribute(attributes, element, reader);
    }

    // "AXDOMClassList" as a list of texts, unchanged; as one text (perhaps a printed list in
    // brackets), split at commas and each piece trimmed of spaces, line feeds and tabs; absent
    // when it cannot be read.
    template <class Element>
    static std::optional<std::vector<std::string>> domClasses(const Element& element,
                                                              const AXReading<Element>& reader) {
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
    static std::vector<std::string> splitClassText(std::string_view text);

    template <class Element>
    static std::optional<std::vector<Element>> boundedChildren(const Element& element,
                                                               const AXReading<Element>& reader) {
        const auto recognition = boundedChildrenRecognition(element, reader);
        if (recognition.kind != BoundedChildrenRecognition<Element>::Kind::children) return std::nullopt;
        return recognition.children;
    }

    template <class Element>
    static BoundedChildrenRecognition<Element> boundedChildrenRecognition(const Element& element,
                                                                          const AXReading<Element>& reader) {
        using Kind = typename BoundedChildrenRecognition<Element>::Kind;
        if (cancelled()) return {};
        auto read = reader.childrenResult(element, readTimeout);
        if (read.template is<typename AXChildrenReadResult<Element>::NoValue>()) return {.kind = Kind::children};
        auto* available = read.template as<typename AXChildrenReadResult<Element>::Available>();
        if (!available) return {};
        if (available->value.size() > maxChildren) return {.kind = Kind::tooManyChildren};
        return {.kind = Kind::children, .children = std::move(available->value)};
    }

    // --- The window ---

    template <class Element>
    static std::optional<Element> collapsedContentRoot(const Element& root, const AXReading<Element>& reader) {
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

    template <class Element>
    static bool isProvenTopLevelUserHeading(const Element& element, std::string_view role,
                                            const AXReading<Element>& reader) {
        if (role != Page::heading) return false;
        const auto title = firstNonEmptyAttribute(
            {Page::titleAttribute, Page::valueAttribute, Page::descriptionAttribute}, element, reader);
        if (!title || normalizedText(*title) != Page::userSpeakerText) return false;
        const auto classes = domClasses(element, reader);
        return classes && hasExactClassSet(*classes, Page::speakerHeadingClasses);
    }

    template <class Element>
    static std::optional<TranscriptReadWindow<Element>> transcriptWindow(const Element& root,
                                                                         const AXReading<Element>& reader,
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
        return TranscriptReadWindow<Element>{.children = std::move(*windowChildren), .startsAfterFirstChild = *start > 0};
    }

    template <class Element>
    static std::optional<std::vector<TranscriptChild<Element>>> transcriptChildren(
        const std::vector<Element>& children, size_t start, size_t end,
        const std::vector<std::optional<std::string>>& rolesByIndex) {
        std::vector<TranscriptChild<Element>> paired;
        paired.reserve(end - start);
        for (size_t index = start; index < end; ++index) {
            if (!rolesByIndex[index]) return std::nullopt;
            paired.push_back({children[index], *rolesByIndex[index]});
        }
        return paired;
    }

    // A summary line of inline code comments ("2 comments") after its icon, followed by one view
    // button per comment and perhaps a button that shows the rest.
    template <class Element>
    static bool isProvenInlineCodeCommentSummary(size_t index, const std::vector<TranscriptChild<Element>>& children,
                                                 const AXReading<Element>& reader) {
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

    // --- Classifying one top-level child ---

    template <class Element>
    static bool collectEntries(const Element& element, const std::optional<std::string>& knownRole,
                               bool nodeAlreadyVisited, const AXReading<Element>& reader, int depth,
                               int64_t& visitedNodeCount, std::vector<Entry>& entries);

    template <class Element>
    static std::optional<std::string> controlText(const Element& element, const AXReading<Element>& reader) {
        if (auto label = firstNonEmptyAttribute(
                {Page::descriptionAttribute, Page::titleAttribute, Page::valueAttribute}, element, reader)) {
            return label;
        }
        return firstDescendantStaticText(element, reader, 0);
    }

    template <class Element>
    static std::optional<Entry> controlEntry(const Element& element, const AXReading<Element>& reader) {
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

    template <class Element>
    static std::optional<Entry> textEntry(const Element& element, std::string_view role,
                                          const AXReading<Element>& reader) {
        if (role != Page::staticText) return std::nullopt;
        auto text = firstNonEmptyAttribute({Page::valueAttribute, Page::titleAttribute, Page::descriptionAttribute},
                                           element, reader);
        if (!text) return std::nullopt;
        return Entry{.kind = EntryKind::text(), .text = std::move(*text)};
    }

    // A control's fallback label: the first static text among its first children and theirs.
    template <class Element>
    static std::optional<std::string> firstDescendantStaticText(const Element& element,
                                                                const AXReading<Element>& reader, int depth) {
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

    // The text of a block as it enters a message: trimmed, a code block fenced.
    static std::optional<std::string> unitText(const SemanticTextBlock& block);
    static std::optional<std::string> joinedUserMessage(const std::vector<SemanticTextBlock>& blocks);

    template <class Element>
    static std::optional<std::string> renderedUserMessage(const Element& element, std::string_view role,
                                                          const AXReading<Element>& reader, int depth,
                                                          bool nodeAlreadyVisited,
                                                          const std::optional<std::vector<std::string>>& knownDOMClasses,
                                                          int64_t& visitedNodeCount) {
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
            auto read = semanticTextBlocks(element, role, reader, depth, nodeAlreadyVisited, knownDOMClasses,
                                           visitedNodeCount);
            if (!read) return std::nullopt;
            blocks = std::move(*read);
        }
        return joinedUserMessage(blocks);
    }

    // The blocks of a message bubble: each paragraph, list item or code block below it is a
    // block of its own, so that they are joined by line feeds and code keeps its fence, while
    // runs of inline pieces (text, links) directly in the bubble stay one block.
    template <class Element>
    static std::optional<std::vector<SemanticTextBlock>> userMessageBlocks(const Element& bubble,
                                                                           const AXReading<Element>& reader,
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

    template <class Element>
    static ResponseAnnotationAttachmentRecognition responseAnnotationAttachment(
        const Element& element, const std::vector<std::string>& classes, const AXReading<Element>& reader,
        int64_t& visitedNodeCount) {
        using Kind = ResponseAnnotationAttachmentRecognition::Kind;
        using Recognition = ResponseAnnotationAttachmentRecognition;
        if (!hasExactClassSet(classes, Page::annotationsAttachmentClasses)) return {.kind = Kind::notAttachment};
        const auto children = boundedChildrenRecognition(element, reader);
        using ChildrenKind = typename BoundedChildrenRecognition<Element>::Kind;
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

    template <class Element>
    static std::optional<std::vector<SemanticTextBlock>> semanticTextBlocks(
        const Element& element, std::string_view role, const AXReading<Element>& reader, int depth,
        bool nodeAlreadyVisited, const std::optional<std::vector<std::string>>& knownDOMClasses,
        int64_t& visitedNodeCount) {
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
        auto text = inlineText(element, reader, depth, visitedNodeCount, std::string(role), nodeAlreadyVisited, classes);
        if (!text) return std::nullopt;
        return std::vector<SemanticTextBlock>{{.text = std::move(*text), .isHeading = role == Page::heading}};
    }

    // The text of a subtree as one string; absent when any part of it cannot be read.
    template <class Element>
    static std::optional<std::string> inlineText(const Element& element, const AXReading<Element>& reader, int depth,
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

    // The search for a code block's text. A failed read below is told apart from a subtree
    // without preformatted text, so that an unreadable part never lets a later one stand in.
    struct PreformattedSearch {
        std::optional<std::string> found{};
        bool failed = false;
    };

    template <class Element>
    static PreformattedSearch firstPreformattedDescendantText(const Element& element,
                                                              const AXReading<Element>& reader, int depth,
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

    // --- Markdown tables ---

    template <class Element>
    static MarkdownTableRecognition markdownTable(const Element& group, const AXReading<Element>& reader,
                                                  int64_t& visitedNodeCount);

    template <class Element>
    static StructuralRecognition tableReferenceMetadata(const std::vector<Element>& columns,
                                                        const Element& headerReferenceGroup,
                                                        const std::vector<std::vector<Element>>& rowCells,
                                                        const AXReading<Element>& reader, int64_t& visitedNodeCount);

    template <class Element>
    static StructuralRecognition nonTextualTableChrome(const Element& element, const AXReading<Element>& reader,
                                                       int depth, int64_t& siblingVisitCount);

    // Whether an ARIA row and column count describe a table small enough to read. The counts come
    // from the app: negative or huge ones are refused without overflowing.
    static bool tableSizeWithinLimits(int64_t rows, int64_t columns);
};

// MARK: - Reading

template <class Element>
CodexTranscriptRead CodexTranscriptExtractor::read(const std::optional<Element>& root,
                                                   const AXReading<Element>& reader, int64_t& visitedNodeCount) {
    using Reason = SurfaceContextUnavailableReason;
    visitedNodeCount = 0;
    if (cancelled()) return CodexTranscriptRead::unavailable(Reason::readFailed);
    if (!root) return CodexTranscriptRead::unavailable(Reason::sourceMissing);
    const auto window = transcriptWindow(*root, reader, visitedNodeCount);
    if (!window) return CodexTranscriptRead::unavailable(Reason::readFailed);
    std::vector<Entry> entries;
    for (size_t index = 0; index < window->children.size(); ++index) {
        if (cancelled()) return CodexTranscriptRead::unavailable(Reason::readFailed);
        if (isProvenInlineCodeCommentSummary(index, window->children, reader)) continue;
        const auto& child = window->children[index];
        if (!collectEntries(child.element, std::optional<std::string>(child.role), true, reader, 0, visitedNodeCount,
                            entries)) {
            return CodexTranscriptRead::unavailable(Reason::readFailed);
        }
    }
    return transcriptRead(std::move(entries), window->startsAfterFirstChild);
}

// MARK: - Classifying one top-level child

template <class Element>
bool CodexTranscriptExtractor::collectEntries(const Element& element, const std::optional<std::string>& knownRole,
                                              bool nodeAlreadyVisited, const AXReading<Element>& reader, int depth,
                                              int64_t& visitedNodeCount, std::vector<Entry>& entries) {
    if (cancelled()) return false;
    const auto role = knownRole ? knownRole : requiredRole(element, reader);
    if (!role) return false;

    if (isControlRole(*role)) {
        if (!nodeAlreadyVisited && !visit(visitedNodeCount)) return false;
        auto entry = controlEntry(element, reader);
        if (!entry) return false;
        if (!entry->kind.template is<EntryKind::Other>()) {
            entries.push_back(std::move(*entry));
            return true;
        }
        const auto classes = domClasses(element, reader);
        if (!classes) return false;
        if (isUserMessageContainer(*classes)) {
            auto message = renderedUserMessage(element, *role, reader, depth, true, classes, visitedNodeCount);
            if (!message) return false;
            entries.push_back({.kind = EntryKind::userMessage(), .text = std::move(*message)});
            return true;
        }
        const auto label = text::lowercased(text::trimmingWhiteSpaceAndNewlines(entry->text));
        if (label == Page::editUserMessageLabel || isUserMessageCandidateContainer(*classes)) {
            entries.push_back(boundaryGap(Page::unrecognizedUserControl));
            return true;
        }
        entries.push_back(std::move(*entry));
        return true;
    }

    std::optional<std::vector<std::string>> groupClasses;
    if (*role == Page::group) {
        groupClasses = domClasses(element, reader);
        if (!groupClasses) return false;
        const auto& classes = *groupClasses;
        if (isUserMessageContainer(classes)) {
            auto message =
                renderedUserMessage(element, *role, reader, depth, nodeAlreadyVisited, groupClasses, visitedNodeCount);
            if (!message) return false;
            entries.push_back({.kind = EntryKind::userMessage(), .text = std::move(*message)});
            return true;
        }
        if (isUserMessageCandidateContainer(classes)) {
            entries.push_back(boundaryGap(Page::unrecognizedUserContainer));
            return true;
        }
        using AttachmentKind = ResponseAnnotationAttachmentRecognition::Kind;
        const auto attachment = responseAnnotationAttachment(element, classes, reader, visitedNodeCount);
        switch (attachment.kind) {
        case AttachmentKind::recognized:
            entries.push_back({.kind = EntryKind::responseAnnotations(attachment.count),
                               .text = std::to_string(attachment.count) +
                                       (attachment.count == 1 ? " annotation" : " annotations")});
            return true;
        case AttachmentKind::malformed: entries.push_back(boundaryGap(Page::malformedResponseAnnotations)); return true;
        case AttachmentKind::readFailed: return false;
        case AttachmentKind::notAttachment: break;
        }
        if (isTopLevelTranscriptChromeContainer(classes) || containsNonTranscriptChromeClass(classes)) return true;
    }

    const std::vector<std::string> noClasses;
    const auto& classes = groupClasses ? *groupClasses : noClasses;
    const bool supported = isSupportedAgentTextContainer(*role, classes);

    if (*role == Page::group) {
        bool mentionsTable = false;
        for (const auto& name : classes) {
            if (text::lowercased(name).find(Page::tableClassPart) != std::string::npos) mentionsTable = true;
        }
        if (mentionsTable || !supported) {
            using TableKind = MarkdownTableRecognition::Kind;
            auto table = markdownTable(element, reader, visitedNodeCount);
            switch (table.kind) {
            case TableKind::table:
                entries.push_back({.kind = EntryKind::text(), .text = std::move(table.text)});
                if (table.hasUnreadableSibling) entries.push_back(fragmentGap(Page::unreadableMarkdownTableSibling));
                return true;
            case TableKind::unreadable: entries.push_back(fragmentGap(Page::unreadableMarkdownTable)); return true;
            case TableKind::unproven:
                entries.push_back(boundaryGap(Page::unprovenMarkdownTableStructure));
                return true;
            case TableKind::readFailed: return false;
            case TableKind::notTable: break;
            }
        }
    }

    const auto speakerEntryKind = [](std::string_view text) -> std::optional<EntryKind> {
        const auto normalized = normalizedText(text);
        if (normalized == Page::userSpeakerText) return EntryKind::userHeading();
        if (normalized == Page::agentSpeakerText) return EntryKind::agentHeading();
        return std::nullopt;
    };

    if (*role == Page::heading) {
        if (auto title = firstNonEmptyAttribute(
                {Page::titleAttribute, Page::valueAttribute, Page::descriptionAttribute}, element, reader)) {
            if (auto kind = speakerEntryKind(*title)) {
                const auto headingClasses = domClasses(element, reader);
                if (headingClasses && hasExactClassSet(*headingClasses, Page::speakerHeadingClasses)) {
                    entries.push_back({.kind = std::move(*kind), .text = std::move(*title), .isHeading = true});
                    return true;
                }
            }
        }
    }

    if (*role == Page::group && !supported) {
        entries.push_back(boundaryGap(Page::unrecognizedTextContainer));
        return true;
    }

    const auto blocks = semanticTextBlocks(element, *role, reader, depth, nodeAlreadyVisited, groupClasses,
                                           visitedNodeCount);
    if (!blocks) return false;
    std::vector<Entry> units;
    for (const auto& block : *blocks) {
        if (auto text = unitText(block)) {
            units.push_back({.kind = EntryKind::text(), .text = std::move(*text), .isHeading = block.isHeading});
        }
    }
    if (units.empty()) return true;

    if (*role == Page::heading && units.size() == 1) {
        if (auto kind = speakerEntryKind(units.front().text)) {
            const auto headingClasses = domClasses(element, reader);
            if (!headingClasses) return false;
            if (!hasExactClassSet(*headingClasses, Page::speakerHeadingClasses)) {
                entries.push_back(boundaryGap(Page::unprovenSpeakerHeading));
                return true;
            }
            entries.push_back({.kind = std::move(*kind), .text = std::move(units.front().text), .isHeading = true});
            return true;
        }
    }

    if (*role == Page::staticText && units.size() == 1) {
        const auto& line = units.front().text;
        if (!isTopLevelTranscriptTimestamp(line) && !isTopLevelStoppedStatus(line) &&
            !isTopLevelSentAsGoalStatus(line)) {
            entries.push_back(boundaryGap(Page::unrecognizedStaticText));
        }
        return true;
    }

    if (!supported) {
        entries.push_back(boundaryGap(Page::unrecognizedTextContainer));
        return true;
    }
    for (auto& unit : units) entries.push_back(std::move(unit));
    return true;
}

// MARK: - Markdown tables

template <class Element>
CodexTranscriptExtractor::MarkdownTableRecognition CodexTranscriptExtractor::markdownTable(
    const Element& group, const AXReading<Element>& reader, int64_t& visitedNodeCount) {
    using Kind = MarkdownTableRecognition::Kind;
    using ChildrenKind = typename BoundedChildrenRecognition<Element>::Kind;
    using RoleKind = SemanticStringRead::Kind;
    const MarkdownTableRecognition readFailed{.kind = Kind::readFailed};
    const MarkdownTableRecognition unreadable{.kind = Kind::unreadable};
    const MarkdownTableRecognition unproven{.kind = Kind::unproven};

    const auto groupChildren = boundedChildrenRecognition(group, reader);
    if (groupChildren.kind == ChildrenKind::unreadable) return readFailed;
    if (groupChildren.kind == ChildrenKind::tooManyChildren || groupChildren.children.empty()) return unproven;
    const auto& table = groupChildren.children.front();
    if (!visit(visitedNodeCount)) return readFailed;
    const auto tableRole = semanticRole(table, reader);
    if (tableRole.kind == RoleKind::failure) return readFailed;
    if (tableRole.kind == RoleKind::noValue) return unproven;
    if (tableRole.value != Page::table) return {.kind = Kind::notTable};

    const auto count = [&](std::string_view attribute) -> std::optional<std::optional<int64_t>> {
        const auto read = reader.intAttributeResult(attribute, table, readTimeout);
        if (read.template is<AXIntReadResult::Failure>()) return std::nullopt;
        const auto value = read.availableValue();
        if (!value || *value < 1) return std::optional<int64_t>();
        return value;
    };
    const auto rowCount = count(Page::rowCountAttribute);
    if (!rowCount) return readFailed;
    const auto columnCount = count(Page::columnCountAttribute);
    if (!columnCount) return readFailed;
    if (!*rowCount || !*columnCount) return unreadable;
    const int64_t rows = **rowCount;
    const int64_t columns = **columnCount;
    if (!tableSizeWithinLimits(rows, columns)) return unreadable;

    const auto tableChildren = boundedChildrenRecognition(table, reader);
    if (tableChildren.kind == ChildrenKind::unreadable) return readFailed;
    if (tableChildren.kind == ChildrenKind::tooManyChildren ||
        static_cast<int64_t>(tableChildren.children.size()) != rows + columns + 1) {
        return unreadable;
    }

    std::vector<Element> rowElements;
    std::vector<Element> columnElements;
    std::optional<Element> headerGroup;
    for (size_t index = 0; index < tableChildren.children.size(); ++index) {
        const auto& child = tableChildren.children[index];
        if (!visit(visitedNodeCount)) return readFailed;
        const auto role = semanticRole(child, reader);
        if (role.kind == RoleKind::failure) return readFailed;
        if (role.kind == RoleKind::noValue) return unreadable;
        const bool isLast = index + 1 == tableChildren.children.size();
        if (role.value == Page::row && columnElements.empty() && !headerGroup) {
            rowElements.push_back(child);
        } else if (role.value == Page::column && !rowElements.empty() && !headerGroup) {
            columnElements.push_back(child);
        } else if (role.value == Page::group && !rowElements.empty() && !columnElements.empty() && !headerGroup &&
                   isLast) {
            headerGroup = child;
        } else {
            return unreadable;
        }
    }
    if (!headerGroup || static_cast<int64_t>(rowElements.size()) != rows ||
        static_cast<int64_t>(columnElements.size()) != columns) {
        return unreadable;
    }

    std::vector<std::vector<Element>> rowCells;
    std::vector<std::string> lines;
    for (int64_t r = 1; r <= rows; ++r) {
        const auto cells = boundedChildrenRecognition(rowElements[static_cast<size_t>(r - 1)], reader);
        if (cells.kind == ChildrenKind::unreadable) return readFailed;
        if (cells.kind == ChildrenKind::tooManyChildren || static_cast<int64_t>(cells.children.size()) != columns) {
            return unreadable;
        }
        std::string line;
        for (int64_t c = 1; c <= columns; ++c) {
            const auto& cell = cells.children[static_cast<size_t>(c - 1)];
            if (!visit(visitedNodeCount)) return readFailed;
            const auto role = semanticRole(cell, reader);
            if (role.kind == RoleKind::failure) return readFailed;
            if (role.kind == RoleKind::noValue || role.value != Page::cell) return unreadable;
            for (const auto& [attribute, expected] :
                 {std::pair{Page::rowIndexAttribute, r}, std::pair{Page::columnIndexAttribute, c}}) {
                const auto index = reader.intAttributeResult(attribute, cell, readTimeout);
                if (index.template is<AXIntReadResult::Failure>()) return readFailed;
                if (index.availableValue() != std::optional<int64_t>(expected)) return unreadable;
            }
            const auto text = inlineText(cell, reader, 3, visitedNodeCount, std::string(Page::cell), true,
                                         std::vector<std::string>{});
            if (!text) return budgetSpentOrCancelled(visitedNodeCount) ? readFailed : unreadable;
            if (c > 1) line += " | ";
            line += text::trimmingWhiteSpaceAndNewlines(*text);
        }
        rowCells.push_back(cells.children);
        lines.push_back(std::move(line));
    }

    switch (tableReferenceMetadata(columnElements, *headerGroup, rowCells, reader, visitedNodeCount)) {
    case StructuralRecognition::proven: break;
    case StructuralRecognition::unproven: return unreadable;
    case StructuralRecognition::failed: return readFailed;
    }

    bool hasUnreadableSibling = false;
    int64_t siblingVisitCount = 0;
    for (size_t index = 1; index < groupChildren.children.size(); ++index) {
        if (cancelled()) return readFailed;
        switch (nonTextualTableChrome(groupChildren.children[index], reader, 0, siblingVisitCount)) {
        case StructuralRecognition::proven: break;
        case StructuralRecognition::unproven: hasUnreadableSibling = true; break;
        case StructuralRecognition::failed:
            if (cancelled()) return readFailed;
            hasUnreadableSibling = true;
            break;
        }
    }

    std::string joined;
    for (size_t index = 0; index < lines.size(); ++index) {
        if (index > 0) joined += '\n';
        joined += lines[index];
    }
    return {.kind = Kind::table, .text = std::move(joined), .hasUnreadableSibling = hasUnreadableSibling};
}

template <class Element>
CodexTranscriptExtractor::StructuralRecognition CodexTranscriptExtractor::tableReferenceMetadata(
    const std::vector<Element>& columns, const Element& headerReferenceGroup,
    const std::vector<std::vector<Element>>& rowCells, const AXReading<Element>& reader, int64_t& visitedNodeCount) {
    using ChildrenKind = typename BoundedChildrenRecognition<Element>::Kind;
    // Every reference must name the very cell: a column lists the cells of its column, row by
    // row, and the header group the cells of the first row.
    const auto references = [&](const Element& holder, const std::vector<const Element*>& expected) {
        const auto children = boundedChildrenRecognition(holder, reader);
        if (children.kind == ChildrenKind::unreadable) return StructuralRecognition::failed;
        if (children.kind == ChildrenKind::tooManyChildren || children.children.size() != expected.size()) {
            return StructuralRecognition::unproven;
        }
        for (size_t index = 0; index < expected.size(); ++index) {
            if (!visit(visitedNodeCount)) return StructuralRecognition::failed;
            if (!reader.elementsEqual(children.children[index], *expected[index])) {
                return StructuralRecognition::unproven;
            }
        }
        return StructuralRecognition::proven;
    };
    for (size_t column = 0; column < columns.size(); ++column) {
        std::vector<const Element*> cells;
        for (const auto& row : rowCells) cells.push_back(&row[column]);
        const auto recognition = references(columns[column], cells);
        if (recognition != StructuralRecognition::proven) return recognition;
    }
    std::vector<const Element*> headerCells;
    if (!rowCells.empty()) {
        for (const auto& cell : rowCells.front()) headerCells.push_back(&cell);
    }
    return references(headerReferenceGroup, headerCells);
}

template <class Element>
CodexTranscriptExtractor::StructuralRecognition CodexTranscriptExtractor::nonTextualTableChrome(
    const Element& element, const AXReading<Element>& reader, int depth, int64_t& siblingVisitCount) {
    using ChildrenKind = typename BoundedChildrenRecognition<Element>::Kind;
    if (depth > maxTableSiblingDepth) return StructuralRecognition::unproven;
    if (cancelled() || siblingVisitCount > tableSiblingVisitBudget - 1) return StructuralRecognition::failed;
    ++siblingVisitCount;
    const auto role = semanticRole(element, reader);
    if (role.kind == SemanticStringRead::Kind::failure) return StructuralRecognition::failed;
    if (role.kind == SemanticStringRead::Kind::noValue) return StructuralRecognition::unproven;
    if (role.value == Page::group) {
        const auto children = boundedChildrenRecognition(element, reader);
        if (children.kind == ChildrenKind::unreadable) return StructuralRecognition::failed;
        if (children.kind == ChildrenKind::tooManyChildren) return StructuralRecognition::unproven;
        for (const auto& child : children.children) {
            const auto recognition = nonTextualTableChrome(child, reader, depth + 1, siblingVisitCount);
            if (recognition != StructuralRecognition::proven) return recognition;
        }
        return StructuralRecognition::proven;
    }
    if (Page::isOneOf(role.value, Page::tableChromeRoles)) return StructuralRecognition::proven;
    return StructuralRecognition::unproven;
}

}  // namespace corvaline
