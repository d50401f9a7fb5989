#include "SurfaceAdapters/Codex/NativeMac/Extraction/CodexTranscriptExtractor.h"

#include "Platform/Core/Regex.h"
#include "SurfaceAdapters/Common/Candidates/DOMClassText.h"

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
    static constexpr std::array<std::string_view, 7> weekdays{"monday", "tuesday",  "wednesday", "thursday",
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

}  // namespace corvaline
