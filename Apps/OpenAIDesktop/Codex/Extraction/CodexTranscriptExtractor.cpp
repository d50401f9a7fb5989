#include "Apps/OpenAIDesktop/Codex/Extraction/CodexTranscriptExtractor.h"

#include "Apps/OpenAIDesktop/Codex/Extraction/CodexTranscriptTableReading.h"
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

// MARK: - Walking the tree

template <class Element>
class CodexTranscriptExtractor::Reading final : public TableReading<Element> {
    using Base = TableReading<Element>;

public:
    using Base::controlEntry;
    using Base::domClasses;
    using Base::firstNonEmptyAttribute;
    using Base::isProvenInlineCodeCommentSummary;
    using Base::markdownTable;
    using Base::renderedUserMessage;
    using Base::requiredRole;
    using Base::responseAnnotationAttachment;
    using Base::semanticTextBlocks;
    using Base::transcriptWindow;
    using typename Base::Reader;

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
