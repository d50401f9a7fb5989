#include "Application/Services/Setup/OnboardingDemoAutocompleteService.h"

#include "Application/Runtime/Pipeline/TextMeasurement/AppKitAutocompleteTextMeasurer.h"
#include "Application/Runtime/Pipeline/Engine/AutocompleteModelExecuting.h"
#include "Application/Runtime/Pipeline/Engine/AutocompletePipeline.h"
#include "Application/Runtime/Telemetry/AutocompleteTelemetrySink.h"
#include "Diagnostics/DiagnosticLog.h"
#include "Platform/Core/Concurrency/MainThread.h"
#include "Platform/Core/Generation.h"
#include "Platform/Core/UnicodeText.h"
#include "Platform/Desktop/Workspace.h"
#include "Platform/Preferences/UserDefaults.h"
#include "SuggestionHandoff/SuggestionHandoffCoordinator.h"
#include "SuggestionHandoff/SuggestionSurfaceInjecting.h"
#include "SuggestionHandoff/SuggestionSurfaceRendering.h"
#include "SuggestionHandoff/SuggestionTextBytes.h"

namespace corvaline {

namespace {

using Status = OnboardingDemoAutocompleteStatus;
using Service = OnboardingDemoAutocompleteService;

// The demo's output executor: the coordinator renders, clears and injects through it, and it
// hands each request to the service (held weakly).
class OnboardingDemoSuggestionExecutor final : public SuggestionSurfaceRendering, public SuggestionSurfaceInjecting {
public:
    explicit OnboardingDemoSuggestionExecutor(std::weak_ptr<Service> service) : service_(std::move(service)) {}

    Async<SuggestionRenderResult> render(SuggestionDisplayPlan plan, SuggestionSurfaceState surfaceProof,
                                         std::shared_ptr<SuggestionRenderCommit> commit) override {
        if (service_.expired()) co_return commit->reject(SuggestionRenderRejectionReason::renderRejected(), [] {});
        std::weak_ptr<Service> weakService = service_;
        auto show = [weakService, plan, surfaceProof] {
            auto service = weakService.lock();
            return service && service->render(plan, surfaceProof).rendered();
        };
        auto rollback = [weakService, plan] {
            if (auto service = weakService.lock()) service->clear(plan, plan.surfaceID());
        };
        co_return commit->show(surfaceProof, show, rollback);
    }

    Async<bool> clear(SuggestionDisplayPlan plan, std::shared_ptr<SuggestionClearCommit> commit) override {
        std::weak_ptr<Service> weakService = service_;
        auto clearPlan = [weakService, plan] {
            if (auto service = weakService.lock()) service->clear(plan, plan.surfaceID());
        };
        co_return commit->perform(clearPlan);
    }

    Async<bool> clearSuggestion(std::optional<std::string> surfaceID, std::shared_ptr<SuggestionClearCommit> commit) override {
        std::weak_ptr<Service> weakService = service_;
        auto clearSurface = [weakService, surfaceID] {
            if (auto service = weakService.lock()) service->clear(std::nullopt, surfaceID);
        };
        co_return commit->perform(clearSurface);
    }

    Async<SuggestionInjectionResult> inject(SuggestionAuthorizedInjection injection, SuggestionSurfaceState,
                                            SuggestionSurfaceState,
                                            std::shared_ptr<const SuggestionInjectionPostAuthorization> postAuthorization,
                                            std::function<bool()> shouldContinue) override {
        if (!shouldContinue()) co_return SuggestionInjectionResult::notAttempted("cancelledBeforeDemoInjection");
        std::optional<SuggestionInjectionResult> kept;
        const bool posted = postAuthorization->post([&] {
            auto service = service_.lock();
            kept = service ? service->inject(injection.textToInject())
                           : SuggestionInjectionResult::notAttempted("demoServiceUnavailable");
            return kept->posted();
        });
        if (kept) co_return *kept;
        co_return SuggestionInjectionResult::notAttempted(posted ? "demoInjectionResolutionMissing"
                                                                 : "acceptanceInvalidatedBeforeDemoInjection");
    }

private:
    std::weak_ptr<Service> service_;
};

std::string demoDiagnosticAppBundleId() {
    return desktop::CurrentApplication::bundleIdentifier().value_or(std::string(UserDefaults::standardDomain)) +
           ".onboarding-demo";
}

}  // namespace

std::string_view name(const OnboardingDemoAutocompleteStatus& status) {
    static constexpr std::string_view names[] = {"failed", "idle", "waitingForStarter", "preparingSuggestion",
                                                 "suggestionVisible", "accepting"};
    return names[status.value.index()];
}

std::shared_ptr<Service> Service::make(std::shared_ptr<AutocompleteModelExecuting> modelExecutor,
                                       std::shared_ptr<const SuggestionInjectionPostAuthorization> acceptancePostAuthorization) {
    return std::make_shared<Service>(Private{}, std::move(modelExecutor), std::move(acceptancePostAuthorization));
}

Service::OnboardingDemoAutocompleteService(Private, std::shared_ptr<AutocompleteModelExecuting> modelExecutor,
                                           std::shared_ptr<const SuggestionInjectionPostAuthorization> acceptancePostAuthorization)
    : modelExecutor_(std::move(modelExecutor)), acceptancePostAuthorization_(std::move(acceptancePostAuthorization)) {}

Service::~OnboardingDemoAutocompleteService() {
    if (refreshTask_) refreshTask_->cancel();
}

SuggestionPlacement Service::demoPlacement() {
    return SuggestionPlacement{
        .composeFrame = {.x = 0, .y = 0, .width = 520, .height = 86},
        .caretRect = {.x = 0, .y = 0, .width = 1, .height = 20},
        .remainingInlineWidth = 430,
        .lineHeight = 20,
        .fontName = std::nullopt,
        .fontSize = 15,
    };
}

SuggestionSurfaceState Service::demoSurface(uint64_t revisionId, std::string draft) {
    return SuggestionSurfaceState{.surfaceID = std::string(surfaceID),
                                  .revisionId = revisionId,
                                  .surroundingContextObservationRevision = std::nullopt,
                                  .draft = std::move(draft),
                                  .placementReadiness = SuggestionPlacementReadiness::ready(demoPlacement()),
                                  .canInject = true,
                                  .proofKind = SuggestionSurfaceProofKind::live,
                                  .projectionBaseDraft = std::nullopt};
}

SuggestionSurfaceState Service::projectAcceptedDemoSurface(const std::string& acceptedText, const SuggestionSurfaceState& from) {
    SuggestionSurfaceState projected = from;
    projected.draft = from.draft + acceptedText;
    projected.proofKind = SuggestionSurfaceProofKind::projected;
    projected.projectionBaseDraft = from.proofKind == SuggestionSurfaceProofKind::projected && from.projectionBaseDraft
                                        ? *from.projectionBaseDraft
                                        : from.draft;
    return projected;
}

std::shared_ptr<AutocompletePipeline> Service::pipeline() {
    if (pipeline_) return pipeline_;
    auto executor = std::make_shared<OnboardingDemoSuggestionExecutor>(weak_from_this());
    auto coordinator = SuggestionHandoffCoordinator::make(executor, SuggestionHandoffCoordinator::ungatedDeferral(),
                                                          SuggestionHandoffCoordinator::ungatedClaimProvider(),
                                                          SuggestionHandoffCoordinator::ungatedCommitter());
    std::weak_ptr<Service> weakSelf = weak_from_this();
    AutocompletePipeline::Collaborators collaborators{
        .modelExecutor = modelExecutor_,
        .suggestionHandoff = coordinator,
        .acceptedSurfaceProjector =
            [](const SuggestionSurfaceState& surface, const std::string& acceptedText) {
                return projectAcceptedDemoSurface(acceptedText, surface);
            },
        // The practice is never counted as usage.
        .autocompleteTelemetry = std::make_shared<NoOpAutocompleteTelemetrySink>(),
        .diagnosticAppBundleId = demoDiagnosticAppBundleId(),
        .stableWritingProjectionMaximumAgeNanoseconds = stableWritingProjectionMaximumAgeNanoseconds,
    };
    pipeline_ = std::make_shared<AutocompletePipeline>(std::make_shared<AppKitAutocompleteTextMeasurer>(),
                                                       AutocompleteSessionConfiguration(8, 4), std::move(collaborators));
    // As an observer rather than the pipeline's Tab-capture handler: a product runtime's gate
    // learns the capture of a rendered suggestion from the hand-off's physical commit, which the
    // ungated committer ignores, so the render feedback reaches only the observers. They see
    // every other update too.
    pipeline_->appendTabCaptureUpdateObserver([weakSelf](const AutocompleteTabCaptureUpdate& update) {
        if (auto self = weakSelf.lock()) self->handleTabCaptureUpdate(update);
    });
    return pipeline_;
}

void Service::handleTabCaptureUpdate(const AutocompleteTabCaptureUpdate& update) {
    if (const auto* available = update.as<AutocompleteTabCaptureUpdate::Available>()) {
        if (available->contract.dispatchReadiness == SuggestionAcceptanceDispatchReadiness::ready) {
            visibleAcceptanceToken_ = available->contract.token;
        } else {
            visibleAcceptanceToken_.reset();
        }
        return;
    }
    if (update.is<AutocompleteTabCaptureUpdate::SettleExactPhysicalAcceptance>() ||
        update.is<AutocompleteTabCaptureUpdate::Unchanged>()) {
        return;
    }
    visibleAcceptanceToken_.reset();
}

void Service::setStatus(OnboardingDemoAutocompleteStatus status) {
    if (status == status_) return;
    status_ = std::move(status);
    if (StatusChanged handler = onStatusChanged_) handler(status_);
}

void Service::clearRenderedSuggestion() {
    hasVisibleSuggestion_ = false;
    renderedDisplayPlan_.reset();
    visibleAcceptanceToken_.reset();
    if (ClearSuggestion handler = onClearSuggestion_) handler();
}

bool Service::isStarter(std::string_view text) const { return SuggestionTextBytes::bytesEqual(text, starterText); }

OnboardingDemoAutocompleteStatus OnboardingDemoAutocompleteStatus::failed(std::string message) {
    return {Failed{std::move(message)}};
}

OnboardingDemoAutocompleteStatus OnboardingDemoAutocompleteStatus::idle() { return {Idle{}}; }

OnboardingDemoAutocompleteStatus OnboardingDemoAutocompleteStatus::waitingForStarter() { return {WaitingForStarter{}}; }

OnboardingDemoAutocompleteStatus OnboardingDemoAutocompleteStatus::preparingSuggestion() {
    return {PreparingSuggestion{}};
}

OnboardingDemoAutocompleteStatus OnboardingDemoAutocompleteStatus::suggestionVisible() { return {SuggestionVisible{}}; }

OnboardingDemoAutocompleteStatus OnboardingDemoAutocompleteStatus::accepting() { return {Accepting{}}; }

template class CaseVariant<
    OnboardingDemoAutocompleteStatus::Failed, OnboardingDemoAutocompleteStatus::Idle,
    OnboardingDemoAutocompleteStatus::WaitingForStarter,
    OnboardingDemoAutocompleteStatus::PreparingSuggestion,
    OnboardingDemoAutocompleteStatus::SuggestionVisible, OnboardingDemoAutocompleteStatus::Accepting>;

}  // namespace corvaline
