#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ProductWritingContracts/ChatProductWritingContract.h"
#include "ProductWritingContracts/ChatPromptSerializationMeasuring.h"
#include "SurfaceProductContracts/AgentChatSurfaceProductContract.h"
#include "SurfaceProductContracts/SurfaceContextEvidence.h"

namespace corvaline {

// One unit of an agent reply as the surface reported it.
struct AgentChatSurfaceMessageUnit {
    enum class Kind { content,
                      heading };

    std::string text;
    Kind kind = Kind::content;

    bool operator==(const AgentChatSurfaceMessageUnit&) const = default;
};

// One user message and the agent's reply to it, as read.
struct AgentChatSurfaceExchange {
    std::string userMessage;
    std::vector<std::string> assistantMessageFragments;
    // Empty when the surface does not report units.
    std::vector<AgentChatSurfaceMessageUnit> assistantMessageUnits{};

    bool operator==(const AgentChatSurfaceExchange&) const = default;
};

// What one surface read proved about an agent conversation. Only the last two completed
// exchanges are ever kept.
class AgentChatSurfaceContextObservation {
public:
    AgentChatSurfaceContextObservation(SurfaceContextReadState readState,
                                       std::vector<AgentChatSurfaceExchange> completedExchanges);

    const SurfaceContextReadState& readState() const { return readState_; }
    // Oldest first, at most two.
    const std::vector<AgentChatSurfaceExchange>& completedExchanges() const { return completedExchanges_; }

    // Same exchanges, byte for byte (the read state is compared separately).
    bool isByteIdentical(const AgentChatSurfaceContextObservation& other) const;

    bool operator==(const AgentChatSurfaceContextObservation&) const = default;

private:
    SurfaceContextReadState readState_;
    std::vector<AgentChatSurfaceExchange> completedExchanges_;
};

enum class AgentChatContextProjectionStrategy { stableTail,
                                                edgePreservingCompleteUnits };
std::string_view name(AgentChatContextProjectionStrategy strategy);

// The policy's values as the pipeline logs them once.
struct AgentChatContextPolicyDiagnostics {
    std::string contextPolicy;
    int64_t promptWordCeiling = 0;
    int64_t promptTailWindowHeadroomWordCount = 0;
    int64_t maxEarlierUserWords = 0;
    int64_t maxEarlierAgentWords = 0;
    int64_t maxLastUserWords = 0;
    int64_t maxLastAgentWords = 0;
    int64_t contextWordBudget = 0;
    int64_t maxPromptContextCharacters = 0;
    int64_t maxPromptContextLines = 0;
    std::string projectionStrategy;

    bool operator==(const AgentChatContextPolicyDiagnostics&) const = default;
};

// The four places a context turn can take, oldest first.
enum class AgentChatContextSlot { earlierUser = 0,
                                  earlierAgent = 1,
                                  previousUser = 2,
                                  lastAgent = 3 };
std::optional<AgentChatContextSlot> agentChatContextSlot(int64_t rawValue);

struct AgentChatMaterializedExchange {
    std::string userMessage;
    std::string assistantMessage;
    std::vector<AgentChatSurfaceMessageUnit> assistantMessageUnits;

    bool operator==(const AgentChatMaterializedExchange&) const = default;
};

// A candidate context turn.
struct AgentChatWholeTurn {
    AgentChatContextSlot slot = AgentChatContextSlot::earlierUser;
    ChatProductParticipantRole role = ChatProductParticipantRole::user();
    std::string text;
    std::vector<AgentChatSurfaceMessageUnit> surfaceUnits{};
    // Its line count, at least 1.
    int64_t projectionUnitCount = 1;

    bool operator==(const AgentChatWholeTurn&) const = default;
};

// Per-slot bookkeeping, kept for diagnostics.
struct AgentChatMessageProcessing {
    AgentChatContextSlot slot = AgentChatContextSlot::earlierUser;
    bool sourceWasPresent = false;
    int64_t rawLength = 0;
    int64_t rawWordCount = 0;
    std::string normalizedText;
    int64_t normalizedWordCount = 0;
    std::vector<AgentChatSurfaceMessageUnit> surfaceUnits{};

    bool operator==(const AgentChatMessageProcessing&) const = default;
};

struct AgentChatContextWindowResult {
    std::vector<ChatProductContextTurn> contextTurns;
    std::vector<AgentChatWholeTurn> selectedTurns;
    int64_t contextWordBudget = 0;
    // One per slot, in slot order.
    std::array<AgentChatMessageProcessing, 4> messageProcessing;

    bool operator==(const AgentChatContextWindowResult&) const = default;
};

// A unit of a message that a complete-unit selection may keep or skip whole.
struct AgentChatCompleteSourceUnit {
    // Its terminating punctuation included, no leading whitespace.
    std::string text;
    bool isHeading = false;
    // The exact whitespace between the previous unit and this one; empty for the first.
    std::string separatorBefore;

    bool operator==(const AgentChatCompleteSourceUnit&) const = default;
};

struct AgentChatMechanicalText {
    // CR LF and lone CR become LF, then whitespace and newlines are trimmed from both ends.
    static std::string normalized(std::string_view text);
    // The normalized non-empty fragments joined with line feeds.
    static std::string joinedFragments(const std::vector<std::string>& fragments);
    // 0 for the empty string, else 1 plus the number of line feeds.
    static int64_t lineCount(std::string_view text);
    static int64_t characterCount(std::string_view text);
};

struct AgentChatRecentTranscriptPolicy {
    // The last two exchanges that got a reply, oldest first.
    static std::vector<AgentChatSurfaceExchange> completedExchanges(
        const std::vector<AgentTranscriptMessageEvidence>& messages);
};

// How the last one or two exchanges of an agent chat become at most four context turns
// within a product's word, character and line budgets. Pure computation; the measurer is
// the product's own prompt serialization.
struct AgentChatContextPolicy {
    int64_t promptWordCeiling = 0;
    int64_t promptTailWindowHeadroomWordCount = 0;
    int64_t maxEarlierUserWords = 0;
    int64_t maxEarlierAgentWords = 0;
    int64_t maxLastUserWords = 0;
    int64_t maxLastAgentWords = 0;
    int64_t contextWordBudget = 0;
    int64_t maxPromptContextCharacters = 0;
    int64_t maxPromptContextLines = 0;
    std::optional<ChatProductParticipantRole> ongoingRoleBoundary{};
    AgentChatContextProjectionStrategy projectionStrategy = AgentChatContextProjectionStrategy::stableTail;
    std::shared_ptr<const ChatPromptSerializationMeasuring> promptSerializationMeasurer;
    AgentChatContextPolicyDiagnostics diagnostics;

    // The diagnostics record of a policy whose other fields are set.
    static AgentChatContextPolicyDiagnostics makeDiagnostics(std::string contextPolicy,
                                                             const AgentChatContextPolicy& policy);

    AgentChatContextWindowResult contextWindow(const std::vector<AgentChatSurfaceExchange>& completedExchanges,
                                               int64_t contextWordBudget) const;

    // The steps of a run.
    using TurnsBySlot = std::array<std::optional<AgentChatWholeTurn>, 4>;
    static ChatProductParticipantRole role(AgentChatContextSlot slot);
    int64_t wordCap(AgentChatContextSlot slot) const;
    static std::optional<AgentChatMaterializedExchange> materializedExchange(const AgentChatSurfaceExchange& exchange);
    std::vector<AgentChatWholeTurn> selectedTailProjectedTurns(const TurnsBySlot& turnsBySlot,
                                                               int64_t contextWordBudget) const;
    std::optional<std::vector<AgentChatWholeTurn>> tailProjectedTurns(const std::vector<AgentChatWholeTurn>& turns,
                                                                      const std::vector<AgentChatWholeTurn>& preserving,
                                                                      bool prepending, int64_t contextWordBudget) const;
    static std::optional<std::vector<int64_t>> projectedCapacities(const std::vector<int64_t>& available,
                                                                   int64_t totalCapacity);
    static std::string tailLineWindow(std::string_view text, int64_t maximumLines);
    static std::string tailWordWindow(std::string_view text, int64_t maximumWords);
    static std::string tailCharacterWindow(std::string_view text, int64_t maximumCharacters);
    bool projectedTurnsFit(const std::vector<AgentChatWholeTurn>& turns, int64_t contextWordBudget) const;

    // The complete-unit strategy: whole sentences, lines and headings only.
    static std::vector<AgentChatCompleteSourceUnit> completeSentenceUnits(std::string_view text, bool isHeading);
    static std::vector<AgentChatCompleteSourceUnit> completeSourceUnits(const AgentChatWholeTurn& turn);
    static std::string completeUnitText(const std::vector<AgentChatCompleteSourceUnit>& sourceUnits,
                                        const std::vector<std::size_t>& selectedIndices);
    static std::vector<AgentChatWholeTurn> completeUnitVariants(const AgentChatWholeTurn& turn, bool preservesBothEdges);
    std::vector<AgentChatWholeTurn> selectedCompleteUnitTurns(const TurnsBySlot& turnsBySlot,
                                                              int64_t contextWordBudget) const;

    // Counts and flags of one context resolution; never user text.
    std::map<std::string, std::string> runtimeDiagnosticFields(const AgentChatContextWindowResult& window,
                                                               std::string_view liveDraft, bool contextApplied,
                                                               std::string_view contextFrameID, bool contextFrameReused,
                                                               std::string_view keyPrefix) const;

private:
    int64_t serializedContextCharacterCount(const std::vector<ChatProductContextTurn>& turns) const;
};

}  // namespace corvaline
