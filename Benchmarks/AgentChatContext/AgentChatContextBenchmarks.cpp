#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "Apps/OpenAIDesktop/Codex/Product/CodexChatProductAdapter.h"
#include "WritingAdapters/ChatWritingAdapter.h"

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

// The chat writing adapter, counting the measurements (each fit test is one).
class CountingMeasurer final : public ChatPromptSerializationMeasuring {
public:
    ChatPromptSerializationMeasurement serializationMeasurement(
        const std::vector<ChatProductContextTurn>& contextTurns,
        const std::optional<ChatProductParticipantRole>& ongoingRoleBoundary, std::string_view userContext) const override {
        ++calls;
        return adapter.serializationMeasurement(contextTurns, ongoingRoleBoundary, userContext);
    }
    mutable std::atomic<int64_t> calls = 0;

private:
    ChatWritingAdapter adapter;
};

std::string sentences(int count, const std::string& subject) {
    std::string text;
    for (int index = 0; index < count; ++index) {
        if (index > 0) text += ' ';
        text += subject + " number " + std::to_string(index) + " says a little more.";
    }
    return text;
}

// A Codex thread whose last reply has 40 units (two headings among them) after a user turn
// of 12 sentences: the complete-unit search runs through many variant pairs.
CodexSurfaceProductContract codexRead(const std::string& continuity) {
    using Kind = CodexAgentMessageUnit::Kind;
    std::vector<CodexAgentMessageUnit> units;
    std::string reply;
    for (int index = 0; index < 40; ++index) {
        const bool heading = index % 20 == 0;
        const std::string text = heading ? "Section " + std::to_string(index) : sentences(1, "Finding " + std::to_string(index));
        if (!reply.empty()) reply += '\n';
        reply += text;
        units.push_back({.text = text, .kind = heading ? Kind::heading : Kind::content});
    }
    return {.surfaceID = "codex:task-composer:1",
            .revisionId = 1,
            .compose = {.draft = "Thanks, now please", .writingTarget = CodexWritingTarget::taskComposer()},
            .transcriptEvidence = SurfaceContextEvidence<std::vector<CodexTranscriptExchange>>::proven(
                {{.userTurn = CodexUserTurn::text(sentences(12, "Request")), .agentMessage = reply, .agentMessageUnits = units}},
                {.continuityProof = SurfaceContextContinuityProof{continuity}})};
}

// The fit tests one read makes: the pair search of the complete-unit selection, replayed
// with the policy's own steps (a fit test measures only once its word checks pass).
int64_t fitTestsPerRead(const CodexChatProductAdapter& adapter, const CodexSurfaceProductContract& read) {
    const auto& policy = adapter.agentChatAdapter.policy();
    const auto exchanges = read.transcriptEvidence.provenValue();
    const auto& exchange = exchanges->front();
    std::vector<AgentChatSurfaceMessageUnit> units;
    for (const auto& unit : exchange.agentMessageUnits) {
        units.push_back({.text = unit.text,
                         .kind = unit.kind == CodexAgentMessageUnit::Kind::heading ? AgentChatSurfaceMessageUnit::Kind::heading
                                                                                   : AgentChatSurfaceMessageUnit::Kind::content});
    }
    const AgentChatWholeTurn user{.slot = AgentChatContextSlot::previousUser, .role = ChatProductParticipantRole::user(), .text = *exchange.userTurn.text(), .surfaceUnits = {}, .projectionUnitCount = 1};
    const AgentChatWholeTurn agent{.slot = AgentChatContextSlot::lastAgent, .role = ChatProductParticipantRole::assistant(), .text = *exchange.agentMessage, .surfaceUnits = units, .projectionUnitCount = AgentChatMechanicalText::lineCount(*exchange.agentMessage)};
    int64_t tests = 0;
    for (const auto& userVariant : AgentChatContextPolicy::completeUnitVariants(user, true)) {
        for (const auto& agentVariant : AgentChatContextPolicy::completeUnitVariants(agent, false)) {
            ++tests;
            if (policy.projectedTurnsFit({userVariant, agentVariant}, policy.contextWordBudget)) return tests;
        }
    }
    return tests;
}

// Every read is another conversation (alternating proofs), so the policy runs each time.
void codexUncachedRead(benchmark::State& state) {
    const auto measurer = std::make_shared<CountingMeasurer>();
    const CodexChatProductAdapter adapter(measurer);
    const std::vector<CodexSurfaceProductContract> reads{codexRead("a"), codexRead("b")};
    std::size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(adapter.chatContract(reads[next]));
        next ^= 1;
    }
    state.counters["measurementsPerRead"] =
        benchmark::Counter(static_cast<double>(measurer->calls.load()) / static_cast<double>(state.iterations()));
    state.counters["fitTestsPerRead"] = benchmark::Counter(static_cast<double>(fitTestsPerRead(adapter, reads[0])));
}
BENCHMARK(codexUncachedRead)->Unit(benchmark::kMicrosecond);

// The same read again while the user types: answered from the frame cache.
void codexCachedRead(benchmark::State& state) {
    const auto measurer = std::make_shared<CountingMeasurer>();
    const CodexChatProductAdapter adapter(measurer);
    const auto read = codexRead("a");
    adapter.chatContract(read);
    const int64_t before = measurer->calls.load();
    for (auto _ : state) benchmark::DoNotOptimize(adapter.chatContract(read));
    state.counters["measurementsPerRead"] =
        benchmark::Counter(static_cast<double>(measurer->calls.load() - before) / static_cast<double>(state.iterations()));
}
BENCHMARK(codexCachedRead)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace corvaline
