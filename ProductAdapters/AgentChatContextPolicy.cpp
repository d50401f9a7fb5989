#include "ProductAdapters/AgentChatContextPolicy.h"

#include <algorithm>
#include <utility>

#include "Platform/Core/UnicodeText.h"
#include "ProductAdapters/ChatTextCleanup.h"
#include "ProductAdapters/LineEnds.h"

namespace corvaline {

namespace ut = corvaline::text;

namespace {

int64_t totalUnitCount(const std::vector<AgentChatWholeTurn>& turns) {
    int64_t count = 0;
    for (const auto& turn : turns) count += turn.projectionUnitCount;
    return count;
}

int64_t totalWordCount(const std::vector<AgentChatWholeTurn>& turns) {
    int64_t count = 0;
    for (const auto& turn : turns) count += ChatTextCleanup::wordCount(turn.text);
    return count;
}

std::vector<ChatProductContextTurn> contextTurns(const std::vector<AgentChatWholeTurn>& turns) {
    std::vector<ChatProductContextTurn> result;
    result.reserve(turns.size());
    for (const auto& turn : turns) result.push_back({.role = turn.role, .text = turn.text});
    return result;
}

// The turn with a new text, no units and its line count recomputed.
AgentChatWholeTurn retexted(const AgentChatWholeTurn& turn, std::string text) {
    const int64_t lines = std::max<int64_t>(1, AgentChatMechanicalText::lineCount(text));
    return {.slot = turn.slot, .role = turn.role, .text = std::move(text), .surfaceUnits = {}, .projectionUnitCount = lines};
}

std::string_view boolText(bool value) { return value ? "true" : "false"; }

}  // namespace

AgentChatSurfaceContextObservation::AgentChatSurfaceContextObservation(
    SurfaceContextReadState readState, std::vector<AgentChatSurfaceExchange> completedExchanges)
    : readState_(std::move(readState)) {
    const std::size_t keep = std::min<std::size_t>(2, completedExchanges.size());
    completedExchanges_.assign(std::make_move_iterator(completedExchanges.end() - static_cast<std::ptrdiff_t>(keep)),
                               std::make_move_iterator(completedExchanges.end()));
}

bool AgentChatSurfaceContextObservation::isByteIdentical(const AgentChatSurfaceContextObservation& other) const {
    // std::string equality is byte equality, so field-by-field equality of the exchanges is
    // exactly byte identity.
    return completedExchanges_ == other.completedExchanges_;
}

std::string_view name(AgentChatContextProjectionStrategy strategy) {
    switch (strategy) {
        case AgentChatContextProjectionStrategy::stableTail: return "stableTail";
        case AgentChatContextProjectionStrategy::edgePreservingCompleteUnits: return "edgePreservingCompleteUnits";
    }
    return "stableTail";
}

std::optional<AgentChatContextSlot> agentChatContextSlot(int64_t rawValue) {
    if (rawValue < 0 || rawValue > 3) return std::nullopt;
    return static_cast<AgentChatContextSlot>(rawValue);
}

// MARK: Mechanical text

std::string AgentChatMechanicalText::normalized(std::string_view text) {
    return std::string(ChatTextCleanup::trimmed(normalizedLineEnds(text)));
}

std::string AgentChatMechanicalText::joinedFragments(const std::vector<std::string>& fragments) {
    std::string result;
    for (const auto& fragment : fragments) {
        std::string normalizedFragment = normalized(fragment);
        if (normalizedFragment.empty()) continue;
        if (!result.empty()) result += '\n';
        result += normalizedFragment;
    }
    return result;
}

int64_t AgentChatMechanicalText::lineCount(std::string_view text) {
    if (text.empty()) return 0;
    return 1 + static_cast<int64_t>(std::count(text.begin(), text.end(), '\n'));
}

int64_t AgentChatMechanicalText::characterCount(std::string_view text) {
    return static_cast<int64_t>(ut::graphemeCount(text));
}

// MARK: Recent transcript

std::vector<AgentChatSurfaceExchange> AgentChatRecentTranscriptPolicy::completedExchanges(
    const std::vector<AgentTranscriptMessageEvidence>& messages) {
    std::vector<AgentChatSurfaceExchange> result;
    // The exchange being collected; open once a user message has been seen.
    bool isOpen = false;
    AgentChatSurfaceExchange pending;
    const auto close = [&] {
        if (isOpen && !pending.assistantMessageFragments.empty()) {
            result.push_back(std::move(pending));
            if (result.size() > 2) result.erase(result.begin());
        }
        pending = {};
        isOpen = false;
    };
    for (const auto& message : messages) {
        if (message.speaker == AgentTranscriptMessageEvidence::Speaker::agent) {
            if (isOpen) pending.assistantMessageFragments.push_back(message.text);
        } else {
            close();
            pending.userMessage = message.text;
            isOpen = true;
        }
    }
    close();
    return result;
}

// MARK: Policy run

AgentChatContextPolicyDiagnostics AgentChatContextPolicy::makeDiagnostics(std::string contextPolicy,
                                                                          const AgentChatContextPolicy& policy) {
    return {
        .contextPolicy = std::move(contextPolicy),
        .promptWordCeiling = policy.promptWordCeiling,
        .promptTailWindowHeadroomWordCount = policy.promptTailWindowHeadroomWordCount,
        .maxEarlierUserWords = policy.maxEarlierUserWords,
        .maxEarlierAgentWords = policy.maxEarlierAgentWords,
        .maxLastUserWords = policy.maxLastUserWords,
        .maxLastAgentWords = policy.maxLastAgentWords,
        .contextWordBudget = policy.contextWordBudget,
        .maxPromptContextCharacters = policy.maxPromptContextCharacters,
        .maxPromptContextLines = policy.maxPromptContextLines,
        .projectionStrategy = std::string(name(policy.projectionStrategy)),
    };
}

ChatProductParticipantRole AgentChatContextPolicy::role(AgentChatContextSlot slot) {
    switch (slot) {
        case AgentChatContextSlot::earlierUser:
        case AgentChatContextSlot::previousUser: return ChatProductParticipantRole::user();
        case AgentChatContextSlot::earlierAgent:
        case AgentChatContextSlot::lastAgent: return ChatProductParticipantRole::assistant();
    }
    return ChatProductParticipantRole::user();
}

int64_t AgentChatContextPolicy::wordCap(AgentChatContextSlot slot) const {
    switch (slot) {
        case AgentChatContextSlot::earlierUser: return maxEarlierUserWords;
        case AgentChatContextSlot::earlierAgent: return maxEarlierAgentWords;
        case AgentChatContextSlot::previousUser: return maxLastUserWords;
        case AgentChatContextSlot::lastAgent: return maxLastAgentWords;
    }
    return 0;
}

std::optional<AgentChatMaterializedExchange> AgentChatContextPolicy::materializedExchange(
    const AgentChatSurfaceExchange& exchange) {
    AgentChatMaterializedExchange result{
        .userMessage = AgentChatMechanicalText::normalized(exchange.userMessage),
        .assistantMessage = AgentChatMechanicalText::joinedFragments(exchange.assistantMessageFragments),
        .assistantMessageUnits = {},
    };
    if (result.userMessage.empty() || result.assistantMessage.empty()) return std::nullopt;
    std::string joinedUnits;
    for (const auto& unit : exchange.assistantMessageUnits) {
        std::string unitText = AgentChatMechanicalText::normalized(unit.text);
        if (unitText.empty()) continue;
        if (!result.assistantMessageUnits.empty()) joinedUnits += '\n';
        joinedUnits += unitText;
        result.assistantMessageUnits.push_back({.text = std::move(unitText), .kind = unit.kind});
    }
    // Units are used only when they reproduce the reply exactly.
    if (joinedUnits != result.assistantMessage) result.assistantMessageUnits.clear();
    return result;
}

AgentChatContextWindowResult AgentChatContextPolicy::contextWindow(
    const std::vector<AgentChatSurfaceExchange>& completedExchanges, int64_t contextWordBudget) const {
    std::vector<AgentChatMaterializedExchange> materialized;
    for (const auto& exchange : completedExchanges) {
        if (auto result = materializedExchange(exchange)) materialized.push_back(std::move(*result));
    }
    const AgentChatMaterializedExchange* previous = materialized.empty() ? nullptr : &materialized.back();
    const AgentChatMaterializedExchange* earlier = materialized.size() < 2 ? nullptr : &materialized[materialized.size() - 2];

    AgentChatContextWindowResult result;
    result.contextWordBudget = contextWordBudget;
    TurnsBySlot turnsBySlot;
    for (int64_t index = 0; index < 4; ++index) {
        const auto slot = static_cast<AgentChatContextSlot>(index);
        const AgentChatMaterializedExchange* exchange = index < 2 ? earlier : previous;
        const bool isAgent = index % 2 == 1;
        std::string source;
        std::vector<AgentChatSurfaceMessageUnit> units;
        if (exchange) {
            source = isAgent ? exchange->assistantMessage : exchange->userMessage;
            if (isAgent) units = exchange->assistantMessageUnits;
        }
        std::string normalizedText = AgentChatMechanicalText::normalized(source);
        auto& processing = result.messageProcessing[static_cast<std::size_t>(index)];
        processing = {
            .slot = slot,
            .sourceWasPresent = exchange != nullptr,
            .rawLength = AgentChatMechanicalText::characterCount(source),
            .rawWordCount = ChatTextCleanup::wordCount(source),
            .normalizedText = normalizedText,
            .normalizedWordCount = ChatTextCleanup::wordCount(normalizedText),
            .surfaceUnits = units,
        };
        if (!normalizedText.empty()) {
            const int64_t lines = std::max<int64_t>(1, AgentChatMechanicalText::lineCount(normalizedText));
            turnsBySlot[static_cast<std::size_t>(index)] = AgentChatWholeTurn{
                .slot = slot,
                .role = role(slot),
                .text = std::move(normalizedText),
                .surfaceUnits = std::move(units),
                .projectionUnitCount = lines,
            };
        }
    }
    result.selectedTurns = projectionStrategy == AgentChatContextProjectionStrategy::stableTail
                               ? selectedTailProjectedTurns(turnsBySlot, contextWordBudget)
                               : selectedCompleteUnitTurns(turnsBySlot, contextWordBudget);
    result.contextTurns = contextTurns(result.selectedTurns);
    return result;
}

// MARK: Stable-tail selection

std::vector<AgentChatWholeTurn> AgentChatContextPolicy::selectedTailProjectedTurns(const TurnsBySlot& turnsBySlot,
                                                                                   int64_t contextWordBudget) const {
    if (contextWordBudget <= 0 || maxPromptContextCharacters <= 0 || maxPromptContextLines <= 0) return {};
    const auto& earlierUser = turnsBySlot[0];
    const auto& earlierAgent = turnsBySlot[1];
    const auto& previousUser = turnsBySlot[2];
    const auto& lastAgent = turnsBySlot[3];
    const bool hasEarlier = earlierUser && earlierAgent;

    std::vector<AgentChatWholeTurn> primary;
    if (previousUser && lastAgent) {
        auto projected = tailProjectedTurns({*previousUser, *lastAgent}, {}, false, contextWordBudget);
        if (projected && projectedTurnsFit(*projected, contextWordBudget)) primary = std::move(*projected);
    }
    if (!primary.empty()) {
        if (hasEarlier) {
            if (auto projected = tailProjectedTurns({*earlierUser, *earlierAgent}, primary, true, contextWordBudget)) {
                std::vector<AgentChatWholeTurn> four = std::move(*projected);
                four.insert(four.end(), primary.begin(), primary.end());
                if (projectedTurnsFit(four, contextWordBudget)) return four;
            }
        }
        return primary;
    }
    if (hasEarlier) {
        auto projected = tailProjectedTurns({*earlierUser, *earlierAgent}, {}, false, contextWordBudget);
        if (projected && projectedTurnsFit(*projected, contextWordBudget)) return std::move(*projected);
    }
    return {};
}

std::optional<std::vector<AgentChatWholeTurn>> AgentChatContextPolicy::tailProjectedTurns(
    const std::vector<AgentChatWholeTurn>& turns, const std::vector<AgentChatWholeTurn>& preserving, bool prepending,
    int64_t contextWordBudget) const {
    const auto turnCount = static_cast<int64_t>(turns.size());
    // Applies one window to every turn through capacities split over the available total.
    const auto windowed = [&](const std::vector<AgentChatWholeTurn>& current, const std::vector<int64_t>& available,
                              int64_t total, auto window) -> std::optional<std::vector<AgentChatWholeTurn>> {
        const auto capacities = projectedCapacities(available, total);
        if (!capacities || capacities->size() != current.size()) return std::nullopt;
        std::vector<AgentChatWholeTurn> result;
        for (std::size_t index = 0; index < current.size(); ++index) {
            std::string text = window(current[index].text, (*capacities)[index]);
            if (text.empty()) return std::nullopt;
            result.push_back(retexted(current[index], std::move(text)));
        }
        return result;
    };

    // Lines.
    const int64_t availableLines = maxPromptContextLines - totalUnitCount(preserving);
    if (turns.empty() || availableLines < turnCount) return std::nullopt;
    std::vector<int64_t> unitCounts;
    for (const auto& turn : turns) unitCounts.push_back(turn.projectionUnitCount);
    auto projected = windowed(turns, unitCounts, availableLines, &tailLineWindow);
    if (!projected) return std::nullopt;

    // Words.
    const int64_t availableWords = contextWordBudget - totalWordCount(preserving);
    if (availableWords < turnCount) return std::nullopt;

    // Characters: what the roles and the preserved turns cost before any projected text.
    std::vector<ChatProductContextTurn> probe;
    const auto appendEmptyProjected = [&] {
        for (const auto& turn : *projected) probe.push_back({.role = turn.role, .text = {}});
    };
    if (prepending) appendEmptyProjected();
    for (const auto& turn : preserving) probe.push_back({.role = turn.role, .text = turn.text});
    if (!prepending) appendEmptyProjected();
    const int64_t availableCharacters = maxPromptContextCharacters - serializedContextCharacterCount(probe);
    if (availableCharacters < turnCount) return std::nullopt;

    std::vector<int64_t> wordCapacities;
    for (const auto& turn : *projected) {
        wordCapacities.push_back(std::min(wordCap(turn.slot), ChatTextCleanup::wordCount(turn.text)));
    }
    projected = windowed(*projected, wordCapacities, availableWords, &tailWordWindow);
    if (!projected) return std::nullopt;

    std::vector<int64_t> characterCounts;
    for (const auto& turn : *projected) characterCounts.push_back(AgentChatMechanicalText::characterCount(turn.text));
    return windowed(*projected, characterCounts, availableCharacters, &tailCharacterWindow);
}

std::optional<std::vector<int64_t>> AgentChatContextPolicy::projectedCapacities(const std::vector<int64_t>& available,
                                                                                int64_t totalCapacity) {
    if (available.empty() || totalCapacity < static_cast<int64_t>(available.size())) return std::nullopt;
    if (std::any_of(available.begin(), available.end(), [](int64_t value) { return value < 1; })) return std::nullopt;
    if (available.size() == 1) return std::vector<int64_t>{std::min(totalCapacity, available[0])};

    const int64_t userAvailable = available[0];
    const int64_t agentAvailable = available[1];
    const int64_t userShare = totalCapacity <= 2 ? 1 : 2 * totalCapacity / 5;
    const int64_t agentShare = std::max<int64_t>(1, totalCapacity - userShare);
    int64_t userCapacity = std::min(userShare, userAvailable);
    int64_t agentCapacity = std::min(agentShare, agentAvailable);
    int64_t rest = totalCapacity - userCapacity - agentCapacity;
    // The agent turn takes what is left first, then the user turn. Once both are saturated a
    // pass assigns nothing and the rest simply stays unused.
    while (rest >= 1) {
        const int64_t agentTakes = std::min(rest, agentAvailable - agentCapacity);
        agentCapacity += agentTakes;
        rest -= agentTakes;
        const int64_t userTakes = std::min(rest, userAvailable - userCapacity);
        userCapacity += userTakes;
        rest -= userTakes;
        if (agentTakes == 0 && userTakes == 0) break;
    }
    return std::vector<int64_t>{userCapacity, agentCapacity};
}

std::string AgentChatContextPolicy::tailLineWindow(std::string_view text, int64_t maximumLines) {
    if (maximumLines < 1) return {};
    const int64_t lines = 1 + static_cast<int64_t>(std::count(text.begin(), text.end(), '\n'));
    if (lines <= maximumLines) return std::string(text);
    // Start after the line feed that ends the last line left out.
    int64_t toSkip = lines - maximumLines;
    std::size_t offset = 0;
    while (toSkip > 0) {
        offset = text.find('\n', offset) + 1;
        --toSkip;
    }
    return std::string(text.substr(offset));
}

std::string AgentChatContextPolicy::tailWordWindow(std::string_view text, int64_t maximumWords) {
    if (maximumWords < 1) return {};
    const auto ranges = ChatTextCleanup::wordRanges(text);
    if (static_cast<int64_t>(ranges.size()) <= maximumWords) return std::string(text);
    const std::size_t start = ranges[ranges.size() - static_cast<std::size_t>(maximumWords)].begin;
    const std::size_t lineFeed = text.rfind('\n', start);
    if (lineFeed != std::string_view::npos) return std::string(text.substr(lineFeed + 1));
    return std::string(text.substr(start));
}

std::string AgentChatContextPolicy::tailCharacterWindow(std::string_view text, int64_t maximumCharacters) {
    if (maximumCharacters < 1) return {};
    const auto characters = ut::graphemes(text);
    if (static_cast<int64_t>(characters.size()) <= maximumCharacters) return std::string(text);
    const std::size_t first = characters.size() - static_cast<std::size_t>(maximumCharacters);
    // Drop the leading, possibly cut, word of the piece.
    std::size_t index = first;
    while (index < characters.size() && !ut::isWhiteSpaceCharacter(characters[index])) ++index;
    std::size_t start = first;
    if (index < characters.size()) {
        std::optional<std::size_t> afterLineFeed;
        while (index < characters.size() && ut::isWhiteSpaceCharacter(characters[index])) {
            if (characters[index] == "\n") afterLineFeed = index + 1;
            ++index;
        }
        if (index < characters.size()) start = afterLineFeed.value_or(index);
    }
    const auto startByte = static_cast<std::size_t>(characters[start].data() - text.data());
    return std::string(text.substr(startByte));
}

bool AgentChatContextPolicy::projectedTurnsFit(const std::vector<AgentChatWholeTurn>& turns,
                                               int64_t contextWordBudget) const {
    if (turns.empty() || totalUnitCount(turns) > maxPromptContextLines) return false;
    const int64_t words = totalWordCount(turns);
    if (words < 1 || words > contextWordBudget) return false;
    for (const auto& turn : turns) {
        if (ChatTextCleanup::wordCount(turn.text) > wordCap(turn.slot)) return false;
    }
    return serializedContextCharacterCount(contextTurns(turns)) <= maxPromptContextCharacters;
}

int64_t AgentChatContextPolicy::serializedContextCharacterCount(const std::vector<ChatProductContextTurn>& turns) const {
    return promptSerializationMeasurer->serializationMeasurement(turns, std::nullopt, "").serializedContextCharacterCount();
}

// MARK: Diagnostics

std::map<std::string, std::string> AgentChatContextPolicy::runtimeDiagnosticFields(
    const AgentChatContextWindowResult& window, std::string_view liveDraft, bool contextApplied,
    std::string_view contextFrameID, bool contextFrameReused, std::string_view keyPrefix) const {
    const bool hasTurns = !window.contextTurns.empty();
    const auto measurement = promptSerializationMeasurer->serializationMeasurement(
        window.contextTurns, hasTurns ? ongoingRoleBoundary : std::nullopt, "");
    const std::string prefix(keyPrefix);
    std::map<std::string, std::string> fields;
    const auto put = [&](std::string_view key, std::string value) { fields[prefix + std::string(key)] = std::move(value); };
    const auto number = [](int64_t value) { return std::to_string(value); };
    put("ContextFrameID", std::string(contextFrameID));
    put("ContextFrameReused", std::string(boolText(contextFrameReused)));
    put("ContextFrameAvailable", std::string(boolText(hasTurns)));
    put("ContextDraftWords", number(ChatTextCleanup::wordCount(liveDraft)));
    put("ContextBudgetWords", number(window.contextWordBudget));
    put("ContextSelectedTurnCount", number(static_cast<int64_t>(window.contextTurns.size())));
    put("ContextRenderedPromptWords", number(measurement.serializedContextWordCount()));
    put("ContextRenderedPromptCharacters", number(measurement.serializedContextCharacterCount()));
    put("ContextPromptWordCeiling", number(promptWordCeiling));
    put("ContextPromptTailWindowHeadroomWords", number(promptTailWindowHeadroomWordCount));
    put("ContextPromptCharacterLimit", number(maxPromptContextCharacters));
    put("ContextPromptLineLimit", number(maxPromptContextLines));
    put("ContextWholeTurnBoundaries", "true");
    put("ContextStableTailProjection",
        std::string(boolText(projectionStrategy == AgentChatContextProjectionStrategy::stableTail)));
    put("ContextCompleteUnitProjection",
        std::string(boolText(projectionStrategy == AgentChatContextProjectionStrategy::edgePreservingCompleteUnits)));
    put("ContextSemanticContentFiltering", "false");
    put("ContextApplied", std::string(boolText(contextApplied)));

    static constexpr std::array<std::string_view, 4> slotNames{"EarlierUser", "EarlierAgent", "PreviousUser",
                                                               "LastAgent"};
    for (std::size_t index = 0; index < 4; ++index) {
        const auto& record = window.messageProcessing[index];
        const std::string key = "Context" + std::string(slotNames[index]);
        const auto selected = std::find_if(window.selectedTurns.begin(), window.selectedTurns.end(),
                                           [&](const AgentChatWholeTurn& turn) { return turn.slot == record.slot; });
        const bool isSelected = selected != window.selectedTurns.end();
        put(key + "SourcePresent", std::string(boolText(record.sourceWasPresent)));
        put(key + "RawLength", number(record.rawLength));
        put(key + "RawWords", number(record.rawWordCount));
        put(key + "NormalizedLength", number(AgentChatMechanicalText::characterCount(record.normalizedText)));
        put(key + "NormalizedWords", number(record.normalizedWordCount));
        put(key + "Selected", std::string(boolText(isSelected)));
        put(key + "ProjectedLength", number(isSelected ? AgentChatMechanicalText::characterCount(selected->text) : 0));
        put(key + "ProjectedWords", number(isSelected ? ChatTextCleanup::wordCount(selected->text) : 0));
    }
    return fields;
}

}  // namespace corvaline
