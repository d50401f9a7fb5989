#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Application/Runtime/Pipeline/AutocompleteIdleModelPreparationToken.h"
#include "Application/Runtime/Pipeline/AutocompleteModelExecuting.h"
#include "Application/Runtime/Pipeline/AutocompleteModelExecutionOutcome.h"
#include "Application/Runtime/Pipeline/AutocompleteProvenModelPrefixMailbox.h"
#include "Application/Runtime/Pipeline/RuntimeAutocompletePipelineMutationResult.h"
#include "Application/Runtime/Pipeline/RuntimeHostTextMutationCommitFence.h"
#include "Application/Runtime/Pipeline/RuntimePhysicalSuggestionClearSettlement.h"
#include "Application/Services/AppAnalytics/AutocompleteTelemetrySink.h"
#include "AutoComplete/Session/AutocompleteSession.h"
#include "AutoComplete/Session/AutocompleteSessionUpdate.h"
#include "Platform/Core/Concurrency/Async.h"
#include "Platform/Core/Concurrency/Continuation.h"
#include "Platform/Core/Concurrency/Task.h"
#include "SuggestionHandoff/SuggestionHandoffCoordinator.h"

namespace corvaline {

// The one owner of a product runtime's suggestion state: its session value, the app's hand-off
// coordinator and the model executor. Every change of the session runs under a session-mutation
// ticket, one at a time, and the update the session answers is carried out before the next change
// starts: model scheduling, the display through the hand-off, Tab capture and the read scope.
//
// Main thread only. Tickets, not locks, serialize the changes; a change keeps its ticket across
// its suspensions. An operation in progress keeps the pipeline alive once it holds its ticket;
// waiting for a ticket, the model's tasks and the hand-off's callbacks hold it weakly, and a
// waiter still queued when the pipeline goes is resumed to find it gone. Create it with
// std::make_shared.
class AutocompletePipeline final : public std::enable_shared_from_this<AutocompletePipeline> {
public:
    // The field as it is expected to read once `acceptedText` has been typed into it.
    using AcceptedSurfaceProjector =
        std::function<SuggestionSurfaceState(const SuggestionSurfaceState& surface, const std::string& acceptedText)>;
    using TabCaptureUpdateHandler = std::function<void(const AutocompleteTabCaptureUpdate& update)>;
    // Settles an exact physical acceptance on the input side; answers whether it did.
    using ExactPhysicalAcceptanceSettlementApplier = std::function<bool(const SuggestionAcceptanceCaptureContract& contract)>;
    using ExactPhysicalAcceptanceOwnerValidator = std::function<bool(const SuggestionAcceptanceToken& token)>;
    using ModelExecutionOutcomeObserver = std::function<void(const AutocompleteModelExecutionOutcome& outcome)>;
    // May be called on any thread.
    using UptimeNanoseconds = std::function<uint64_t()>;
    using ShouldApply = std::function<bool()>;

    static constexpr uint64_t defaultStableWritingProjectionMaximumAgeNanoseconds = 5'000'000'000;

    // Everything but the session, in the order the runtime wiring hands it over.
    struct Collaborators {
        std::shared_ptr<AutocompleteModelExecuting> modelExecutor;
        std::shared_ptr<SuggestionHandoffCoordinator> suggestionHandoff;
        AcceptedSurfaceProjector acceptedSurfaceProjector;
        TabCaptureUpdateHandler onTabCaptureUpdate{};
        ExactPhysicalAcceptanceSettlementApplier onExactPhysicalAcceptanceSettlement{};
        ExactPhysicalAcceptanceOwnerValidator hasExactPhysicalAcceptanceOwner{};
        ModelExecutionOutcomeObserver onModelExecutionCompleted{};
        // Absent: a sink that records nothing.
        std::shared_ptr<AutocompleteTelemetrySink> autocompleteTelemetry{};
        std::optional<std::string> diagnosticAppBundleId{};
        uint64_t stableWritingProjectionMaximumAgeNanoseconds = defaultStableWritingProjectionMaximumAgeNanoseconds;
        // Absent: the clock's monotonic uptime.
        UptimeNanoseconds uptimeNanoseconds{};
    };

    AutocompletePipeline(std::shared_ptr<AutocompleteTextMeasuring> textMeasurer,
                         AutocompleteSessionConfiguration configuration, Collaborators collaborators);
    AutocompletePipeline(AutocompleteSession session, Collaborators collaborators);
    ~AutocompletePipeline();

    AutocompletePipeline(const AutocompletePipeline&) = delete;
    AutocompletePipeline& operator=(const AutocompletePipeline&) = delete;

    // ---------------------------------------------------------------------------------------------
    // The full update (AutocompletePipeline.cpp).

    // A new writing contract with a fresh full read of the field. With a commit fence the session
    // changes only while the host's text-mutation fence still matches it; `shouldApply` is asked
    // before the ticket, when it is granted, and just before the change.
    Async<RuntimeAutocompletePipelineMutationResult> update(WritingAutocompleteContract writing,
                                                            SuggestionSurfaceState surface,
                                                            std::optional<SuggestionInteraction> interaction,
                                                            std::optional<RuntimeHostTextMutationCommitFence> commitFence,
                                                            ShouldApply shouldApply);
    // The same without a fence or a guard (the onboarding demo).
    Async<void> update(WritingAutocompleteContract writing, SuggestionSurfaceState surface,
                       std::optional<SuggestionInteraction> interaction);

    // ---------------------------------------------------------------------------------------------
    // Read-only state.

    AutocompleteReadScope preferredReadScope() const;
    uint64_t fullContextReadRequestGeneration() const { return fullContextReadRequestGeneration_; }
    const std::optional<AutocompleteFullContextRecoveryObligation>& fullContextRecoveryObligation() const {
        return session_.fullContextRecoveryObligation;
    }
    const std::optional<SuggestionSurfaceState>& currentSurfaceProof() const { return acceptedSurfaceProof_; }
    bool hasVisibleRenderedDisplay() const { return session_.hasVisibleRenderedDisplay(); }
    bool hasPhysicallyRenderedDisplay() const;
    const AutocompleteSession& session() const { return session_; }
    const std::optional<AutocompleteSession>& physicallyRenderedSession() const { return physicallyRenderedSession_; }
    uint64_t sessionMutationGeneration() const { return sessionMutationGeneration_; }
    const std::optional<std::string>& diagnosticAppBundleId() const {
        return diagnosticAppBundleIdOverride_ ? diagnosticAppBundleIdOverride_ : defaultDiagnosticAppBundleId_;
    }

    // Observers are called in the order they were added and are never removed.
    void appendTabCaptureUpdateObserver(TabCaptureUpdateHandler observer);
    // Kept for diagnostics only.
    void setDiagnosticAppBundleId(std::optional<std::string> appBundleId);

    // ---------------------------------------------------------------------------------------------
    // Writing projection lease (AutocompletePipeline+WritingProjection.cpp). No expiration handler
    // can be installed yet: acceptance on a surface is always allowed and nothing is retained.

    bool writingProjectionLeaseAllowsAcceptance(std::string_view surfaceID) const;

    // ---------------------------------------------------------------------------------------------
    // The model road (AutocompletePipeline+ModelRoad.cpp).

    // Returns once no model task remains, including ones started from the queue meanwhile.
    Async<void> waitForModelIdle();
    // Asks the executor's idle preparation at most once per focus routing identifier, and only
    // while the accepted proof is live.
    void noteProvenSupportedSurfaceFocus(const AutocompleteIdleModelPreparationToken& token);
    // Stops whatever runs or waits, whether or not it belongs to the session.
    void hardCancelActiveModelRequest(AutocompleteCancellationCachePolicy cachePolicy, std::string_view reason);

    // ---------------------------------------------------------------------------------------------
    // Reset and runtime cancellation (AutocompletePipeline+Reset.cpp).

    // Cancels the model work, forgets the accepted proof and the writing projection, clears what is
    // shown through the ledger, resets the session to idle and commits its update. Runs as a
    // session mutation; false when `shouldContinue` stopped it (asked when the ticket is granted
    // and after the clear).
    Async<bool> reset(std::optional<std::string> surfaceID, std::string reason, std::function<bool()> shouldContinue,
                      std::optional<AutocompleteCancellationCachePolicy> cancellationCachePolicyOverride);
    // The same cancellation, with the session's state machine left as it is. It takes no ticket
    // and runs at once, so its clear relies on nothing else changing the ledger meanwhile: runtime
    // coordination calls it only once an acceptance has ended, never during one. The reason, the
    // source label and the flag describe the cancellation; they do not change it.
    Async<void> cancelRuntimeWork(std::optional<std::string> surfaceID, std::string reason,
                                  AutocompleteCancellationCachePolicy cachePolicy, std::string cachePolicySource,
                                  bool nilSurfacePreservedActiveCache);

    // ---------------------------------------------------------------------------------------------
    // Physical display clearing and the deferred display retry (AutocompletePipeline+DisplayClear.cpp).

    // Clears whatever is on screen, under a ticket.
    Async<RuntimePhysicalSuggestionClearSettlement> clearPhysicalSuggestionDisplay();
    // Carries out a display commit deferred while physical input was held; true when something
    // was committed (and a deferred settlement being resolved is now resolved).
    Async<bool> retryDeferredDisplayCommit();

    // Whether a clear without a surface proof keeps the accepted proof and the projection anchor.
    bool isSoftSameSurfaceClear(const AutocompleteSessionUpdate& update) const;

private:
    // Tests reach the model road and the render rule directly through it.
    friend struct AutocompletePipelineTestAccess;

    struct PendingSessionMutation {
        uint64_t ticket = 0;
        bool resolvesDeferredPhysicalDisplaySettlement = false;
        Continuation<void> continuation;
    };

    // A granted ticket and the pipeline it was granted by; no pipeline when it went away first.
    struct SessionMutationTicket {
        std::shared_ptr<AutocompletePipeline> pipeline;
        uint64_t ticket = 0;
    };

    struct DeferredPhysicalDisplaySettlement {
        uint64_t applyEpoch = 0;
        std::optional<AutocompleteSessionUpdate> blockedModelSchedulingUpdate;
        AutocompleteTabCaptureUpdate tabCapture = AutocompleteTabCaptureUpdate::unchanged();
        std::optional<std::string> clearSurfaceID;
        AutocompleteReadScope requiredReadScope = AutocompleteReadScope::fullContext;
        bool ownsRootApplyTransaction = false;
        std::optional<std::string> traceId;
    };

    struct PhysicalDisplayClearSettlement {
        SuggestionClearOutcome outcome = SuggestionClearOutcome::notCommitted;
    };

    struct TracedModelRequest {
        AutocompleteModelRequest request;
        std::optional<std::string> traceId;
    };

    // How an apply was called.
    struct ApplyArguments {
        bool respectCurrentTaskCancellation = true;
        std::optional<std::string> traceId;
        std::optional<uint64_t> reusingApplyEpoch;
        int64_t placementRefitDepth = 0;
        bool resolvingDeferredPhysicalDisplaySettlement = false;
    };

    // One apply in progress: its arguments, its epoch, and whether its model scheduling ran early.
    struct ApplyState {
        ApplyArguments arguments;
        uint64_t epoch = 0;
        bool modelSchedulingRan = false;
        bool isRoot() const { return !arguments.reusingApplyEpoch.has_value(); }
    };

    // Shared by a show and its render callback while the apply is suspended in the hand-off.
    struct RenderFeedbackCells {
        std::optional<AutocompleteSessionUpdate> feedback;
        bool resolved = false;
    };

    // From 0 or the largest value to 1, else one up: never 0 once advanced.
    static void advance(uint64_t& counter);

    // ---------------------------------------------------------------------------------------------
    // Tickets (AutocompletePipeline.cpp).

    static Async<SessionMutationTicket> beginSessionMutationProcessing(std::weak_ptr<AutocompletePipeline> pipeline,
                                                                      bool resolvesDeferredPhysicalDisplaySettlement);
    void activateSessionMutationTicket(uint64_t ticket);
    void resumeNextSessionMutationIfPossible();
    void endSessionMutation(uint64_t ticket);
    static Async<RuntimeAutocompletePipelineMutationResult> updateOperation(
        std::weak_ptr<AutocompletePipeline> pipeline, WritingAutocompleteContract writing, SuggestionSurfaceState surface,
        std::optional<SuggestionInteraction> interaction, std::optional<RuntimeHostTextMutationCommitFence> commitFence,
        ShouldApply shouldApply);
    void bootstrapFromHandoff();

    // Acceptance-start gating is not built yet: no lease, waiter or transaction ever exists.
    bool hasActiveAcceptanceTransaction() const { return false; }
    bool hasAcceptanceStartLease() const { return false; }
    bool hasAcceptanceStartWaiters() const { return false; }
    void resumeAcceptanceStartStateWaiters() {}

    // ---------------------------------------------------------------------------------------------
    // Applying session updates (AutocompletePipeline+Apply.cpp).

    Async<void> apply(AutocompleteSessionUpdate update, ApplyArguments arguments);
    Async<void> applyFinish(AutocompleteSessionUpdate update, ApplyState state);
    void abandon(const AutocompleteSessionUpdate& update);
    void applyTabCapture(const AutocompleteTabCaptureUpdate& update);
    void publishToTabCaptureObservers(const AutocompleteTabCaptureUpdate& update);
    void applyExactPhysicalAcceptanceSettlement(const AutocompleteExactPhysicalAcceptanceSettlement& settlement,
                                                const std::optional<std::string>& traceId);
    bool mustCommitPhysicalClearBeforeModelScheduling(const AutocompleteSessionUpdate& update) const;
    bool shouldApplyModelSchedulingBeforeDisplay(const AutocompleteSessionUpdate& update) const;
    void applyModelScheduling(const AutocompleteSessionUpdate& update, const std::optional<std::string>& traceId);
    void recordDeferredPhysicalDisplaySettlement(const AutocompleteSessionUpdate& update, const ApplyState& state,
                                                 const std::optional<std::string>& clearSurfaceID);
    Async<void> completeDeferredPhysicalDisplaySettlement(uint64_t applyEpoch);
    void commitRootApplyReadScope(AutocompleteReadScope scope);
    void acceptSurfaceProof(const SuggestionSurfaceState& proof);

    // ---------------------------------------------------------------------------------------------
    // Show commits and render feedback (AutocompletePipeline+Show.cpp).

    Async<void> applyShow(AutocompleteSessionUpdate update, SuggestionDisplayPlan plan,
                          std::optional<SuggestionOpportunity> opportunity, ApplyState state);
    bool resolveRender(const SuggestionInteraction& interaction, const std::string& surfaceID,
                       const SuggestionDisplayPlan& expectedDisplayPlan, AutocompleteDisplayOperationID operationID,
                       RenderFeedbackCells& cells);
    static bool renderFeedbackAuthorizesPhysicalOutcome(const SuggestionInteraction& interaction,
                                                        const AutocompleteSessionUpdate& feedbackUpdate,
                                                        const SuggestionDisplayPlan& expectedDisplayPlan);
    void commitRenderFeedbackSynchronously(const AutocompleteSessionUpdate& update, bool applyTabCapture);

    // ---------------------------------------------------------------------------------------------
    // The model road (AutocompletePipeline+ModelRoad.cpp).

    static bool modelRequestsAreEquivalent(const AutocompleteModelRequest& a, const AutocompleteModelRequest& b);
    bool coalesceEquivalentActiveModelRequest(const TracedModelRequest& traced, std::string_view reason);
    void schedule(const AutocompleteModelRequest& request, const std::optional<std::string>& traceId);
    void replaceActiveModelRequest(const AutocompleteModelRequest& request,
                                   AutocompleteCancellationCachePolicy cachePolicy, std::string_view reason,
                                   const std::optional<std::string>& traceId);
    void cancelActiveModelRequest(AutocompleteCancellationCachePolicy cachePolicy, std::string_view reason);
    bool cancelRuntimeModelRequest(uint64_t requestID, AutocompleteCancellationCachePolicy cachePolicy);
    void refreshActiveModelProgressInterest();
    void start(const TracedModelRequest& traced);
    void startQueuedModelRequestIfIdle();
    bool startQueuedRequestBeforeExecuting(const AutocompleteModelRequest& request);
    void clearActiveModelRequest();
    TracedModelRequest deliveredModelRequest(const TracedModelRequest& traced) const;
    bool acceptsModelProgress(uint64_t requestID) const;
    static Async<void> runModelTask(std::weak_ptr<AutocompletePipeline> pipeline, TracedModelRequest traced,
                                    std::shared_ptr<AutocompleteProvenModelPrefixMailbox> mailbox,
                                    std::shared_ptr<AutocompleteModelExecuting> executor,
                                    ModelExecutionOutcomeObserver observer);
    static Async<void> consumeModelProgress(std::weak_ptr<AutocompletePipeline> pipeline,
                                            std::shared_ptr<AutocompleteProvenModelPrefixMailbox> mailbox,
                                            TracedModelRequest traced);
    static Async<void> receiveModelProgress(std::weak_ptr<AutocompletePipeline> pipeline,
                                            AutocompleteProvenModelPrefix prefix, TracedModelRequest traced);
    static Async<void> complete(std::weak_ptr<AutocompletePipeline> pipeline, TracedModelRequest traced,
                                AutocompleteModelExecutionOutcome outcome);
    static Async<void> waitForModelIdleOperation(std::weak_ptr<AutocompletePipeline> pipeline);

    // ---------------------------------------------------------------------------------------------
    // Writing projection lease seams (AutocompletePipeline+WritingProjection.cpp).

    void updateWritingProjectionAnchor(const WritingAutocompleteContract& writing, const SuggestionSurfaceState& surface,
                                       const std::optional<RuntimeHostTextMutationCommitFence>& commitFence);
    void invalidateWritingProjectionAnchorIfNeeded(const SuggestionSurfaceState& proof);
    void clearWritingProjectionAnchor();
    void publishRetainedWritingProjectionLeaseRevalidationIfNeeded();
    bool hasWritingProjectionLeaseExpirationHandler() const { return false; }
    bool hasContextSensitiveWritingProjectionLeaseWork() const;

    // ---------------------------------------------------------------------------------------------
    // Physical display clearing (AutocompletePipeline+DisplayClear.cpp).

    Async<PhysicalDisplayClearSettlement> settlePhysicalDisplayClear(std::optional<std::string> surfaceID);
    static Async<RuntimePhysicalSuggestionClearSettlement> clearPhysicalSuggestionDisplayOperation(
        std::weak_ptr<AutocompletePipeline> pipeline);
    static Async<bool> retryDeferredDisplayCommitOperation(std::weak_ptr<AutocompletePipeline> pipeline);

    // ---------------------------------------------------------------------------------------------
    // Reset and runtime cancellation (AutocompletePipeline+Reset.cpp).

    // Whether cancelling keeps the engine's prompt cache; the label and the flag only describe it.
    struct RuntimeCancellationCachePolicyDecision {
        AutocompleteCancellationCachePolicy cachePolicy = AutocompleteCancellationCachePolicy::invalidateCache;
        std::string cachePolicySource;
        bool nilSurfacePreservedActiveCache = false;
    };

    RuntimeCancellationCachePolicyDecision cancellationCachePolicyDecision(const std::optional<std::string>& surfaceID,
                                                                           std::string_view source) const;
    // The shared core: cancel the model work, drop what the runtime holds for the surface, then
    // settle the clear. The caller holds the pipeline alive.
    Async<void> cancelRuntimeWorkAndClear(std::optional<std::string> clearSurfaceID,
                                          AutocompleteCancellationCachePolicy cachePolicy, std::string reason);
    // The accepted proof, the projection anchor, the revalidation requirements and the focus noted
    // for idle preparation.
    void dropRuntimeSurfaceState();
    void dropWritingProjectionLeaseRevalidationRequirements();
    static Async<bool> resetOperation(std::weak_ptr<AutocompletePipeline> pipeline, std::optional<std::string> surfaceID,
                                      std::string reason, std::function<bool()> shouldContinue,
                                      std::optional<AutocompleteCancellationCachePolicy> cancellationCachePolicyOverride);
    static Async<void> cancelRuntimeWorkOperation(std::weak_ptr<AutocompletePipeline> pipeline,
                                                  std::optional<std::string> surfaceID, std::string reason,
                                                  AutocompleteCancellationCachePolicy cachePolicy);

    // ---------------------------------------------------------------------------------------------
    // Stored fields.

    AutocompleteSession session_;
    std::optional<AutocompleteSession> physicallyRenderedSession_;
    std::shared_ptr<AutocompleteModelExecuting> modelExecutor_;
    std::shared_ptr<SuggestionHandoffCoordinator> suggestionHandoff_;
    AcceptedSurfaceProjector acceptedSurfaceProjector_;
    std::shared_ptr<AutocompleteTelemetrySink> autocompleteTelemetry_;
    ModelExecutionOutcomeObserver modelExecutionOutcomeObserver_;
    TabCaptureUpdateHandler tabCaptureStateApplier_;
    ExactPhysicalAcceptanceSettlementApplier exactPhysicalAcceptanceSettlementApplier_;
    ExactPhysicalAcceptanceOwnerValidator exactPhysicalAcceptanceOwnerValidator_;
    std::vector<TabCaptureUpdateHandler> tabCaptureUpdateObservers_;
    std::optional<std::string> defaultDiagnosticAppBundleId_;
    std::optional<std::string> diagnosticAppBundleIdOverride_;
    std::optional<SuggestionSurfaceState> acceptedSurfaceProof_;
    AutocompleteReadScope preferredReadScopeStorage_ = AutocompleteReadScope::fullContext;
    uint64_t stableWritingProjectionMaximumAgeNanoseconds_;
    UptimeNanoseconds uptimeNanoseconds_;
    std::optional<std::string> idlePreparedFocusRoutingIdentifier_;
    uint64_t fullContextReadRequestGeneration_ = 0;

    std::optional<Task<void>> modelTask_;
    std::optional<uint64_t> activeModelRequestID_;
    std::optional<TracedModelRequest> activeModelRequest_;
    std::optional<TracedModelRequest> activeModelCompletionAlias_;
    bool activeModelCancellationRequested_ = false;
    std::optional<std::string> activeModelTraceId_;
    std::shared_ptr<AutocompleteProvenModelPrefixMailbox> activeModelProgressMailbox_;
    std::optional<uint64_t> activeModelProgressMailboxRequestID_;
    std::optional<TracedModelRequest> queuedModelRequest_;

    uint64_t applyEpoch_ = 0;
    AutocompleteReadScope applyTransactionRequiredReadScope_ = AutocompleteReadScope::fullContext;
    std::optional<DeferredPhysicalDisplaySettlement> deferredPhysicalDisplaySettlement_;
    uint64_t sessionMutationGeneration_ = 0;
    uint64_t nextSessionMutationTicket_ = 0;
    std::optional<uint64_t> activeSessionMutationTicket_;
    std::vector<PendingSessionMutation> pendingSessionMutations_;
};

}  // namespace corvaline
