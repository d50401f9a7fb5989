#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "AutoComplete/Session/AutocompleteSession.h"
#include "Platform/Core/UnicodeText.h"

// Every heap allocation of the process is counted, so that a benchmark can report how many one
// operation makes. The counter is read around the measured call only.
namespace {
std::atomic<uint64_t> allocationCount{0};
}  // namespace

// The replacements pair malloc with free; the compiler cannot see that through the inlining.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(std::size_t size) {
    allocationCount.fetch_add(1, std::memory_order_relaxed);
    if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    allocationCount.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return ::operator new(size, tag); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }

namespace corvaline {
namespace {

// The engine's own roads, driven from outside as the pipeline drives them, on drafts of three
// lengths. Each iteration starts, untimed, from a copy of a session showing a rendered suggestion;
// only the road itself is timed. Run under callgrind with --toggle-collect='*measured*' for the
// instructions of the measured calls alone.

constexpr const char* kSurface = "notes:compose";
constexpr const char* kPromptPrefix = "Notes:\n";
const std::vector<std::string> kAnswer{" world", " again", " today", " and", " more"};

class FixedWidthMeasurer final : public AutocompleteTextMeasuring {
public:
    double width(std::string_view text, const AutocompleteTextStyle&) override {
        return 10.0 * static_cast<double>(text::graphemeCount(text));
    }
};

// A draft of about `length` bytes of prose ending in "Hello"; the non-ASCII script puts one
// typographic apostrophe near its start.
std::string draftOf(int64_t length, bool nonASCII) {
    std::string draft = nonASCII ? "It\u2019s " : "It is ";
    const std::string sentence = "The quick brown fox jumps over the lazy dog. ";
    while (static_cast<int64_t>(draft.size()) + static_cast<int64_t>(sentence.size()) + 5 < length) draft += sentence;
    return draft + "Hello";
}

SuggestionSurfaceState liveSurface(const std::string& draft, uint64_t revisionId) {
    return {.surfaceID = kSurface,
            .revisionId = revisionId,
            .surroundingContextObservationRevision = std::nullopt,
            .draft = draft,
            .placementReadiness = SuggestionPlacementReadiness::ready(SuggestionPlacement{
                .composeFrame = {.x = 100, .y = 200, .width = 600, .height = 40},
                .caretRect = {.x = 180, .y = 210, .width = 1, .height = 16},
                .remainingInlineWidth = 400,
                .lineHeight = 16,
                .fontName = "Body",
                .fontSize = 13,
            }),
            .canInject = true,
            .proofKind = SuggestionSurfaceProofKind::live,
            .projectionBaseDraft = std::nullopt};
}

SuggestionSurfaceState projected(const SuggestionSurfaceState& before, const std::string& typed) {
    SuggestionSurfaceState after = before;
    after.draft = before.draft + typed;
    after.revisionId = before.revisionId + 1;
    after.proofKind = SuggestionSurfaceProofKind::projected;
    after.projectionBaseDraft = before.draft;
    return after;
}

WritingAutocompleteContract writingContract(const SuggestionSurfaceState& surface) {
    return WritingAutocompleteContract({.surfaceID = surface.surfaceID,
                                        .revisionId = surface.revisionId,
                                        .promptPrefix = kPromptPrefix,
                                        .promptProjectionConstraints = WritingPromptProjectionConstraints::unrestricted,
                                        .promptUserDraft = surface.draft,
                                        .userDraft = surface.draft});
}

AutocompleteModelChunk answer(uint64_t requestID) {
    std::vector<InferenceVisibleTokenFact> visible;
    std::string text;
    for (const std::string& token : kAnswer) {
        visible.push_back({.sampledTokenIndex = static_cast<int64_t>(visible.size()),
                           .text = token,
                           .utf8Offset = static_cast<int64_t>(text.size()),
                           .utf8Length = static_cast<int64_t>(token.size())});
        text += token;
    }
    const auto count = static_cast<int64_t>(kAnswer.size());
    return {.requestID = requestID,
            .text = text,
            .facts = InferenceTokenDistributionFacts({.generatedTokenCount = count,
                                                      .sampledTokenCount = count,
                                                      .generationTermination = InferenceGenerationTermination::stopToken,
                                                      .visibleTokenFacts = visible})};
}

SuggestionInteraction typed(const SuggestionSurfaceState& before, const std::string& text) {
    return SuggestionInteraction::keystroke(
        {.surfaceID = before.surfaceID,
         .fromRevisionId = before.revisionId,
         .toRevisionId = before.revisionId + 1,
         .insertedText = text,
         .deletedCount = 0,
         .capturedUptimeNanoseconds = std::nullopt,
         .modifiers = {},
         .projectedSurfaceProof = projected(before, text),
         .projectedDisplayReadiness = SuggestionKeystrokeProjectionDisplayReadiness::preserveCurrent,
         .unsupportedProjectionBehavior = SuggestionKeystrokeUnsupportedProjectionBehavior::preserveSurface});
}

// One draft's sessions: waiting for the answer, and showing it with its render confirmed.
struct Scene {
    SuggestionSurfaceState surface;
    AutocompleteSession waiting;
    AutocompleteModelChunk chunk;
    AutocompleteSession shown;
    SuggestionDisplayPlan plan;

    static Scene make(int64_t length, bool nonASCII) {
        const SuggestionSurfaceState surface = liveSurface(draftOf(length, nonASCII), 1);
        AutocompleteSession session(std::make_shared<FixedWidthMeasurer>(), AutocompleteSessionConfiguration(5, 4));
        const AutocompleteSessionUpdate started = session.update(writingContract(surface), surface);
        if (!started.modelRequest) std::abort();
        const AutocompleteSession waiting = session;
        const AutocompleteModelChunk chunk = answer(started.modelRequest->id);
        const AutocompleteSessionUpdate answered = session.receive(chunk);
        const SuggestionDisplayPlan* plan = answered.display.shownPlan();
        if (plan == nullptr) std::abort();
        session.handle(SuggestionInteraction::displayRendered(plan->displayID(), plan->surfaceID(), plan->revisionId(),
                                                              *plan, surface),
                       std::nullopt);
        return {surface, waiting, chunk, session, *plan};
    }
};

// A scene's suggestion typed along for `count` characters, each shown and its render confirmed,
// without a read of the field in between: the refresh coordinator remembers every draft typed.
struct TypedAlong {
    SuggestionSurfaceState surface;
    AutocompleteSession session;
    std::string ghostText;

    static TypedAlong make(const Scene& scene, int count) {
        TypedAlong along{scene.surface, scene.shown, scene.plan.suggestionText()};
        for (int index = 0; index < count; ++index) {
            const std::string character = along.ghostText.substr(0, 1);
            const AutocompleteSessionUpdate update = along.session.handle(typed(along.surface, character), std::nullopt);
            const SuggestionDisplayPlan* plan = update.display.shownPlan();
            if (plan == nullptr) std::abort();
            along.surface = projected(along.surface, character);
            along.session.handle(SuggestionInteraction::displayRendered(plan->displayID(), plan->surfaceID(),
                                                                        plan->revisionId(), *plan, along.surface),
                                 std::nullopt);
            along.ghostText = plan->suggestionText();
        }
        return along;
    }
};

const Scene& scene(int64_t length, bool nonASCII) {
    static std::vector<std::pair<std::pair<int64_t, bool>, std::unique_ptr<Scene>>> scenes;
    for (const auto& [key, made] : scenes) {
        if (key == std::pair(length, nonASCII)) return *made;
    }
    scenes.emplace_back(std::pair(length, nonASCII), std::make_unique<Scene>(Scene::make(length, nonASCII)));
    return *scenes.back().second;
}

// The measured calls, kept out of line so that callgrind can count them alone; with
// SESSION_KEYSTROKE_CALLS set, the number of measured calls is printed at exit, to divide
// callgrind's total by.
std::atomic<uint64_t> measuredCalls{0};
struct MeasuredCallReport {
    ~MeasuredCallReport() {
        if (std::getenv("SESSION_KEYSTROKE_CALLS") != nullptr) {
            std::fprintf(stderr, "measured calls: %llu\n", static_cast<unsigned long long>(measuredCalls.load()));
        }
    }
} measuredCallReport;

[[gnu::noinline]] AutocompleteSessionUpdate measuredHandle(AutocompleteSession& session,
                                                           const SuggestionInteraction& interaction) {
    measuredCalls.fetch_add(1, std::memory_order_relaxed);
    return session.handle(interaction, std::nullopt);
}
[[gnu::noinline]] AutocompleteSessionUpdate measuredUpdate(AutocompleteSession& session,
                                                           const WritingAutocompleteContract& writing,
                                                           const SuggestionSurfaceState& surface) {
    measuredCalls.fetch_add(1, std::memory_order_relaxed);
    return session.update(writing, surface, std::nullopt);
}
[[gnu::noinline]] AutocompleteSessionUpdate measuredReceive(AutocompleteSession& session,
                                                            const AutocompleteModelChunk& chunk) {
    measuredCalls.fetch_add(1, std::memory_order_relaxed);
    return session.receive(chunk);
}
// `injected` is the adapter's projection of the field after the injection, made before the call:
// building it is the adapter's work, not the engine's.
[[gnu::noinline]] bool measuredTabStep(AutocompleteSession& session, const SuggestionSurfaceState& surface,
                                       const SuggestionAcceptanceToken& token,
                                       const std::optional<SuggestionSurfaceState>& injected) {
    measuredCalls.fetch_add(1, std::memory_order_relaxed);
    const std::optional<AutocompletePreparedAcceptance> prepared = session.prepareAcceptance(surface, token);
    if (!prepared) return false;
    const AutocompleteSessionUpdate fedBack = session.handle(prepared->interaction, injected);
    return !fedBack.decisions.empty() && fedBack.decisions.front().name() == "tab.accepted";
}

// Runs `measured` on a fresh copy of `start` per iteration and reports its allocations.
template <class Measured>
void run(benchmark::State& state, const AutocompleteSession& start, Measured&& measured) {
    uint64_t allocations = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto session = std::make_unique<AutocompleteSession>(start);
        state.ResumeTiming();
        const uint64_t before = allocationCount.load(std::memory_order_relaxed);
        if (!measured(*session)) {
            state.SkipWithError("the road did not take the expected turn");
            break;
        }
        allocations += allocationCount.load(std::memory_order_relaxed) - before;
        state.PauseTiming();
        session.reset();
        state.ResumeTiming();
    }
    state.counters["allocations"] = benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
    state.counters["draftBytes"] = static_cast<double>(state.range(0));
}

bool nonASCII(const benchmark::State& state) { return state.range(1) != 0; }

// The next character of the ghost text typed: the suggestion stays, one character shorter.
void matchingKeystroke(benchmark::State& state) {
    const Scene& s = scene(state.range(0), nonASCII(state));
    const SuggestionInteraction key = typed(s.surface, " ");
    run(state, s.shown, [&](AutocompleteSession& session) {
        const AutocompleteSessionUpdate update = measuredHandle(session, key);
        return session.state.is<AutocompleteSession::ActiveSuggestion>() && update.display.shownPlan() != nullptr;
    });
}

// The sixteenth character of the ghost text typed with no read of the field since the first: the
// cost the remembered drafts add, beside the first keystroke's.
void sixteenthMatchingKeystroke(benchmark::State& state) {
    const Scene& s = scene(state.range(0), nonASCII(state));
    const TypedAlong along = TypedAlong::make(s, 15);
    const SuggestionInteraction key = typed(along.surface, along.ghostText.substr(0, 1));
    run(state, along.session, [&](AutocompleteSession& session) {
        const AutocompleteSessionUpdate update = measuredHandle(session, key);
        return session.state.is<AutocompleteSession::ActiveSuggestion>() && update.display.shownPlan() != nullptr;
    });
}

// A character the ghost text does not continue with: the suggestion goes and a new request starts.
void divergingKeystroke(benchmark::State& state) {
    const Scene& s = scene(state.range(0), nonASCII(state));
    const SuggestionInteraction key = typed(s.surface, "Z");
    run(state, s.shown, [&](AutocompleteSession& session) {
        const AutocompleteSessionUpdate update = measuredHandle(session, key);
        return !session.state.is<AutocompleteSession::ActiveSuggestion>();
    });
}

// A live read of the field that shows just what the session expects.
void unchangedLiveRead(benchmark::State& state) {
    const Scene& s = scene(state.range(0), nonASCII(state));
    const SuggestionSurfaceState read = liveSurface(std::string(s.surface.draft), s.surface.revisionId + 1);
    const WritingAutocompleteContract writing = writingContract(read);
    run(state, s.shown, [&](AutocompleteSession& session) {
        measuredUpdate(session, writing, read);
        return session.state.is<AutocompleteSession::ActiveSuggestion>();
    });
}

// One Tab: the acceptance prepared and the injected unit fed back.
void tabStep(benchmark::State& state) {
    const Scene& s = scene(state.range(0), nonASCII(state));
    const SuggestionAcceptanceToken token = s.plan.nextAcceptanceToken();
    const std::optional<SuggestionSurfaceState> injected = projected(s.surface, token.textToInject());
    run(state, s.shown, [&](AutocompleteSession& session) {
        return measuredTabStep(session, s.surface, token, injected);
    });
}

// The initial request's answer, judged up to the decision to show it.
void modelChunkToShow(benchmark::State& state) {
    const Scene& s = scene(state.range(0), nonASCII(state));
    run(state, s.waiting, [&](AutocompleteSession& session) {
        return measuredReceive(session, s.chunk).display.shownPlan() != nullptr;
    });
}

void drafts(benchmark::internal::Benchmark* benchmark) {
    benchmark->ArgNames({"bytes", "nonASCII"});
    for (int64_t length : {200, 10'000, 100'000}) {
        for (int64_t script : {0, 1}) benchmark->Args({length, script});
    }
}

BENCHMARK(matchingKeystroke)->Apply(drafts);
BENCHMARK(sixteenthMatchingKeystroke)->Apply(drafts);
BENCHMARK(divergingKeystroke)->Apply(drafts);
BENCHMARK(unchangedLiveRead)->Apply(drafts);
BENCHMARK(tabStep)->Apply(drafts);
BENCHMARK(modelChunkToShow)->Apply(drafts);

}  // namespace
}  // namespace corvaline
