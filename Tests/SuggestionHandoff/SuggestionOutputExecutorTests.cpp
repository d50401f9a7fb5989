#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Tests/SuggestionHandoff/HandoffFixtures.h"
#include "Platform/Core/Concurrency/Sleep.h"
#include "Platform/Core/Concurrency/Task.h"
#include "Platform/Core/Concurrency/TestExecutor.h"
#include "SuggestionHandoff/SuggestionInjectionProofResolver.h"
#include "SuggestionHandoff/SuggestionPlacementCompatibility.h"
#include "SuggestionHandoff/SuggestionRenderProofResolver.h"
#include "SuggestionHandoff/SuggestionSurfaceInjecting.h"
#include "SuggestionHandoff/SuggestionSurfaceRendering.h"

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using namespace std::chrono_literals;
using namespace testing_fixtures;

// An executor over a field the test controls. Reading the field takes a turn
// of the main executor; the render is then proved and handed to the commit,
// and the injection types one keyboard event per byte.
class FieldExecutor final : public SuggestionSurfaceRendering, public SuggestionSurfaceInjecting {
public:
    std::optional<SuggestionSurfaceState> field;
    int physicalShows = 0;
    int physicalClears = 0;
    std::string typed;
    std::function<void(const SuggestionKeyboardEventPostDestination&)> onPost;

    Async<SuggestionRenderResult> render(SuggestionDisplayPlan plan, SuggestionSurfaceState surfaceProof,
                                         std::shared_ptr<SuggestionRenderCommit> commit) override {
        co_await sleepFor(1ms);
        const auto resolution = SuggestionRenderProofResolver::resolve(surfaceProof, plan.expectedDraft(), field,
                                                                       plan.requiredInlineWidth());
        const auto physicalClear = [this] { ++physicalClears; };
        if (const auto* ready = resolution.as<SuggestionRenderProofResolution::Ready>()) {
            co_return commit->show(
                ready->surface, [this] { return ++physicalShows > 0; }, physicalClear);
        }
        if (const auto* moved = resolution.as<SuggestionRenderProofResolution::PlacementChanged>()) {
            co_return commit->reportPlacementChange(moved->surface, physicalClear);
        }
        co_return commit->reject(
            SuggestionRenderRejectionReason::renderProof(resolution.as<SuggestionRenderProofResolution::Rejected>()->rejection),
            physicalClear);
    }

    Async<bool> clear(SuggestionDisplayPlan, std::shared_ptr<SuggestionClearCommit> commit) override {
        co_return commit->perform([this] { ++physicalClears; });
    }

    Async<bool> clearSuggestion(std::optional<std::string>, std::shared_ptr<SuggestionClearCommit> commit) override {
        co_return commit->perform([this] { ++physicalClears; });
    }

    Async<SuggestionInjectionResult> inject(SuggestionAuthorizedInjection injection,
                                            SuggestionSurfaceState surfaceProof,
                                            SuggestionSurfaceState renderedSurfaceProof,
                                            std::shared_ptr<const SuggestionInjectionPostAuthorization> postAuthorization,
                                            std::function<bool()> shouldContinue) override {
        co_await sleepFor(1ms);
        if (!field || !SuggestionInjectionProofResolver::canInject(*field, surfaceProof, renderedSurfaceProof,
                                                                   SuggestionInjectionPlacementCompatibility::isCompatible)) {
            co_return SuggestionInjectionResult::notAttempted("surfaceProofRejected");
        }
        for (char byte : injection.textToInject()) {
            if (!shouldContinue()) {
                co_return typed.empty() ? SuggestionInjectionResult::failedBeforePosting("stopped", true)
                                        : SuggestionInjectionResult::failedAfterPosting("stopped");
            }
            const bool posted = postAuthorization->postKeyboardEvent([&](const auto& destination) {
                if (onPost) onPost(destination);
                typed += byte;
                return true;
            });
            if (!posted) {
                co_return typed.empty() ? SuggestionInjectionResult::failedBeforePosting("postRefused", true)
                                        : SuggestionInjectionResult::failedAfterPosting("postRefused");
            }
        }
        co_return SuggestionInjectionResult::posted("typed");
    }
};

std::shared_ptr<SuggestionRenderCommit> recordingCommit(std::vector<std::string>& calls) {
    return std::make_shared<SuggestionRenderCommit>(
        [&calls](const SuggestionSurfaceState& proof, const auto& physicalShow, const auto&) {
            calls.push_back("show");
            return physicalShow() ? SuggestionRenderResult::rendered(proof) : SuggestionRenderResult::rejected();
        },
        [&calls](const SuggestionRenderRejectionReason& reason, const auto& physicalClear) {
            calls.push_back("reject:" + reason.rawValue());
            physicalClear();
            return SuggestionRenderResult::rejected(reason);
        },
        [&calls](const SuggestionSurfaceState& proof, const auto& physicalClear) {
            calls.push_back("placementChanged");
            physicalClear();
            return SuggestionRenderResult::placementChanged(proof);
        });
}

SuggestionRenderResult runRender(TestExecutor& executor, std::shared_ptr<FieldExecutor> output,
                                 SuggestionSurfaceState proof, std::shared_ptr<SuggestionRenderCommit> commit) {
    auto task = Task<SuggestionRenderResult>::start([output, proof, commit]() -> Async<SuggestionRenderResult> {
        co_return co_await output->render(plan(), proof, commit);
    });
    executor.runUntilIdle();
    EXPECT_FALSE(task.isFinished());  // the field read is still pending
    executor.advance(1ms);
    return task.result();
}

TEST(SuggestionSurfaceRendering, ExecutorProvesAtTheLastMomentAndCommitsOnce) {
    TestExecutor executor;
    auto output = std::make_shared<FieldExecutor>();
    const auto proof = liveSurface("Thanks for the upd");

    std::vector<std::string> calls;
    output->field = proof;
    EXPECT_EQ(runRender(executor, output, proof, recordingCommit(calls)), SuggestionRenderResult::rendered(proof));
    EXPECT_EQ(output->physicalShows, 1);

    // The user kept typing while the field was being read.
    output->field = liveSurface("Thanks for the upda");
    EXPECT_EQ(runRender(executor, output, proof, recordingCommit(calls)),
              SuggestionRenderResult::rejected(
                  SuggestionRenderRejectionReason::renderProof(SuggestionRenderProofRejection::currentSurfaceDraftDiverged)));
    EXPECT_EQ(calls, (std::vector<std::string>{"show", "reject:renderProof.currentSurfaceDraftDiverged"}));
    EXPECT_EQ(output->physicalClears, 1);

    // A commit the coordinator already used answers cancelled and the screen stays as it is.
    auto used = recordingCommit(calls);
    used->reject(SuggestionRenderRejectionReason::supersededRenderClearedPriorDisplay(), [] {});
    output->field = proof;
    EXPECT_EQ(runRender(executor, output, proof, used), SuggestionRenderResult::cancelledBeforeCommit());
    EXPECT_EQ(output->physicalShows, 1);
}

// What the system decides for an executor's injection: the field must still be the rendered one,
// every event goes to the destination the authorization names, and the authorization refuses
// the next event once the acceptance is no longer current.
TEST(SuggestionSurfaceInjecting, TheAuthorizationDecidesWhereAndWhetherEachEventIsPosted) {
    TestExecutor executor;
    auto output = std::make_shared<FieldExecutor>();
    const auto surface = liveSurface("Thanks for the upd");
    output->field = surface;
    const auto injection = *SuggestionAuthorizedInjection::make(3, "slack:3f2a", 7, 1, "ate ", "ate ");

    bool current = true;
    std::vector<SuggestionKeyboardEventPostDestination> destinations;
    const auto authorization = SuggestionInjectionPostAuthorization::withUncheckedDestinationAndPasteboard(
        SuggestionKeyboardEventPostDestination::processIdentifier(4242),
        [&](const SuggestionInjectionPostAuthorization::PostingStep& step) { return current && step(); });
    output->onPost = [&](const SuggestionKeyboardEventPostDestination& destination) { destinations.push_back(destination); };

    const auto run = [&] {
        auto task = Task<SuggestionInjectionResult>::start([=]() -> Async<SuggestionInjectionResult> {
            co_return co_await output->inject(injection, surface, surface, authorization, [] { return true; });
        });
        executor.advance(1ms);
        return task.result();
    };

    EXPECT_EQ(run(), SuggestionInjectionResult::posted("typed"));
    EXPECT_EQ(output->typed, "ate ");
    EXPECT_EQ(destinations, std::vector<SuggestionKeyboardEventPostDestination>(
                                4, SuggestionKeyboardEventPostDestination::processIdentifier(4242)));

    // No longer current: the authorization runs no posting step at all.
    output->typed.clear();
    current = false;
    EXPECT_FALSE(run().posted());
    EXPECT_EQ(output->typed, "");

    // The field changed since the render: the injection proof refuses it before any event.
    current = true;
    output->field = liveSurface("Thanks for the upd!");
    EXPECT_EQ(run().completionKind(), "notAttempted");
    EXPECT_EQ(output->typed, "");
}

}  // namespace
}  // namespace corvaline
