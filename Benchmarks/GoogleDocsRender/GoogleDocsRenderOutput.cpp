#include "Benchmarks/GoogleDocsRender/GoogleDocsRenderRoad.h"

#include "Apps/GoogleDocs/Chrome/Output/GoogleDocsChromeOutputExecutor.h"
#include "Platform/Core/Concurrency/Task.h"
#include "Platform/Core/Concurrency/TestExecutor.h"
#include "SuggestionHandoff/SuggestionRenderCommit.h"
#include "SurfaceAdapters/Browser/BrowserHosts.h"
#include "SurfaceAdapters/Injection/NativeKeyboardTextInjector.h"

#include <string>
#include <utility>

namespace corvaline::benchmarks::docs_render {

namespace {

// A render commit as the handoff coordinator makes one: show, or clear on a rejection or a moved
// placement.
std::shared_ptr<SuggestionRenderCommit> renderCommit() {
    return std::make_shared<SuggestionRenderCommit>(
        [](const SuggestionSurfaceState& rendered, const auto& physicalShow, const auto&) {
            return physicalShow() ? SuggestionRenderResult::rendered(rendered) : SuggestionRenderResult::rejected();
        },
        [](const SuggestionRenderRejectionReason& reason, const auto& physicalClear) {
            physicalClear();
            return SuggestionRenderResult::rejected(reason);
        },
        [](const SuggestionSurfaceState& current, const auto& physicalClear) {
            physicalClear();
            return SuggestionRenderResult::placementChanged(current);
        });
}

SuggestionDisplayPlan todayPlan(const SuggestionSurfaceState& proof) {
    const auto token = *SuggestionAcceptanceToken::make(3, proof.surfaceID, 5, 1, " today");
    return *SuggestionDisplayPlan::make(
        3, proof.surfaceID, 5, proof.draft, " today", {" today"}, 20,
        SuggestionAcceptanceCaptureContract{.token = token, .dispatchReadiness = SuggestionAcceptanceDispatchReadiness::ready});
}

}  // namespace

struct ChromeRenderRoad::Parts {
    std::shared_ptr<ChromeDocumentEnd> page;
    std::shared_ptr<GoogleDocsChromeOutputExecutor> output;
    SuggestionDisplayPlan plan;
};

ChromeRenderRoad::ChromeRenderRoad(std::shared_ptr<ChromeDocumentEnd> page) {
    auto output = GoogleDocsChromeOutputExecutor::make({
        .textInjector = std::make_shared<NativeKeyboardTextInjector>(),
        .canInjectIntoSurface = [](const SuggestionSurfaceState&) { return true; },
        .renderSurfaceAuthorizationProvider =
            [page = page.get()](const SuggestionSurfaceState& current, const SuggestionSurfaceState& rendered) {
                return page->renderAuthorization(current, rendered);
            },
        .diagnosticAppBundleId = std::string(chromeBrowserHost.bundleId),
        .diagnosticBrowserKind = "chrome",
    });
    auto plan = todayPlan(page->proof());
    parts_ = std::make_unique<Parts>(Parts{.page = std::move(page), .output = std::move(output), .plan = std::move(plan)});
}

ChromeRenderRoad::~ChromeRenderRoad() = default;

bool ChromeRenderRoad::render(TestExecutor& executor) {
    auto commit = renderCommit();
    const auto& output = parts_->output;
    const auto& plan = parts_->plan;
    const auto& proof = parts_->page->proof();
    auto task = Task<SuggestionRenderResult>::start([&]() -> Async<SuggestionRenderResult> {
        co_return co_await output->render(plan, proof, commit);
    });
    executor.runUntilIdle();
    return task.result().rendered();
}

}  // namespace corvaline::benchmarks::docs_render
