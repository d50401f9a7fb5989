#pragma once

// Fakes for the start road on virtual time: a scripted input side, a download manager whose
// files and runs the test controls, a permission presenter answering from a script (or waiting
// for answer()), and a world that records every handler, load and unload in one list.

#include "Application/Runtime/AccessibilityPermissionCoordinator.h"
#include "Application/Runtime/CorvalineOrchestrator.h"
#include "Application/Runtime/ModelRecoveryCoordinator.h"
#include "Application/Runtime/OrchestratorInputControlling.h"
#include "Application/Services/Settings/AppSettings.h"
#include "Application/UI/State/AppState.h"
#include "Diagnostics/DiagnosticLogCapture.h"
#include "InputEvents/Models/InputMonitorError.h"
#include "Platform/Core/Concurrency/Continuation.h"
#include "Platform/Core/Concurrency/TestExecutor.h"
#include "Platform/Desktop/SimulatedDesktop.h"
#include "Platform/Preferences/TemporaryUserDefaults.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvaline::testing {

using Events = std::vector<std::string>;

// Holds awaiting coroutines until the test lets them go.
class Gate {
public:
    Async<void> wait() {
        auto hold = [this](Continuation<void> continuation) { held_.push_back(std::move(continuation)); };
        co_await withContinuation<void>(hold);
    }
    size_t waiting() const { return held_.size(); }
    void releaseOne() {
        ASSERT_FALSE(held_.empty());
        auto continuation = std::move(held_.front());
        held_.pop_front();
        continuation.resume();
    }

private:
    std::deque<Continuation<void>> held_;
};

class ScriptedInput final : public OrchestratorInputControlling {
public:
    explicit ScriptedInput(Events& events) : events_(events) {}
    std::deque<InputMonitorError::Case> startErrors;
    std::vector<InputStartPreflightReport> starts;

    Async<void> start(InputStartPreflightReport initialState, std::shared_ptr<AppState> appState, bool userPaused) override {
        events_.push_back(userPaused ? "input.start paused" : "input.start");
        starts.push_back(initialState);
        if (!startErrors.empty()) {
            auto error = startErrors.front();
            startErrors.pop_front();
            throw InputMonitorError(error);
        }
        // As the controller reports its running state.
        if (userPaused) appState->setPaused();
        else appState->setReady();
        co_return;
    }
    Async<void> stop() override {
        events_.push_back("input.stop");
        co_return;
    }
    void pause() override { events_.push_back("input.pause"); }
    void resume() override { events_.push_back("input.resume"); }
    void enterProcessImageChangedTerminalState(const std::string& source) override {
        events_.push_back("input.terminal " + source);
    }

private:
    Events& events_;
};

class FakeDownloadManager final : public ModelRecoveryDownloadManaging {
public:
    explicit FakeDownloadManager(Events& events) : events_(events) {}
    bool filesPresent = false;
    // What a run does: by default the files appear.
    bool runMakesFilesPresent = true;
    // The embedded model verified beside a chosen one: the chosen one installed or not, and
    // why not after a failed install (the files then count as present).
    bool embeddedVerified = false;
    bool chosenInstalled = false;
    std::optional<std::string> chosenProblem;
    // What a run does to the chosen model: installs it, or fails with this reason.
    std::optional<std::string> runChosenProblem;
    std::optional<ModelDownloadError> runError;
    // While set, runs wait for the gate.
    bool holdRuns = false;
    Gate runs;
    // Runs inside areModelsDownloaded(), before it answers.
    std::function<void()> onAsked;
    DownloadState state = DownloadState::idle();
    StateChangeHandler handler;

    DownloadState downloadState() const override { return state; }
    StateChangeHandler stateChangeHandler() const override { return handler; }
    void setStateChangeHandler(StateChangeHandler newHandler) override { handler = std::move(newHandler); }
    Async<void> downloadModels() override { co_await run("download"); }
    Async<void> repairModels() override { co_await run("repair"); }
    bool areModelsDownloaded() const override {
        if (onAsked) onAsked();
        return filesPresent;
    }
    bool isChosenModelInstalled() const override { return chosenInstalled; }
    bool canServeWhileChosenModelInstalls() const override { return embeddedVerified && !chosenInstalled; }
    std::optional<std::string> chosenModelProblem() const override { return chosenInstalled ? std::nullopt : chosenProblem; }
    void report(const DownloadState& newState) {
        state = newState;
        if (handler) handler(newState);
    }

private:
    Async<void> run(std::string kind) {
        events_.push_back(kind);
        if (holdRuns) co_await runs.wait();
        if (runError) throw *runError;
        if (runMakesFilesPresent) filesPresent = true;
        chosenProblem = runChosenProblem;
        chosenInstalled = !runChosenProblem;
    }
    Events& events_;
};

class ScriptedPermissionPresenter final : public AccessibilityPermissionPresenting {
public:
    using Decision = AccessibilityPermissionPresenterDecision;
    explicit ScriptedPermissionPresenter(Events& events) : events_(events) {}
    // Answers in order; with none left the alert waits for answer().
    std::deque<Decision> decisions;
    // Runs as an alert is shown, before it answers.
    std::function<void(const std::string&)> onShow;

    void openAccessibilitySettings() override { events_.push_back("openSettings"); }
    Async<Decision> showAccessibilityPermissionPrimer() override { co_return co_await show("primer"); }
    Async<Decision> showStaleTrustAlert() override { co_return co_await show("staleTrust"); }
    Async<Decision> showPermissionTimeoutAlert() override {
        const Decision decision = co_await show("timeout");
        if (decision == Decision::retry) openAccessibilitySettings();
        co_return decision;
    }
    void terminateApplication() override { events_.push_back("terminate"); }

    size_t waitingAlerts() const { return waiting_.size(); }
    void answer(Decision decision) {
        ASSERT_FALSE(waiting_.empty());
        auto continuation = std::move(waiting_.front());
        waiting_.pop_front();
        continuation.resume(decision);
    }

private:
    Async<Decision> show(std::string alert) {
        events_.push_back(alert);
        if (onShow) onShow(alert);
        if (!decisions.empty()) {
            const Decision decision = decisions.front();
            decisions.pop_front();
            co_return decision;
        }
        auto hold = [this](Continuation<Decision> continuation) { waiting_.push_back(std::move(continuation)); };
        co_return co_await withContinuation<Decision>(hold);
    }
    Events& events_;
    std::deque<Continuation<Decision>> waiting_;
};

// Keeps the [App] and [ModelRecovery] lines of a capture, in order.
inline std::vector<std::string> roadLines(const DiagnosticLogCapture& capture) {
    std::vector<std::string> lines;
    for (const auto& line : capture.lines()) {
        if (line.rfind("[App] ", 0) == 0 || line.rfind("[ModelRecovery] ", 0) == 0) lines.push_back(line);
    }
    return lines;
}

}  // namespace corvaline::testing
