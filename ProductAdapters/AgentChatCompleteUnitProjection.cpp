// The complete-unit strategy of AgentChatContextPolicy: a message is split into sentences,
// lines and headings, shorter variants are made of whole units in a fixed order of
// preference, and the first combination that fits is kept.

#include <algorithm>
#include <set>
#include <utility>

#include "Platform/Core/UnicodeText.h"
#include "ProductAdapters/AgentChatContextPolicy.h"
#include "ProductAdapters/ChatTextCleanup.h"

namespace corvaline {

namespace ut = corvaline::text;

namespace {

bool endsSentence(std::string_view character) { return character == "." || character == "!" || character == "?"; }

// What follows the last line feed of a separator; empty when it has none.
std::string_view afterLastLineFeed(std::string_view separator) {
    const std::size_t lineFeed = separator.rfind('\n');
    return lineFeed == std::string_view::npos ? std::string_view{} : separator.substr(lineFeed + 1);
}

}  // namespace

std::vector<AgentChatCompleteSourceUnit> AgentChatContextPolicy::completeSentenceUnits(std::string_view text,
                                                                                       bool isHeading) {
    const std::string normalizedText = AgentChatMechanicalText::normalized(text);
    const auto characters = ut::graphemes(normalizedText);
    std::vector<AgentChatCompleteSourceUnit> units;
    std::string pendingSeparator;
    const auto join = [&](std::size_t from, std::size_t to) {
        std::string joined;
        for (std::size_t index = from; index < to; ++index) joined.append(characters[index]);
        return joined;
    };

    std::size_t position = 0;
    while (position < characters.size()) {
        const std::size_t start = position;
        std::size_t end = characters.size();
        for (std::size_t index = start; index < characters.size(); ++index) {
            if (characters[index] == "\n") {
                end = index;
                break;
            }
            if (endsSentence(characters[index]) &&
                (index + 1 == characters.size() || ut::isWhiteSpaceCharacter(characters[index + 1]))) {
                end = index + 1;
                break;
            }
        }
        const bool hasContent = std::any_of(characters.begin() + static_cast<std::ptrdiff_t>(start),
                                            characters.begin() + static_cast<std::ptrdiff_t>(end),
                                            [](std::string_view character) { return !ut::isWhiteSpaceCharacter(character); });
        if (hasContent) {
            units.push_back({.text = join(start, end), .isHeading = isHeading, .separatorBefore = std::move(pendingSeparator)});
            pendingSeparator.clear();
        }
        // consumeSeparator: the whitespace after the unit, line feeds included.
        position = end;
        while (position < characters.size() && ut::isWhiteSpaceCharacter(characters[position])) {
            pendingSeparator.append(characters[position]);
            ++position;
        }
    }
    return units;
}

std::vector<AgentChatCompleteSourceUnit> AgentChatContextPolicy::completeSourceUnits(const AgentChatWholeTurn& turn) {
    if (turn.surfaceUnits.empty()) return completeSentenceUnits(turn.text, false);
    std::vector<AgentChatCompleteSourceUnit> units;
    for (const auto& surfaceUnit : turn.surfaceUnits) {
        auto sentences = completeSentenceUnits(surfaceUnit.text, surfaceUnit.kind == AgentChatSurfaceMessageUnit::Kind::heading);
        if (sentences.empty()) continue;
        if (!units.empty()) {
            auto& separator = sentences.front().separatorBefore;
            separator.insert(separator.begin(), '\n');
        }
        units.insert(units.end(), std::make_move_iterator(sentences.begin()), std::make_move_iterator(sentences.end()));
    }
    return units;
}

std::string AgentChatContextPolicy::completeUnitText(const std::vector<AgentChatCompleteSourceUnit>& sourceUnits,
                                                     const std::vector<std::size_t>& selectedIndices) {
    std::string result;
    std::optional<std::size_t> previous;
    for (const std::size_t index : selectedIndices) {
        const auto& unit = sourceUnits[index];
        if (!previous) {
            result.append(afterLastLineFeed(unit.separatorBefore));
        } else if (index == *previous + 1) {
            result += unit.separatorBefore;
        } else {
            // Skipped units leave a line break, never a run of spaces.
            result += '\n';
            result.append(afterLastLineFeed(unit.separatorBefore));
        }
        result += unit.text;
        previous = index;
    }
    return result;
}

std::vector<AgentChatWholeTurn> AgentChatContextPolicy::completeUnitVariants(const AgentChatWholeTurn& turn,
                                                                             bool preservesBothEdges) {
    auto units = completeSourceUnits(turn);
    if (!preservesBothEdges) {
        std::erase_if(units, [](const AgentChatCompleteSourceUnit& unit) { return unit.isHeading; });
    }
    const std::size_t count = units.size();
    if (count == 0) return {};

    std::vector<std::vector<std::size_t>> candidates;
    std::vector<std::size_t> all(count);
    for (std::size_t index = 0; index < count; ++index) all[index] = index;
    candidates.push_back(std::move(all));
    if (preservesBothEdges) {
        candidates.push_back(count == 1 ? std::vector<std::size_t>{0} : std::vector<std::size_t>{0, count - 1});
        candidates.push_back({count - 1});
        candidates.push_back({0});
        for (std::size_t index = count - 1; index-- > 1;) candidates.push_back({index});
    } else {
        for (std::size_t last = count; last-- > 0;) {
            if (last >= 1) candidates.push_back({last - 1, last});
            candidates.push_back({last});
        }
    }

    std::vector<AgentChatWholeTurn> variants;
    std::set<std::string> takenKeys;
    for (const auto& indices : candidates) {
        std::string text = completeUnitText(units, indices);
        std::string key = ChatTextCleanup::normalizedWhitespace(text);
        if (key.empty() || !takenKeys.insert(std::move(key)).second) continue;
        const int64_t lines = std::max<int64_t>(1, AgentChatMechanicalText::lineCount(text));
        variants.push_back({.slot = turn.slot, .role = turn.role, .text = std::move(text), .surfaceUnits = {}, .projectionUnitCount = lines});
    }
    return variants;
}

std::vector<AgentChatWholeTurn> AgentChatContextPolicy::selectedCompleteUnitTurns(const TurnsBySlot& turnsBySlot,
                                                                                  int64_t contextWordBudget) const {
    if (contextWordBudget <= 0 || maxPromptContextCharacters <= 0 || maxPromptContextLines <= 0) return {};
    // The first [user variant, agent variant] pair that fits in front of `following` (the
    // primary pair, when the earlier exchange is tried with it). User variants lead: a more
    // complete user turn wins over any agent variant.
    const auto firstFittingPair = [&](const AgentChatWholeTurn& user, const AgentChatWholeTurn& agent,
                                      const std::vector<AgentChatWholeTurn>& following)
        -> std::optional<std::vector<AgentChatWholeTurn>> {
        const auto agentVariants = completeUnitVariants(agent, false);
        if (agentVariants.empty()) return std::nullopt;
        for (const auto& userVariant : completeUnitVariants(user, true)) {
            for (const auto& agentVariant : agentVariants) {
                std::vector<AgentChatWholeTurn> candidate{userVariant, agentVariant};
                candidate.insert(candidate.end(), following.begin(), following.end());
                if (projectedTurnsFit(candidate, contextWordBudget)) return candidate;
            }
        }
        return std::nullopt;
    };
    const auto& earlierUser = turnsBySlot[0];
    const auto& earlierAgent = turnsBySlot[1];
    const auto& previousUser = turnsBySlot[2];
    const auto& lastAgent = turnsBySlot[3];
    const bool hasEarlier = earlierUser && earlierAgent;

    std::vector<AgentChatWholeTurn> primary;
    if (previousUser && lastAgent) {
        if (auto pair = firstFittingPair(*previousUser, *lastAgent, {})) primary = std::move(*pair);
    }
    if (!primary.empty()) {
        if (hasEarlier) {
            if (auto four = firstFittingPair(*earlierUser, *earlierAgent, primary)) return std::move(*four);
        }
        return primary;
    }
    if (hasEarlier) {
        if (auto pair = firstFittingPair(*earlierUser, *earlierAgent, {})) return std::move(*pair);
    }
    return {};
}

}  // namespace corvaline
