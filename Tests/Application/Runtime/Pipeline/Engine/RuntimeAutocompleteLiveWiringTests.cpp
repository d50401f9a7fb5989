// One product runtime's pipeline stack bound to the real Tab capture gate, over the scripted
// engine behind the application's model selection.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Application/Runtime/Pipeline/Engine/RuntimeAutocompleteLiveWiring.h"
#include "Tests/Application/Runtime/Pipeline/Engine/ModelExecutorTestSupport.h"
#include "Tests/Application/Runtime/Pipeline/PipelineTestSupport.h"
#include "Tests/Application/Runtime/Pipeline/TabCapture/TabCaptureGateTestSupport.h"

namespace corvaline::testing {
namespace CORVALINE_FILE_LOCAL {

using Wiring = RuntimeAutocompleteLiveWiring;
using Update = AutocompleteTabCaptureUpdate;
using Readiness = SuggestionAcceptanceDispatchReadiness;

// Ghost text of publisher P, ready to take a Tab or waiting for its draft to be proven.
const SuggestionAcceptanceCaptureContract ready = acceptanceCapture(" world", Readiness::ready, 1);
const SuggestionAcceptanceCaptureContract awaitingProof = acceptanceCapture(" world", Readiness::awaitingAcceptedDraftProof, 1);
const SuggestionAcceptanceCaptureContract next = acceptanceCapture(" next", Readiness::ready, 2);

// What the gate lets a Tab do, as far as the input side can see.
struct GateView {
    bool hasVisibleAcceptance = false;
    uint64_t acceptanceEpoch = 0;
    bool requiresPhysicalDisplayDeferral = false;
    KeystrokeEventDisposition tab = KeystrokeEventDisposition::passThroughAndEmit;
    size_t deliveries = 0;
    bool operator==(const GateView&) const = default;
};

GateView view(GateHarness& harness) {
    GateView seen;
    seen.hasVisibleAcceptance = harness.gate->hasVisibleAcceptance(GateHarness::processIdentifier);
    seen.acceptanceEpoch = harness.acceptanceEpoch();
    seen.requiresPhysicalDisplayDeferral = harness.gate->requiresPhysicalDisplayDeferral();
    seen.tab = harness.tap.type(harness.tap.tab());
    harness.executor.runUntilIdle();
    seen.deliveries = harness.delivery.count();
    return seen;
}

// Whose runtime the callbacks are bound to: P, the gate's active publisher; R, a runtime that is
// not; or P once no runtime publishes.
enum class Publisher { thisRuntime,
                       anotherRuntime,
                       none };

const std::string& boundRuntime(Publisher publisher) {
    static const std::string other = "R";
    return publisher == Publisher::anotherRuntime ? other : GateHarness::publisher;
}

// A gate with P's ghost text up, then the publisher of the scene.
void prepare(GateHarness& harness, const std::optional<SuggestionAcceptanceCaptureContract>& visible, Publisher publisher) {
    if (visible) harness.gate->setVisibleAcceptanceAvailable(*visible, std::nullopt);
    if (publisher == Publisher::none) harness.gate->activatePublisher(std::nullopt);
}

TEST(RuntimeAutocompleteLiveWiring, TabCaptureUpdatesReachTheGateOnlyWhileTheRuntimePublishes) {
    using GateCall = std::function<void(RuntimeTabCaptureGate&)>;
    const struct {
        const char* what;
        Update update;
        // What the update does to the gate; nothing when absent.
        GateCall call;
        // P's ghost text before the update.
        std::optional<SuggestionAcceptanceCaptureContract> visible = ready;
    } rows[] = {
        {"available", Update::available(next),
         [](RuntimeTabCaptureGate& gate) { gate.setVisibleAcceptanceAvailable(next, std::nullopt); }, std::nullopt},
        {"settle exact physical acceptance", Update::settleExactPhysicalAcceptance(ready),
         [](RuntimeTabCaptureGate& gate) { gate.settleExactPhysicalAcceptance(ready, std::nullopt); }, awaitingProof},
        {"unchanged", Update::unchanged(), nullptr},
        {"swallow until next state", Update::swallowUntilNextState(),
         [](RuntimeTabCaptureGate& gate) { gate.swallowPlainTabsUntilCaptureStateChanges(); }, std::nullopt},
        {"prepare replacement", Update::prepareReplacementAndSwallowUntilNextState(),
         [](RuntimeTabCaptureGate& gate) { gate.prepareReplacementAndSwallowPlainTabs(); }, std::nullopt},
        {"revoke", Update::revokeAndSwallowUntilNextState(),
         [](RuntimeTabCaptureGate& gate) { gate.revokeVisibleAcceptanceAndSwallowPlainTabs(); }},
        {"unavailable", Update::unavailable(),
         [](RuntimeTabCaptureGate& gate) { gate.setVisibleAcceptanceAvailable(std::nullopt, std::nullopt); }},
    };
    std::vector<GateView> activeViews;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        GateView untouched;
        {
            GateHarness harness;
            prepare(harness, row.visible, Publisher::thisRuntime);
            untouched = view(harness);
        }
        GateView expected = untouched;
        if (row.call) {
            GateHarness harness;
            prepare(harness, row.visible, Publisher::thisRuntime);
            row.call(*harness.gate);
            expected = view(harness);
        }
        {
            SCOPED_TRACE("this runtime publishes");
            GateHarness harness;
            prepare(harness, row.visible, Publisher::thisRuntime);
            Wiring::gateCallbacks(GateHarness::publisher, "com.apple.Notes", harness.gate).onTabCaptureUpdate(row.update);
            const GateView seen = view(harness);
            EXPECT_EQ(seen, expected);
            activeViews.push_back(seen);
        }
        for (const Publisher other : {Publisher::anotherRuntime, Publisher::none}) {
            SCOPED_TRACE(other == Publisher::none ? "no runtime publishes" : "another runtime publishes");
            GateView reference;
            {
                GateHarness harness;
                prepare(harness, row.visible, other);
                reference = view(harness);
            }
            GateHarness harness;
            prepare(harness, row.visible, other);
            Wiring::gateCallbacks(boundRuntime(other), "com.apple.Notes", harness.gate).onTabCaptureUpdate(row.update);
            EXPECT_EQ(view(harness), reference) << "nothing installed, nothing swallowed";
        }
    }
    ASSERT_EQ(activeViews.size(), 7u);
    EXPECT_EQ(activeViews[0].tab, KeystrokeEventDisposition::consumeAndEmit) << "a ready capture takes the Tab";
    EXPECT_EQ(activeViews[1].tab, KeystrokeEventDisposition::consumeAndEmit) << "a settled capture takes the Tab";
    EXPECT_TRUE(activeViews[2].hasVisibleAcceptance) << "unchanged keeps the capture";
    EXPECT_EQ(activeViews[2].tab, KeystrokeEventDisposition::consumeAndEmit);
    EXPECT_EQ(activeViews[3].tab, KeystrokeEventDisposition::consumeWithoutEmit) << "swallowed until the next state";
    EXPECT_EQ(activeViews[4].tab, KeystrokeEventDisposition::passThroughAndEmit) << "nothing to replace";
    EXPECT_FALSE(activeViews[6].hasVisibleAcceptance) << "unavailable removes the capture";
}

// Ghost text accepting `drawn` is up and a plain Tab captured it.
struct CapturedTab : GateHarness {
    SuggestionAcceptanceCaptureContract drawn = acceptanceCapture(" world", Readiness::ready, 1);
    CapturedTab() {
        drawSuggestion(drawn);
        EXPECT_EQ(tap.type(tap.tab()), KeystrokeEventDisposition::consumeAndEmit);
    }
};

TEST(RuntimeAutocompleteLiveWiring, SettlementAndTheOwnerCheckAnswerFalseForARuntimeThatDoesNotPublish) {
    {
        CapturedTab harness;
        ASSERT_TRUE(harness.gate->hasExactPhysicalAcceptanceOwner(harness.drawn.token));
        EXPECT_TRUE(Wiring::gateCallbacks(GateHarness::publisher, "com.apple.Notes", harness.gate)
                        .hasExactPhysicalAcceptanceOwner(harness.drawn.token));
        EXPECT_FALSE(Wiring::gateCallbacks("R", "com.apple.Notes", harness.gate)
                         .hasExactPhysicalAcceptanceOwner(harness.drawn.token));
    }
    for (const Publisher publisher : {Publisher::thisRuntime, Publisher::anotherRuntime, Publisher::none}) {
        SCOPED_TRACE(static_cast<int>(publisher));
        GateHarness harness;
        prepare(harness, awaitingProof, publisher);
        const auto callbacks = Wiring::gateCallbacks(boundRuntime(publisher), "com.apple.Notes", harness.gate);
        const bool publishes = publisher == Publisher::thisRuntime;
        EXPECT_EQ(callbacks.onExactPhysicalAcceptanceSettlement(ready), publishes);
        // Settled, the proven draft's Tab is taken at once; unsettled, it still waits for its proof.
        if (publisher != Publisher::none) {
            EXPECT_EQ(harness.tap.type(harness.tap.tab()) == KeystrokeEventDisposition::consumeAndEmit, publishes);
        }
    }
}

TEST(RuntimeAutocompleteLiveWiring, AReplacementRenderWaitsForACapturedAcceptanceWithoutAskingTheProduct) {
    int asked = 0;
    bool productDefers = false;
    auto product = [&] {
        ++asked;
        return productDefers;
    };
    {
        CapturedTab harness;
        ASSERT_TRUE(harness.gate->requiresPhysicalDisplayDeferral());
        EXPECT_TRUE(Wiring::replacementRenderDeferral(harness.gate, product)());
        EXPECT_EQ(asked, 0);
    }
    for (const bool defers : {false, true}) {
        GateHarness harness;
        productDefers = defers;
        asked = 0;
        EXPECT_EQ(Wiring::replacementRenderDeferral(harness.gate, product)(), defers);
        EXPECT_EQ(asked, 1);
    }
}

TEST(RuntimeAutocompleteLiveWiring, TheBuiltPipelineShowsItsSuggestionThroughTheGateOnlyForTheActivePublisher) {
    for (const bool publishes : {true, false}) {
        SCOPED_TRACE(publishes ? "this runtime publishes" : "another runtime publishes");
        GateHarness harness;
        auto backend = ScriptedInferenceBackend::make();
        backend->enqueue({.prefixes = {" world", " world again", " world again today"}});
        model_executor_testing::SelectedEngine selected{harness.executor, InferenceEngine::make(backend)};
        if (!publishes) harness.gate->activatePublisher("Q");
        auto output = std::make_shared<pipeline_testing::ScriptedOutputExecutor>();
        int productAsked = 0;
        std::shared_ptr<AutocompletePipeline> pipeline = Wiring::makeAutocompletePipeline(
            GateHarness::publisher, "com.apple.Notes", harness.gate, output, AutocompleteSessionConfiguration(5, 4), [&] {
                ++productAsked;
                return false;
            });

        const SuggestionSurfaceState surface = pipeline_testing::readySurface("Hello");
        const WritingAutocompleteContract writing = pipeline_testing::writingContract(surface);
        auto update = Task<RuntimeAutocompletePipelineMutationResult>::start(
            [pipeline, writing, surface]() -> Async<RuntimeAutocompletePipelineMutationResult> {
                co_return co_await pipeline->update(writing, surface, std::nullopt, std::nullopt, [] { return true; });
            });
        ASSERT_TRUE(model_executor_testing::drive(harness.executor, update));
        EXPECT_EQ(update.result(), RuntimeAutocompletePipelineMutationResult::committed);
        auto idle = Task<void>::start([pipeline]() -> Async<void> { co_await pipeline->waitForModelIdle(); });
        ASSERT_TRUE(model_executor_testing::drive(harness.executor, idle));
        harness.executor.runUntilIdle();

        ASSERT_EQ(backend->requests().size(), 1u) << "the executor runs on the application's selected engine";
        if (publishes) harness.gate->activatePublisher(GateHarness::publisher);
        EXPECT_EQ(output->screen.has_value(), publishes);
        EXPECT_EQ(harness.gate->hasVisibleAcceptance(GateHarness::processIdentifier), publishes);
        pipeline.reset();
        harness.executor.runUntilIdle();
    }
}

}  // namespace
}  // namespace corvaline::testing
