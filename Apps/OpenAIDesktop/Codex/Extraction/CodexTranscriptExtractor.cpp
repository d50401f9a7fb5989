#include "Apps/OpenAIDesktop/Codex/Extraction/CodexTranscriptExtractor.h"

#include "Apps/OpenAIDesktop/Codex/Extraction/ProjectedCodexTranscriptReader.h"
#include "Platform/Core/Regex.h"
#include "Platform/Core/UnicodeText.h"
#include "SurfaceAdapters/Candidates/DOMClassText.h"

#include <algorithm>
#include <set>

namespace corvaline {

namespace {

using Page = CodexTranscriptPageIdentifiers;

std::vector<std::string> lowercasedClasses(const std::vector<std::string>& classes) {
    std::vector<std::string> lowered;
    lowered.reserve(classes.size());
    for (const auto& name : classes) lowered.push_back(text::lowercased(name));
    return lowered;
}

std::set<std::string, std::less<>> setOf(std::span<const std::string_view> names) {
    std::set<std::string, std::less<>> set;
    for (const auto name : names) set.emplace(name);
    return set;
}

bool containsAll(const std::vector<std::string>& classes, std::span<const std::string_view> wanted) {
    const auto lowered = lowercasedClasses(classes);
    return std::all_of(wanted.begin(), wanted.end(), [&](std::string_view name) {
        return std::find(lowered.begin(), lowered.end(), name) != lowered.end();
    });
}

bool someClassContains(const std::vector<std::string>& classes, std::string_view needle) {
    return std::any_of(classes.begin(), classes.end(), [&](const std::string& name) {
        return text::lowercased(name).find(needle) != std::string::npos;
    });
}

// Trimmed, lower-cased and split at white space, empty pieces dropped.
std::vector<std::string> tokens(std::string_view text) {
    return DOMClassText::splitAtWhiteSpace(text::lowercased(text::trimmingWhiteSpaceAndNewlines(text)));
}

std::optional<int64_t> positiveCount(std::string_view token) {
    const auto value = CodexTranscriptExtractor::decimalInteger(token);
    if (!value || *value <= 0) return std::nullopt;
    return value;
}

// "n noun" with the singular for 1 and the plural otherwise.
bool isCountedNoun(int64_t count, std::string_view word, std::string_view singular, std::string_view plural) {
    return word == (count == 1 ? singular : plural);
}

}  // namespace

// MARK: - Rules

std::string CodexTranscriptExtractor::normalizedText(std::string_view text) {
    std::string joined;
    for (const auto& token : tokens(text)) {
        if (!joined.empty()) joined += ' ';
        joined += token;
    }
    return joined;
}

std::optional<int64_t> CodexTranscriptExtractor::decimalInteger(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    int64_t value = 0;
    for (const char digit : text) {
        if (digit < '0' || digit > '9') return std::nullopt;
        const int64_t next = digit - '0';
        if (__builtin_mul_overflow(value, int64_t{10}, &value)) return std::nullopt;
        if (__builtin_add_overflow(value, next, &value)) return std::nullopt;
    }
    return negative ? -value : value;
}

bool CodexTranscriptExtractor::hasExactClassSet(const std::vector<std::string>& classes,
                                                std::span<const std::string_view> expected) {
    const auto wanted = setOf(expected);
    if (classes.size() != wanted.size()) return false;
    const auto lowered = lowercasedClasses(classes);
    return std::set<std::string, std::less<>>(lowered.begin(), lowered.end()) == wanted;
}

bool CodexTranscriptExtractor::hasExactGeneratedClassShape(const std::vector<std::string>& classes,
                                                           std::span<const std::string_view> fixed,
                                                           std::span<const std::string_view> generatedPrefixes) {
    if (classes.empty()) return false;
    auto remaining = lowercasedClasses(classes);
    for (const auto prefix : generatedPrefixes) {
        const auto generated = std::find_if(remaining.begin(), remaining.end(),
                                            [&](const std::string& name) { return name.starts_with(prefix); });
        if (generated == remaining.end()) return false;
        remaining.erase(generated);
    }
    const auto wanted = setOf(fixed);
    return remaining.size() == wanted.size() &&
           std::set<std::string, std::less<>>(remaining.begin(), remaining.end()) == wanted;
}

bool CodexTranscriptExtractor::isUserMessageContainer(const std::vector<std::string>& classes) {
    return containsAll(classes, Page::userMessageClasses);
}

bool CodexTranscriptExtractor::isUserMessageCandidateContainer(const std::vector<std::string>& classes) {
    return containsAll(classes, Page::userMessageCandidateClasses);
}

bool CodexTranscriptExtractor::containsNonTranscriptChromeClass(const std::vector<std::string>& classes) {
    return std::any_of(classes.begin(), classes.end(), [](const std::string& name) {
        const auto lowered = text::lowercased(name);
        if (Page::isOneOf(lowered, Page::nonTranscriptChromeClasses)) return true;
        return std::any_of(Page::nonTranscriptChromeClassParts.begin(), Page::nonTranscriptChromeClassParts.end(),
                           [&](std::string_view part) { return lowered.find(part) != std::string::npos; });
    });
}

bool CodexTranscriptExtractor::isTopLevelTranscriptChromeContainer(const std::vector<std::string>& classes) {
    static constexpr std::array<std::string_view, 1> outline{"outline-none"};
    static constexpr std::array<std::string_view, 3> chatText{"min-w-0", "text-size-chat", "py-0"};
    static constexpr std::array<std::string_view, 5> chatTextOverflow{"min-w-0", "text-size-chat", "relative",
                                                                      "overflow-visible", "py-0"};
    static constexpr std::array<std::string_view, 2> secondaryText{"text-size-chat", "text-token-text-secondary"};
    return hasExactClassSet(classes, outline) || hasExactClassSet(classes, chatText) ||
           hasExactClassSet(classes, chatTextOverflow) || hasExactClassSet(classes, secondaryText);
}

bool CodexTranscriptExtractor::containsPreformattedCodeContainerClass(const std::vector<std::string>& classes) {
    return someClassContains(classes, Page::codeBlockClassPart);
}

bool CodexTranscriptExtractor::containsPreformattedTextClass(const std::vector<std::string>& classes) {
    return someClassContains(classes, Page::preformattedTextClassPart);
}

bool CodexTranscriptExtractor::isSupportedAgentTextContainer(std::string_view role,
                                                             const std::vector<std::string>& classes) {
    if (role == Page::list || role == Page::heading) return true;
    if (role != Page::group) return false;
    if (containsPreformattedCodeContainerClass(classes)) return true;
    const bool markdownText = std::any_of(classes.begin(), classes.end(), [](const std::string& name) {
        return text::lowercased(name).starts_with(Page::markdownTextClassPrefix);
    });
    static constexpr std::array<std::string_view, 1> paragraph{Page::paragraphClassPrefix};
    return markdownText || hasExactGeneratedClassShape(classes, {}, paragraph);
}

bool CodexTranscriptExtractor::isKnownTranscriptLeafRole(std::string_view role) {
    return Page::isOneOf(role, Page::knownTranscriptLeafRoles);
}

std::optional<int64_t> CodexTranscriptExtractor::inlineCodeCommentCountInSummary(std::string_view text) {
    const auto words = tokens(text);
    if (words.size() != 2) return std::nullopt;
    const auto count = positiveCount(words[0]);
    if (!count || !isCountedNoun(*count, words[1], "comment", "comments")) return std::nullopt;
    return count;
}

std::optional<int64_t> CodexTranscriptExtractor::inlineCodeCommentCountInMoreButtonTitle(std::string_view text) {
    const auto words = tokens(text);
    if (words.size() != 4 || words[0] != "show" || words[2] != "more") return std::nullopt;
    const auto count = positiveCount(words[1]);
    if (!count || !isCountedNoun(*count, words[3], "comment", "comments")) return std::nullopt;
    return count;
}

std::optional<int64_t> CodexTranscriptExtractor::responseAnnotationCount(std::string_view text) {
    const auto words = tokens(text);
    if (words.size() != 2) return std::nullopt;
    const auto count = positiveCount(words[0]);
    if (!count || !isCountedNoun(*count, words[1], "annotation", "annotations")) return std::nullopt;
    return count;
}

bool CodexTranscriptExtractor::isTopLevelTranscriptTimestamp(std::string_view text) {
    static constexpr std::array<std::string_view, 7> weekdays{"monday", "tuesday", "wednesday", "thursday",
                                                              "friday", "saturday", "sunday"};
    const auto words = DOMClassText::splitAtWhiteSpace(text);
    std::string_view time;
    if (words.size() == 1) {
        time = words[0];
    } else if (words.size() == 2 && Page::isOneOf(text::lowercased(words[0]), weekdays)) {
        time = words[1];
    } else {
        return false;
    }
    const auto colon = time.find(':');
    if (colon == std::string_view::npos || time.find(':', colon + 1) != std::string_view::npos) return false;
    const auto hoursText = time.substr(0, colon);
    const auto minutesText = time.substr(colon + 1);
    const auto hourLength = text::graphemeCount(hoursText);
    if (hourLength < 1 || hourLength > 2 || text::graphemeCount(minutesText) != 2) return false;
    const auto hours = decimalInteger(hoursText);
    const auto minutes = decimalInteger(minutesText);
    return hours && minutes && *hours >= 0 && *hours < 24 && *minutes >= 0 && *minutes < 60;
}

bool CodexTranscriptExtractor::isTopLevelStoppedStatus(std::string_view text) {
    static const auto pattern = text::Regex::make(R"(^you stopped after \d+(?:h|m|s)(?:\s+\d+(?:h|m|s))*$)");
    return pattern && pattern->fullMatch(normalizedText(text)).has_value();
}

bool CodexTranscriptExtractor::isTopLevelSentAsGoalStatus(std::string_view text) {
    return normalizedText(text) == "sent as goal";
}

// MARK: - Reading helpers

std::vector<std::string> CodexTranscriptExtractor::splitClassText(std::string_view text) {
    const auto isTrimmed = [](char character) { return character == ' ' || character == '\n' || character == '\t'; };
    const auto trim = [&](std::string_view piece) {
        while (!piece.empty() && isTrimmed(piece.front())) piece.remove_prefix(1);
        while (!piece.empty() && isTrimmed(piece.back())) piece.remove_suffix(1);
        return piece;
    };
    // The brackets are those of a printed list around the whole text: a class such as
    // "max-w-[77%]" keeps its own.
    text = trim(text);
    if (text.starts_with('[') && text.ends_with(']') && text.size() >= 2) text = text.substr(1, text.size() - 2);
    std::vector<std::string> classes;
    size_t start = 0;
    while (start <= text.size()) {
        const auto comma = text.find(',', start);
        const auto piece =
            trim(text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (!piece.empty()) classes.emplace_back(piece);
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return classes;
}

std::optional<std::string> CodexTranscriptExtractor::unitText(const SemanticTextBlock& block) {
    const auto trimmed = text::trimmingWhiteSpaceAndNewlines(block.text);
    if (trimmed.empty()) return std::nullopt;
    if (!block.isPreformatted) return std::string(trimmed);
    return "```\n" + std::string(trimmed) + "\n```";
}

std::optional<std::string> CodexTranscriptExtractor::joinedUserMessage(const std::vector<SemanticTextBlock>& blocks) {
    std::string joined;
    for (const auto& block : blocks) {
        const auto unit = unitText(block);
        if (!unit) continue;
        if (!joined.empty()) joined += '\n';
        joined += *unit;
    }
    const auto trimmed = text::trimmingWhiteSpaceAndNewlines(joined);
    if (trimmed.empty()) return std::nullopt;
    return std::string(trimmed);
}

bool CodexTranscriptExtractor::tableSizeWithinLimits(int64_t rows, int64_t columns) {
    if (rows < 0 || columns < 0) return false;
    int64_t elements = 0;
    int64_t cells = 0;
    if (__builtin_add_overflow(rows, columns, &elements) || __builtin_add_overflow(elements, int64_t{1}, &elements)) {
        return false;
    }
    if (__builtin_mul_overflow(rows, columns, &cells)) return false;
    return elements <= maxTableElements && cells <= maxTableElements;
}

// MARK: - Reading the tree

template <class Element>
class CodexTranscriptExtractor::Reading final {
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
    static CodexTranscriptRead read(const std::optional<Element>& root, const Reader& reader,
                                    int64_t& visitedNodeCount) {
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
            if (!collectEntries(child.element, std::optional<std::string>(child.role), true, reader, 0,
                                visitedNodeCount, entries)) {
                return CodexTranscriptRead::unavailable(Reason::readFailed);
            }
        }
        return transcriptRead(std::move(entries), window->startsAfterFirstChild);
    }

    // What one step of the walk made of an element: its entries are collected (or it is chrome
    // with none), the read failed, or the element is not this step's and the walk goes on.
    enum class Collected { entries,
                           failed,
                           notThisStep };

    static bool collected(Collected step) { return step == Collected::entries; }

    // An element's entries: a control, a group the page marks (a user message, an attachment of
    // response annotations, chrome), a markdown table, a speaker heading, or the text units of an
    // agent's reply, tried in that order.
    static bool collectEntries(const Element& element, const std::optional<std::string>& knownRole,
                               bool nodeAlreadyVisited, const Reader& reader, int depth, int64_t& visitedNodeCount,
                               std::vector<Entry>& entries) {
        if (cancelled()) return false;
        const auto role = knownRole ? knownRole : requiredRole(element, reader);
        if (!role) return false;
        if (isControlRole(*role)) {
            return collectControlEntry(element, *role, nodeAlreadyVisited, reader, depth, visitedNodeCount, entries);
        }

        std::optional<std::vector<std::string>> groupClasses;
        if (*role == Page::group) {
            groupClasses = domClasses(element, reader);
            if (!groupClasses) return false;
            const auto step = collectMarkedGroup(element, *role, groupClasses, nodeAlreadyVisited, reader, depth,
                                                 visitedNodeCount, entries);
            if (step != Collected::notThisStep) return collected(step);
        }

        const std::vector<std::string> noClasses;
        const auto& classes = groupClasses ? *groupClasses : noClasses;
        const bool supported = isSupportedAgentTextContainer(*role, classes);

        if (*role == Page::group) {
            const auto step = collectMarkdownTable(element, classes, supported, reader, visitedNodeCount, entries);
            if (step != Collected::notThisStep) return collected(step);
        }
        if (*role == Page::heading && collectTitledSpeakerHeading(element, reader, entries)) return true;
        if (*role == Page::group && !supported) {
            entries.push_back(boundaryGap(Page::unrecognizedTextContainer));
            return true;
        }
        return collectTextUnits(element, *role, supported, groupClasses, nodeAlreadyVisited, reader, depth,
                                visitedNodeCount, entries);
    }

    static bool collectControlEntry(const Element& element, const std::string& role, bool nodeAlreadyVisited,
                                    const Reader& reader, int depth, int64_t& visitedNodeCount,
                                    std::vector<Entry>& entries) {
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
            auto message = renderedUserMessage(element, role, reader, depth, true, classes, visitedNodeCount);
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

    // A group its classes mark: a user message, a container that may hold one, an attachment of
    // response annotations, or the transcript's chrome.
    static Collected collectMarkedGroup(const Element& element, const std::string& role,
                                        const std::optional<std::vector<std::string>>& groupClasses,
                                        bool nodeAlreadyVisited, const Reader& reader, int depth,
                                        int64_t& visitedNodeCount, std::vector<Entry>& entries) {
        const auto& classes = *groupClasses;
        if (isUserMessageContainer(classes)) {
            auto message = renderedUserMessage(element, role, reader, depth, nodeAlreadyVisited, groupClasses,
                                               visitedNodeCount);
            if (!message) return Collected::failed;
            entries.push_back({.kind = EntryKind::userMessage(), .text = std::move(*message)});
            return Collected::entries;
        }
        if (isUserMessageCandidateContainer(classes)) {
            entries.push_back(boundaryGap(Page::unrecognizedUserContainer));
            return Collected::entries;
        }
        using AttachmentKind = ResponseAnnotationAttachmentRecognition::Kind;
        const auto attachment = responseAnnotationAttachment(element, classes, reader, visitedNodeCount);
        switch (attachment.kind) {
            case AttachmentKind::recognized:
                entries.push_back({.kind = EntryKind::responseAnnotations(attachment.count),
                                   .text = std::to_string(attachment.count) +
                                           (attachment.count == 1 ? " annotation" : " annotations")});
                return Collected::entries;
            case AttachmentKind::malformed:
                entries.push_back(boundaryGap(Page::malformedResponseAnnotations));
                return Collected::entries;
            case AttachmentKind::readFailed: return Collected::failed;
            case AttachmentKind::notAttachment: break;
        }
        if (isTopLevelTranscriptChromeContainer(classes) || containsNonTranscriptChromeClass(classes)) {
            return Collected::entries;
        }
        return Collected::notThisStep;
    }

    // A group that names a table in its classes, or one that is no supported text container, read
    // as a markdown table when it proves to be one.
    static Collected collectMarkdownTable(const Element& element, const std::vector<std::string>& classes,
                                          bool supported, const Reader& reader, int64_t& visitedNodeCount,
                                          std::vector<Entry>& entries) {
        bool mentionsTable = false;
        for (const auto& name : classes) {
            if (text::lowercased(name).find(Page::tableClassPart) != std::string::npos) mentionsTable = true;
        }
        if (!mentionsTable && supported) return Collected::notThisStep;
        using TableKind = MarkdownTableRecognition::Kind;
        auto table = markdownTable(element, reader, visitedNodeCount);
        switch (table.kind) {
            case TableKind::table:
                entries.push_back({.kind = EntryKind::text(), .text = std::move(table.text)});
                if (table.hasUnreadableSibling) entries.push_back(fragmentGap(Page::unreadableMarkdownTableSibling));
                return Collected::entries;
            case TableKind::unreadable: entries.push_back(fragmentGap(Page::unreadableMarkdownTable)); return Collected::entries;
            case TableKind::unproven:
                entries.push_back(boundaryGap(Page::unprovenMarkdownTableStructure));
                return Collected::entries;
            case TableKind::readFailed: return Collected::failed;
            case TableKind::notTable: break;
        }
        return Collected::notThisStep;
    }

    static std::optional<EntryKind> speakerEntryKind(std::string_view text) {
        const auto normalized = normalizedText(text);
        if (normalized == Page::userSpeakerText) return EntryKind::userHeading();
        if (normalized == Page::agentSpeakerText) return EntryKind::agentHeading();
        return std::nullopt;
    }

    // A heading whose title names a speaker, proven by the page's exact classes for one.
    static bool collectTitledSpeakerHeading(const Element& element, const Reader& reader, std::vector<Entry>& entries) {
        auto title = firstNonEmptyAttribute({Page::titleAttribute, Page::valueAttribute, Page::descriptionAttribute},
                                            element, reader);
        if (!title) return false;
        auto kind = speakerEntryKind(*title);
        if (!kind) return false;
        const auto headingClasses = domClasses(element, reader);
        if (!headingClasses || !hasExactClassSet(*headingClasses, Page::speakerHeadingClasses)) return false;
        entries.push_back({.kind = std::move(*kind), .text = std::move(*title), .isHeading = true});
        return true;
    }

    // The element's semantic text blocks as units of text: a speaker heading drawn as text, a
    // static line of the transcript's own, or the text of an agent's reply.
    static bool collectTextUnits(const Element& element, const std::string& role, bool supported,
                                 const std::optional<std::vector<std::string>>& groupClasses, bool nodeAlreadyVisited,
                                 const Reader& reader, int depth, int64_t& visitedNodeCount,
                                 std::vector<Entry>& entries) {
        const auto blocks =
            semanticTextBlocks(element, role, reader, depth, nodeAlreadyVisited, groupClasses, visitedNodeCount);
        if (!blocks) return false;
        std::vector<Entry> units;
        for (const auto& block : *blocks) {
            if (auto text = unitText(block)) {
                units.push_back({.kind = EntryKind::text(), .text = std::move(*text), .isHeading = block.isHeading});
            }
        }
        if (units.empty()) return true;

        if (role == Page::heading && units.size() == 1) {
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

        if (role == Page::staticText && units.size() == 1) {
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

    static MarkdownTableRecognition markdownTable(const Element& group, const Reader& reader,
                                                  int64_t& visitedNodeCount) {
        using Kind = MarkdownTableRecognition::Kind;
        using ChildrenKind = typename BoundedChildrenRecognition::Kind;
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

    static StructuralRecognition tableReferenceMetadata(const std::vector<Element>& columns,
                                                        const Element& headerReferenceGroup,
                                                        const std::vector<std::vector<Element>>& rowCells,
                                                        const Reader& reader, int64_t& visitedNodeCount) {
        using ChildrenKind = typename BoundedChildrenRecognition::Kind;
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

    static StructuralRecognition nonTextualTableChrome(const Element& element, const Reader& reader, int depth,
                                                       int64_t& siblingVisitCount) {
        using ChildrenKind = typename BoundedChildrenRecognition::Kind;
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
};

CodexTranscriptRead CodexTranscriptExtractor::read(const std::optional<AXUIElement>& root,
                                                   const AXReading<AXUIElement>& reader) {
    int64_t visitedNodeCount = 0;
    return read(root, reader, visitedNodeCount);
}

CodexTranscriptRead CodexTranscriptExtractor::read(const std::optional<AXUIElement>& root,
                                                   const AXReading<AXUIElement>& reader, int64_t& visitedNodeCount) {
    return Reading<AXUIElement>::read(root, reader, visitedNodeCount);
}

CodexTranscriptRead CodexTranscriptExtractor::read(const ProjectedCodexTranscriptReader& projected) {
    int64_t visitedNodeCount = 0;
    return Reading<ProjectedCodexTranscriptElement>::read(ProjectedCodexTranscriptElement::root(), projected,
                                                          visitedNodeCount);
}

// MARK: - Assembly

namespace {

using Extractor = CodexTranscriptExtractor;
using Entry = Extractor::Entry;
using EntryKind = Extractor::EntryKind;

// Pairs each user turn with the reply that follows it, restarting on anything that cannot be
// placed; only exchanges after the last restart survive.
class ExchangeAssembly {
public:
    void consume(const Entry& entry) {
        const auto& kind = entry.kind;
        const auto* gap = kind.as<EntryKind::SemanticGap>();
        const bool fragmentGap = gap && gap->kind == Extractor::SemanticGapKind::assistantContentFragment;
        const bool boundaryGap = gap && !fragmentGap;
        const bool annotations = kind.is<EntryKind::ResponseAnnotations>();
        const bool isText = kind.is<EntryKind::Text>();
        const bool userMessage = kind.is<EntryKind::UserMessage>();
        const bool userHeading = kind.is<EntryKind::UserHeading>();
        const bool agentHeading = kind.is<EntryKind::AgentHeading>();
        const bool endControl = kind.is<EntryKind::AgentEndControl>();

        if (!pending_) {
            if (headingSeen_) {
                if (annotations) {
                    pendAnnotations(entry);
                    headingSeen_ = false;
                    discarding_ = false;
                } else if (userMessage) {
                    pendText(entry);
                    headingSeen_ = false;
                    discarding_ = false;
                } else {
                    restart();
                    if (userHeading) headingSeen_ = true;
                }
            } else if (discarding_) {
                if (userMessage) {
                    pendText(entry);
                    discarding_ = false;
                } else if (userHeading) {
                    headingSeen_ = true;
                } else if (annotations || gap) {
                    restart();
                }
            } else if (ended_) {
                if (userMessage) {
                    pendText(entry);
                    ended_ = false;
                } else if (userHeading) {
                    headingSeen_ = true;
                    ended_ = false;
                } else if (annotations || gap || agentHeading) {
                    restart();
                }
            } else {
                if (userMessage) {
                    pendText(entry);
                } else if (userHeading) {
                    headingSeen_ = true;
                } else if (annotations || gap || isText || agentHeading) {
                    restart();
                }
            }
            return;
        }

        if (pending_->is<CodexUserTurn::Text>()) {
            if (headingSeen_) {
                if (annotations) {
                    close();
                    pendAnnotations(entry);
                    headingSeen_ = false;
                } else if (userMessage) {
                    close();
                    pendText(entry);
                    headingSeen_ = false;
                } else {
                    restart();
                    if (userHeading) headingSeen_ = true;
                }
                return;
            }
            if (isText) {
                appendUnit(entry);
            } else if (agentHeading) {
                agentHeadingSeen_ = true;
            } else if (userHeading) {
                headingSeen_ = true;
            } else if (userMessage) {
                close();
                pendText(entry);
            } else if (endControl) {
                close();
                ended_ = true;
            } else if (fragmentGap) {
                ++fragmentGaps_;
            } else if (boundaryGap || annotations) {
                restart();
            }
            return;
        }

        // A pending turn of response annotations: its reply must be headed and closed.
        if (agentHeading) {
            agentHeadingSeen_ = true;
        } else if (isText) {
            if (agentHeadingSeen_) {
                appendUnit(entry);
            } else {
                restart();
            }
        } else if (endControl) {
            if (agentHeadingSeen_ && !units_.empty()) {
                close();
                ended_ = true;
            } else {
                restart();
            }
        } else if (userMessage) {
            restart();
            pendText(entry);
            discarding_ = false;
        } else if (userHeading) {
            restart();
            headingSeen_ = true;
        } else if (fragmentGap) {
            ++fragmentGaps_;
        } else if (boundaryGap || annotations) {
            restart();
        }
    }

    CodexTranscriptRead finish(bool startsAfterFirstChild) {
        using Reason = SurfaceContextUnavailableReason;
        if (headingSeen_ || (pending_ && pending_->is<CodexUserTurn::ResponseAnnotations>())) {
            return CodexTranscriptRead::unavailable(Reason::unsupportedStructure);
        }
        // A text turn still open at the end has a reply being written, or none closed yet.
        const bool droppedPendingTurn = pending_.has_value();
        const bool anyReply = std::any_of(exchanges_.begin(), exchanges_.end(),
                                          [](const CodexTranscriptExchange& exchange) {
                                              return exchange.agentMessage.has_value();
                                          });
        if (!anyReply) return CodexTranscriptRead::unavailable(Reason::unsupportedStructure);
        if (restarts_ > 0 || fragmentGaps_ > 0 || droppedPendingTurn) {
            return CodexTranscriptRead::partial(std::move(exchanges_),
                                                SurfaceContextOmission::factsOmittedFromOtherwiseProvenContext);
        }
        if (startsAfterFirstChild) {
            return CodexTranscriptRead::partial(std::move(exchanges_),
                                                SurfaceContextOmission::leadingFactsOutsideReadCapacity);
        }
        return CodexTranscriptRead::proven(std::move(exchanges_));
    }

private:
    void pendText(const Entry& entry) { pending_ = CodexUserTurn::text(entry.text); }
    void pendAnnotations(const Entry& entry) {
        pending_ = CodexUserTurn::responseAnnotations(
            CodexResponseAnnotations{.count = entry.kind.as<EntryKind::ResponseAnnotations>()->count});
    }
    void appendUnit(const Entry& entry) {
        units_.push_back(CodexAgentMessageUnit{
            .text = entry.text,
            .kind = entry.isHeading ? CodexAgentMessageUnit::Kind::heading : CodexAgentMessageUnit::Kind::content});
    }

    void restart() {
        exchanges_.clear();
        pending_.reset();
        units_.clear();
        headingSeen_ = false;
        agentHeadingSeen_ = false;
        ended_ = false;
        discarding_ = true;
        ++restarts_;
    }

    void close() {
        exchanges_.push_back(CodexTranscriptExchange{
            .userTurn = std::move(*pending_), .agentMessage = joinedSegment(units_), .agentMessageUnits = units_});
        pending_.reset();
        units_.clear();
        agentHeadingSeen_ = false;
    }

    static std::optional<std::string> joinedSegment(const std::vector<CodexAgentMessageUnit>& units) {
        std::string joined;
        for (size_t index = 0; index < units.size(); ++index) {
            if (index > 0) joined += '\n';
            joined += units[index].text;
        }
        const auto trimmed = text::trimmingWhiteSpaceAndNewlines(joined);
        if (trimmed.empty()) return std::nullopt;
        return std::string(trimmed);
    }

    std::vector<CodexTranscriptExchange> exchanges_{};
    std::optional<CodexUserTurn> pending_{};
    std::vector<CodexAgentMessageUnit> units_{};
    bool headingSeen_ = false;
    bool agentHeadingSeen_ = false;
    bool ended_ = false;
    bool discarding_ = false;
    int64_t restarts_ = 0;
    int64_t fragmentGaps_ = 0;
};

bool isUserTurnStart(const Entry& entry) {
    return entry.kind.is<EntryKind::UserHeading>() || entry.kind.is<EntryKind::UserMessage>();
}

}  // namespace

CodexTranscriptRead CodexTranscriptExtractor::transcriptRead(std::vector<Entry> entries, bool startsAfterFirstChild) {
    using Reason = SurfaceContextUnavailableReason;
    if (startsAfterFirstChild) {
        // A window that starts in the middle of the thread must start on a user turn.
        const auto first = std::find_if(entries.begin(), entries.end(), isUserTurnStart);
        if (first == entries.end()) return CodexTranscriptRead::unavailable(Reason::unsupportedStructure);
        entries.erase(entries.begin(), first);
    }
    const bool hasUserTurn = std::any_of(entries.begin(), entries.end(), [](const Entry& entry) {
        return entry.kind.is<EntryKind::UserMessage>() || entry.kind.is<EntryKind::ResponseAnnotations>();
    });
    if (!hasUserTurn) {
        if (entries.empty()) return CodexTranscriptRead::provenEmpty();
        return CodexTranscriptRead::unavailable(Reason::unsupportedStructure);
    }
    ExchangeAssembly assembly;
    for (const auto& entry : entries) assembly.consume(entry);
    return assembly.finish(startsAfterFirstChild);
}

CodexTranscriptExtractor::EntryKind CodexTranscriptExtractor::EntryKind::responseAnnotations(int64_t count) {
    return {ResponseAnnotations{count}};
}

CodexTranscriptExtractor::EntryKind CodexTranscriptExtractor::EntryKind::semanticGap(SemanticGapKind kind) {
    return {SemanticGap{kind}};
}

CodexTranscriptExtractor::EntryKind CodexTranscriptExtractor::EntryKind::text() { return {Text{}}; }

CodexTranscriptExtractor::EntryKind CodexTranscriptExtractor::EntryKind::userHeading() { return {UserHeading{}}; }

CodexTranscriptExtractor::EntryKind CodexTranscriptExtractor::EntryKind::agentHeading() { return {AgentHeading{}}; }

CodexTranscriptExtractor::EntryKind CodexTranscriptExtractor::EntryKind::userMessage() { return {UserMessage{}}; }

CodexTranscriptExtractor::EntryKind CodexTranscriptExtractor::EntryKind::copyControl() { return {CopyControl{}}; }

CodexTranscriptExtractor::EntryKind CodexTranscriptExtractor::EntryKind::agentEndControl() {
    return {AgentEndControl{}};
}

CodexTranscriptExtractor::EntryKind CodexTranscriptExtractor::EntryKind::other() { return {Other{}}; }

template class CaseVariant<
    CodexTranscriptExtractor::EntryKind::ResponseAnnotations,
    CodexTranscriptExtractor::EntryKind::SemanticGap, CodexTranscriptExtractor::EntryKind::Text,
    CodexTranscriptExtractor::EntryKind::UserHeading, CodexTranscriptExtractor::EntryKind::AgentHeading,
    CodexTranscriptExtractor::EntryKind::UserMessage, CodexTranscriptExtractor::EntryKind::CopyControl,
    CodexTranscriptExtractor::EntryKind::AgentEndControl, CodexTranscriptExtractor::EntryKind::Other>;

}  // namespace corvaline
