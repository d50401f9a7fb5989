#include "Application/Runtime/Startup/ApplicationModelEngine.h"
#include "Application/Runtime/Startup/ModelStartup.h"
#include "Application/Runtime/Startup/StartupPreflight.h"

#include "Diagnostics/DiagnosticLogCapture.h"
#include "Platform/Core/Concurrency/Task.h"
#include "Platform/Core/Concurrency/TestExecutor.h"
#include "Platform/Model/ScriptedInferenceBackend.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

TEST(StartupPreflight, probesOnlyWhenTrustedAndCountsTheTapReadyOnlyWithBothAbilitiesAndNoFailure) {
    TestExecutor executor;
    struct Case {
        bool trusted;
        InputEventAccessProbeReport probe;
        std::optional<std::string> front;
        InputEventAccessPreflightReport expected;
        std::string logTail;
    };
    const std::vector<Case> cases = {
        {false, InputEventAccessProbeReport::available(), "com.apple.Notes", {}, "accessibility=false, inputEventTapReady=false, inputEventFailure=nil"},
        {true, {.canCreateDefaultEventTap = true, .canPostEvents = false, .failure = std::nullopt}, std::nullopt, {.checked = true, .canCreateDefaultEventTap = true, .canPostEvents = false, .failure = std::nullopt}, "accessibility=true, inputEventTapReady=false, inputEventFailure=nil"},
        {true, {.canCreateDefaultEventTap = false, .canPostEvents = true, .failure = InputEventAccessProbeFailure::eventTapCleanupTimedOut}, "", {.checked = true, .canCreateDefaultEventTap = false, .canPostEvents = true, .failure = InputEventAccessProbeFailure::eventTapCleanupTimedOut}, "accessibility=true, inputEventTapReady=false, inputEventFailure=eventTapCleanupTimedOut"},
        {true, InputEventAccessProbeReport::available(), "com.apple.Notes", {.checked = true, .canCreateDefaultEventTap = true, .canPostEvents = true, .failure = std::nullopt}, "accessibility=true, inputEventTapReady=true, inputEventFailure=nil"},
    };
    for (const Case& c : cases) {
        DiagnosticLogCapture capture;
        int probes = 0;
        const StartupPreflightReport report = StartupPreflight::evaluate(
            [] { return false; }, [&] { return c.trusted; },
            [&] {
                ++probes;
                return c.probe;
            },
            [&] { return c.front; });
        EXPECT_EQ(probes, c.trusted ? 1 : 0);
        EXPECT_FALSE(report.modelsDownloaded);
        EXPECT_EQ(report.inputEventAccess, c.expected);
        // No front application, or one without an identifier, reads as none.
        EXPECT_EQ(report.inputStart.frontmostBundleId, c.front && !c.front->empty() ? c.front : std::nullopt);
        EXPECT_EQ(capture.lines(), (std::vector<std::string>{
                                       "[App] Startup preflight completed in 0.00ms: modelsDownloaded=false, " + c.logTail}));
    }
}

class ScriptedStartupEngine final : public ModelStartupEngine {
public:
    bool readyAfterLoad = true;
    std::optional<ModelReleaseDescriptor> descriptor;
    std::optional<std::string> failure;
    std::vector<std::string> calls;

    Async<void> load() override {
        calls.push_back("load");
        co_return;
    }
    Async<bool> ready() override {
        calls.push_back("ready");
        co_return readyAfterLoad;
    }
    Async<std::optional<ModelReleaseDescriptor>> loadedModelReleaseDescriptor() override {
        calls.push_back("descriptor");
        co_return descriptor;
    }
    Async<std::optional<std::string>> lastLoadFailureDescription() override {
        calls.push_back("failure");
        co_return failure;
    }
};

ModelStartupResult load(TestExecutor& executor, std::shared_ptr<ModelStartupEngine> engine) {
    auto task = Task<ModelStartupResult>::start([engine] { return ModelStartup::load(engine); });
    executor.runUntilIdle();
    return task.result();
}

TEST(ModelStartup, readsTheDescriptorOnlyAfterAReadyLoadAndTheFailureOnlyAfterAFailedOne) {
    TestExecutor executor;
    {
        DiagnosticLogCapture capture;
        auto engine = std::make_shared<ScriptedStartupEngine>();
        engine->descriptor = ModelReleaseDescriptor{.name = "en", .version = "1", .cacheNamespace = "en/1", .identity = "en@1+sha256:ab"};
        EXPECT_EQ(load(executor, engine), (ModelStartupResult{.ready = true,
                                                              .durationMs = 0,
                                                              .failureDescription = std::nullopt,
                                                              .descriptor = engine->descriptor}));
        EXPECT_EQ(engine->calls, (std::vector<std::string>{"load", "ready", "descriptor"}));
        EXPECT_EQ(capture.lines(), (std::vector<std::string>{"[App] Loading model...",
                                                             "[App] Model runtime ready: cacheNamespace=en/1, identity=en@1+sha256:ab"}));
    }
    {
        DiagnosticLogCapture capture;
        auto engine = std::make_shared<ScriptedStartupEngine>();
        EXPECT_TRUE(load(executor, engine).ready);
        EXPECT_EQ(capture.lines(), (std::vector<std::string>{"[App] Loading model..."}));
    }
    {
        auto engine = std::make_shared<ScriptedStartupEngine>();
        engine->readyAfterLoad = false;
        EXPECT_EQ(load(executor, engine).failureDescription, std::nullopt);
        EXPECT_EQ(engine->calls, (std::vector<std::string>{"load", "ready", "failure"}));
        engine->failure = "no database";
        EXPECT_EQ(load(executor, engine).failureDescription, "no database");
    }
}

TEST(ApplicationModelEngine, theStartupEngineLoadsTheSharedSelection) {
    TestExecutor executor;
    auto backend = ScriptedInferenceBackend::make();
    auto previous = InferenceEngine::replaceSharedForTesting(InferenceEngine::make(backend));
    ApplicationModelEngine::resetSelectionForTesting();
    backend->setLoadFailure("database missing");
    EXPECT_EQ(load(executor, ApplicationModelEngine::startupEngine()),
              (ModelStartupResult{.ready = false, .durationMs = 0, .failureDescription = "database missing"}));
    backend->setLoadFailure(std::nullopt);
    {
        DiagnosticLogCapture capture;
        EXPECT_TRUE(load(executor, ApplicationModelEngine::startupEngine()).ready);
        const ModelReleaseDescriptor descriptor = ScriptedInferenceBackend::scriptedDescriptor();
        EXPECT_EQ(capture.lines().back(), "[App] Model runtime ready: cacheNamespace=" + descriptor.cacheNamespace +
                                              ", identity=" + descriptor.identity);
    }
    EXPECT_EQ(backend->loadCount(), 2);
    InferenceEngine::replaceSharedForTesting(previous);
    ApplicationModelEngine::resetSelectionForTesting();
}

}  // namespace
}  // namespace corvaline
