#pragma once

// The setup service over fakes on virtual time: a download manager the test scripts (the
// start road's fake), a trust check it flips, and an input-event access probe that runs on a
// worker pool of its own and, while held, blocks until the test lets it answer.

#include "Accessibility/AccessibilityTrustRequesting.h"
#include "Application/Services/Setup/OnboardingSetupService.h"
#include "Application/Services/Setup/OnboardingSetupSettingsProviding.h"
#include "Platform/Core/Concurrency/ThreadSafety.h"
#include "Platform/Core/Concurrency/WorkerPool.h"
#include "Platform/Desktop/SimulatedDesktop.h"
#include "Tests/Application/Runtime/OrchestratorTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <thread>

namespace corvaline::testing {

class FlippableTrust final : public AccessibilityTrustRequesting {
public:
    bool trusted = false;
    bool isTrusted() const override { return trusted; }
};

class RecordingSettings final : public OnboardingSetupSettingsProviding {
public:
    int disabledPredictions = 0;
    void disableSystemInlinePredictions() override { ++disabledPredictions; }
};

// Answers from its list (available once the list is empty). Any thread.
class ScriptedProbe {
public:
    void answerNext(InputEventAccessProbeReport report) {
        MutexLock lock(mutex_);
        reports_.push_back(report);
    }
    // While held, a probe blocks until release().
    void hold() {
        MutexLock lock(mutex_);
        held_ = true;
    }
    void release() {
        {
            MutexLock lock(mutex_);
            held_ = false;
        }
        changed_.notify_all();
    }
    int calls() const {
        MutexLock lock(mutex_);
        return calls_;
    }
    bool ranOnlyOffTheMainThread() const {
        MutexLock lock(mutex_);
        return !ranOnMainThread_;
    }

    InputEventAccessProbeReport operator()() {
        UniqueMutexLock lock(mutex_);
        ++calls_;
        if (std::this_thread::get_id() == mainThread_) ranOnMainThread_ = true;
        lock.waitFor(changed_, std::chrono::seconds(10), [this]() REQUIRES(mutex_) { return !held_; });
        if (reports_.empty()) return InputEventAccessProbeReport::available();
        const InputEventAccessProbeReport report = reports_.front();
        reports_.pop_front();
        return report;
    }

private:
    mutable Mutex mutex_;
    std::condition_variable changed_;
    std::deque<InputEventAccessProbeReport> reports_ GUARDED_BY(mutex_);
    bool held_ GUARDED_BY(mutex_) = false;
    int calls_ GUARDED_BY(mutex_) = 0;
    bool ranOnMainThread_ GUARDED_BY(mutex_) = false;
    std::thread::id mainThread_ = std::this_thread::get_id();
};

class OnboardingSetupTest : public ::testing::Test {
protected:
    OnboardingSetupTest() { desktop::SimulatedDesktop::shared().reset(); }
    ~OnboardingSetupTest() override {
        probe->release();
        EXPECT_TRUE(probeWorkers->waitUntilIdle(std::chrono::seconds(10)));
        desktop::SimulatedDesktop::shared().reset();
    }

    std::shared_ptr<OnboardingSetupService> makeService() {
        std::weak_ptr<FakeDownloadManager> weakManager = manager;
        return OnboardingSetupService::make({
            .downloadManager = manager,
            .settings = settings,
            .modelsAreDownloadedProvider = [weakManager] { return weakManager.lock()->areModelsDownloaded(); },
            .accessibilityTrustRequester = trust,
            .inputEventAccessProbe = [probe = probe] { return (*probe)(); },
            .probeWorkers = probeWorkers,
        });
    }

    // Lets the worker's probes answer and runs what they resumed.
    void finishProbes() {
        probe->release();
        ASSERT_TRUE(probeWorkers->waitUntilIdle(std::chrono::seconds(10)));
        executor.runUntilIdle();
    }

    static ModelDownloadManager::DownloadState progress(std::string status, double fraction, bool determinate) {
        ModelDownloadManager::DownloadProgress report;
        report.phase = ModelDownloadManager::DownloadPhase::downloading;
        report.statusText = std::move(status);
        report.fraction = fraction;
        report.isFractionDeterminate = determinate;
        report.attempt = 1;
        report.maxAttempts = 3;
        return ModelDownloadManager::DownloadState::progress(report);
    }

    TestExecutor executor;
    Events events;
    std::shared_ptr<FakeDownloadManager> manager = std::make_shared<FakeDownloadManager>(events);
    std::shared_ptr<RecordingSettings> settings = std::make_shared<RecordingSettings>();
    std::shared_ptr<FlippableTrust> trust = std::make_shared<FlippableTrust>();
    std::shared_ptr<ScriptedProbe> probe = std::make_shared<ScriptedProbe>();
    std::shared_ptr<WorkerPool> probeWorkers = std::make_shared<WorkerPool>("com.corvaline.tests.probe", 2);
};

}  // namespace corvaline::testing
