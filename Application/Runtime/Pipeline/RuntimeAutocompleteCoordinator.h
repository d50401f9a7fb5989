#pragma once

// The one object per supported app that decides when and how the app's focused text field is
// read again, and that hands what it read to the app's product pipeline. It keeps at most one
// pending refresh, merges or replaces requests against it, and fences every read against the
// host's text-mutation capture fence.
//
// `Root` is the app's root accessibility element, which the coordinator never reads: it only
// obtains it from `rootProvider` and passes it to the readers. `Pipeline` implements
// RuntimeAutocompletePipeline of its `ProductContract`.
//
// Main thread only, without a lock: every closure it is given runs on the main thread, and every
// task it starts holds it weakly and re-checks what it relies on after each suspension.
// Destroying it cancels nothing; its tasks find it gone and end. Create it with make().

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "Application/Runtime/Pipeline/HostTextMutationRetryReason.h"
#include "Application/Runtime/Pipeline/RuntimeAutocompletePipeline.h"
#include "Application/Runtime/Pipeline/RuntimeAutocompleteRefreshDelayPolicy.h"
#include "Application/Runtime/Pipeline/RuntimeAutocompleteRefreshPriority.h"
#include "Application/Runtime/Pipeline/RuntimeAutocompleteRefreshPurpose.h"
#include "Application/Runtime/Pipeline/RuntimeAutocompleteRefreshReadIntent.h"
#include "Application/Runtime/Pipeline/RuntimeAutocompleteRefreshRecords.h"
#include "Application/Runtime/Pipeline/RuntimeHostTextMutationReadFence.h"
#include "Application/Runtime/Pipeline/RuntimeSurfaceContractsReadResult.h"
#include "Application/Runtime/Pipeline/RuntimeSurfaceProofRefresh.h"
#include "AutoComplete/Policy/AutocompleteSurfaceSettlementPolicy.h"
#include "Platform/Core/Concurrency/Async.h"
#include "Platform/Core/Concurrency/MainThread.h"
#include "Platform/Core/Generation.h"

namespace corvaline {

template <class Root, class Pipeline>
class RuntimeAutocompleteCoordinator final
    : public std::enable_shared_from_this<RuntimeAutocompleteCoordinator<Root, Pipeline>> {
public:
    using ProductContract = typename Pipeline::ProductContract;
    static_assert(std::is_base_of_v<RuntimeAutocompletePipeline<ProductContract>, Pipeline>,
                  "the coordinator drives a RuntimeAutocompletePipeline");

    using Contracts = SurfaceContracts<ProductContract>;
    using ContractsReadResult = RuntimeSurfaceContractsReadResult<Contracts>;
    using Fields = std::map<std::string, std::string>;

    using RootProvider = std::function<std::optional<Root>(int32_t processIdentifier)>;
    using ActiveProcessIdentifier = std::function<std::optional<int32_t>()>;
    using AppBundleIdProvider = std::function<std::optional<std::string>()>;
    using HostObservationIsCurrent = std::function<bool(int32_t processIdentifier)>;
    using ContractsReader = std::function<Async<ContractsReadResult>(std::optional<Root> root, uint64_t revisionId)>;
    using SuggestionSurfaceReader =
        std::function<std::optional<SuggestionSurfaceState>(std::optional<Root> root, uint64_t revisionId)>;
    using ContractsDiagnosticFields = std::function<Fields(const Contracts& contracts)>;
    using MakeRevisionId = std::function<uint64_t()>;
    using ResetRuntime = std::function<Async<void>(std::optional<std::string> surfaceID, std::string reason)>;
    using RefreshDidComplete = std::function<Async<void>(int32_t processIdentifier, std::string reason)>;
    using PretypingWritingContextValidation = std::pair<int32_t, std::function<bool()>>;

    // One argument per stored field; the last two are requests that the standard settlement
    // policy's floors may raise.
    struct Arguments {
        std::shared_ptr<Pipeline> pipeline;
        std::string diagnosticNamespace;
        std::optional<std::string> appBundleId;
        AppBundleIdProvider appBundleIdProvider;
        RootProvider rootProvider;
        ActiveProcessIdentifier activeProcessIdentifier;
        HostObservationIsCurrent hostObservationIsCurrent;
        ContractsReader contractsReader;
        SuggestionSurfaceReader suggestionSurfaceReader;
        ContractsDiagnosticFields contractsDiagnosticFields;
        MakeRevisionId makeRevisionId;
        ResetRuntime resetRuntime;
        RefreshDidComplete refreshDidComplete;
        uint64_t defaultRefreshDelayNanoseconds = 0;
        int64_t firstSurfaceAcquisitionRetryLimit = 0;
    };

    // Builds the coordinator and installs its lease-expiration handler with the pipeline.
    static std::shared_ptr<RuntimeAutocompleteCoordinator> make(Arguments arguments) {
        CORVALINE_ASSERT_MAIN_THREAD();
        auto coordinator = std::make_shared<RuntimeAutocompleteCoordinator>(Private{}, std::move(arguments));
        std::weak_ptr<RuntimeAutocompleteCoordinator> weak = coordinator;
        coordinator->pipeline_->setWritingProjectionLeaseExpirationHandler(
            [weak](const WritingProjectionLeaseRevalidationRequirement& requirement) {
                if (std::shared_ptr<RuntimeAutocompleteCoordinator> alive = weak.lock()) {
                    alive->writingProjectionLeaseDidExpire(requirement);
                }
            });
        return coordinator;
    }

private:
    struct Private {};

public:
    RuntimeAutocompleteCoordinator(Private, Arguments arguments)
        : pipeline_(std::move(arguments.pipeline)),
          diagnosticNamespace_(std::move(arguments.diagnosticNamespace)),
          appBundleId_(std::move(arguments.appBundleId)),
          appBundleIdProvider_(std::move(arguments.appBundleIdProvider)),
          rootProvider_(std::move(arguments.rootProvider)),
          activeProcessIdentifier_(std::move(arguments.activeProcessIdentifier)),
          hostObservationIsCurrent_(std::move(arguments.hostObservationIsCurrent)),
          contractsReader_(std::move(arguments.contractsReader)),
          suggestionSurfaceReader_(std::move(arguments.suggestionSurfaceReader)),
          contractsDiagnosticFields_(std::move(arguments.contractsDiagnosticFields)),
          makeRevisionId_(std::move(arguments.makeRevisionId)),
          resetRuntime_(std::move(arguments.resetRuntime)),
          refreshDidComplete_(std::move(arguments.refreshDidComplete)),
          defaultRefreshDelayNanoseconds_(std::max(arguments.defaultRefreshDelayNanoseconds,
                                                   settlementPolicy().minimumRetryDelayNanoseconds())),
          firstSurfaceAcquisitionRetryLimit_(std::max({arguments.firstSurfaceAcquisitionRetryLimit,
                                                       settlementPolicy().firstSurfaceAcquisitionRetryLimit(), int64_t{0}})),
          viewportFullContextRecoveryQuietPeriodNanoseconds_(
              settlementPolicy().viewportFullContextRecoveryQuietPeriodNanoseconds()) {}

    RuntimeAutocompleteCoordinator(const RuntimeAutocompleteCoordinator&) = delete;
    RuntimeAutocompleteCoordinator& operator=(const RuntimeAutocompleteCoordinator&) = delete;

    static const AutocompleteSurfaceSettlementPolicy& settlementPolicy() {
        return AutocompleteSurfaceSettlementPolicy::premium();
    }

    // ---------------------------------------------------------------------------------------------
    // Fixed at construction.

    const std::shared_ptr<Pipeline>& pipeline() const { return pipeline_; }
    const std::string& diagnosticNamespace() const { return diagnosticNamespace_; }
    const std::optional<std::string>& appBundleId() const { return appBundleId_; }
    uint64_t defaultRefreshDelayNanoseconds() const { return defaultRefreshDelayNanoseconds_; }
    int64_t firstSurfaceAcquisitionRetryLimit() const { return firstSurfaceAcquisitionRetryLimit_; }
    uint64_t viewportFullContextRecoveryQuietPeriodNanoseconds() const {
        return viewportFullContextRecoveryQuietPeriodNanoseconds_;
    }

    // The app's bundle identifier as of now: the provider's answer for browser products, whose
    // app is the browser, else the fixed one.
    std::optional<std::string> currentAppBundleId() const {
        if (appBundleIdProvider_) return appBundleIdProvider_();
        return appBundleId_;
    }

    // ---------------------------------------------------------------------------------------------
    // Refresh state.

    const std::optional<PendingRuntimeAutocompleteRefresh>& pendingRefresh() const { return pendingRefresh_; }
    uint64_t refreshGeneration() const { return refreshGeneration_; }
    uint64_t nextPendingRefreshId() const { return nextPendingRefreshId_; }
    const std::optional<DisplaySettlementRetryState>& displaySettlementRetryState() const {
        return displaySettlementRetryState_;
    }
    const std::optional<PendingViewportFullContextRecovery>& pendingViewportFullContextRecovery() const {
        return pendingViewportFullContextRecovery_;
    }
    const std::optional<PendingWritingProjectionLeaseRevalidation>& pendingWritingProjectionLeaseRevalidation() const {
        return pendingWritingProjectionLeaseRevalidation_;
    }

    // The pipeline's stable writing projection aged past its lease while work still depended on
    // it. Revalidating it through a full-context read is the lease road's; until that road is
    // wired in, an expiry changes nothing here.
    void writingProjectionLeaseDidExpire(const WritingProjectionLeaseRevalidationRequirement& requirement) {
        CORVALINE_ASSERT_MAIN_THREAD();
        (void)requirement;
    }

    // ---------------------------------------------------------------------------------------------
    // Diagnostics: the event names of the two roads. Neither the events nor their fields reach a
    // log or a sink; should fields ever be recorded, user text goes in as its length only.

    std::string refreshEventName(std::string_view suffix) const { return eventName("Refresh", suffix); }
    std::string surfaceProofRefreshEventName(std::string_view suffix) const {
        return eventName("SurfaceProofRefresh", suffix);
    }
    void record(std::string_view suffix, const Fields& fields = {}) const {
        (void)refreshEventName(suffix);
        (void)fields;
    }
    void recordSurfaceProof(std::string_view suffix, const Fields& fields = {}) const {
        (void)surfaceProofRefreshEventName(suffix);
        (void)fields;
    }

private:
    std::string eventName(std::string_view road, std::string_view suffix) const {
        std::string name = "runtimePipeline.";
        name += diagnosticNamespace_;
        name += road;
        name += suffix;
        return name;
    }

    // Set once.
    std::shared_ptr<Pipeline> pipeline_;
    std::string diagnosticNamespace_;
    std::optional<std::string> appBundleId_;
    AppBundleIdProvider appBundleIdProvider_;
    RootProvider rootProvider_;
    ActiveProcessIdentifier activeProcessIdentifier_;
    HostObservationIsCurrent hostObservationIsCurrent_;
    ContractsReader contractsReader_;
    SuggestionSurfaceReader suggestionSurfaceReader_;
    ContractsDiagnosticFields contractsDiagnosticFields_;
    MakeRevisionId makeRevisionId_;
    ResetRuntime resetRuntime_;
    RefreshDidComplete refreshDidComplete_;
    uint64_t defaultRefreshDelayNanoseconds_;
    int64_t firstSurfaceAcquisitionRetryLimit_;
    uint64_t viewportFullContextRecoveryQuietPeriodNanoseconds_;

    // Mutable state.
    std::optional<PendingRuntimeAutocompleteRefresh> pendingRefresh_;
    std::optional<PendingViewportFullContextRecovery> pendingViewportFullContextRecovery_;
    std::optional<PendingWritingProjectionLeaseRevalidation> pendingWritingProjectionLeaseRevalidation_;
    std::optional<Task<void>> writingProjectionLeaseHostObservationRecheckTask_;
    std::optional<PendingWritingProjectionLeaseActiveProcessRecheck> writingProjectionLeaseActiveProcessRecheck_;
    uint64_t nextPendingRefreshId_ = 1;
    uint64_t refreshGeneration_ = 1;
    std::optional<DisplaySettlementRetryState> displaySettlementRetryState_;
    std::optional<PretypingWritingContextValidation> pretypingWritingContextValidation_;
};

}  // namespace corvaline
