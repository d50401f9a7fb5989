#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Application/Runtime/Pipeline/Engine/AutocompleteAcceptanceResult.h"
#include "Application/Runtime/Pipeline/Engine/AutocompleteAcceptanceStartLease.h"
#include "Application/Runtime/Pipeline/Engine/AutocompleteIdleModelPreparationToken.h"
#include "Application/Runtime/Pipeline/Engine/AutocompleteModelExecuting.h"
#include "Application/Runtime/Pipeline/Engine/AutocompleteModelExecutionOutcome.h"
#include "Application/Runtime/Pipeline/Engine/AutocompleteProvenModelPrefixMailbox.h"
#include "Application/Runtime/Pipeline/Engine/RuntimeAutocompleteEngine.h"
#include "Application/Runtime/Pipeline/Engine/RuntimeAutocompletePipelineMutationResult.h"
#include "Application/Runtime/Pipeline/Coordinator/RuntimeHostTextMutationCommitFence.h"
#include "Application/Runtime/Pipeline/Engine/RuntimePhysicalSuggestionClearSettlement.h"
#include "Application/Runtime/Pipeline/Engine/StableWritingProjectionRefreshPolicy.h"
#include "Application/Runtime/Pipeline/Engine/WritingProjectionLeaseRevalidationRequirement.h"
#include "Application/Runtime/Telemetry/AutocompleteTelemetrySink.h"
#include "AutoComplete/Display/AutocompletePhysicalDisplayLedger.h"
#include "AutoComplete/Session/AutocompleteFullContextRecoveryObligation.h"
#include "AutoComplete/Session/AutocompleteSessionConfiguration.h"
#include "AutoComplete/Session/AutocompleteSessionUpdate.h"
#include "AutoComplete/Session/AutocompleteSurfaceRefreshDecision.h"
#include "AutoComplete/Session/AutocompleteTextMeasuring.h"
#include "AutoComplete/Session/SuggestionOpportunity.h"
#include "Platform/Core/Concurrency/Async.h"
#include "Platform/Core/Concurrency/Continuation.h"
#include "Platform/Core/Concurrency/Task.h"
#include "SuggestionHandoff/SuggestionHandoffCoordinator.h"
#include "SuggestionHandoff/SuggestionInjectionPostAuthorization.h"
#include "WritingAutocompleteContracts/WritingAutocompleteContract.h"

namespace corvaline {

struct AutocompleteSession;

// The one owner of a product runtime's suggestion state: its session value, the app's hand-off
// coordinator and the model executor. Every change of the session runs under a session-mutation
// ticket, one at a time, and the update the session answers is carried out before the next change
// starts: model scheduling, the display through the hand-off, Tab capture and the read scope.
//
// Main thread only. Tickets, not locks, serialize the changes; a change keeps its ticket across
// its suspensions. An operation in progress keeps the pipeline alive once it holds its ticket;
// waiting for a ticket, the model's tasks and the hand-off's callbacks hold it weakly, and a
// waiter still queued when the pipeline goes is resumed to find it gone. Create it with
// std::make_shared. The runtime coordinator reaches it directly through RuntimeAutocompleteEngine.
class AutocompletePipeline final : public RuntimeAutocompleteEngine, public std::enable_shared_from_this<AutocompletePipeline> {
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
    using ShouldContinue = std::function<bool()>;
    using CurrentnessInvalidation = std::shared_ptr<SuggestionAcceptanceCurrentnessInvalidation>;
    // Main thread.
    using WritingProjectionLeaseExpirationHandler =
        std::function<void(const WritingProjectionLeaseRevalidationRequirement& requirement)>;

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
    ~AutocompletePipeline() override;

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
                                                            ShouldApply shouldApply) override;
    // The same without a fence or a guard (the onboarding demo).
    Async<void> update(WritingAutocompleteContract writing, SuggestionSurfaceState surface,
                       std::optional<SuggestionInteraction> interaction);

    // ---------------------------------------------------------------------------------------------
    // Read-only state.

    AutocompleteReadScope preferredReadScope() const override;
    uint64_t fullContextReadRequestGeneration() const override { return fullContextReadRequestGeneration_; }
    const std::optional<AutocompleteFullContextRecoveryObligation>& fullContextRecoveryObligation() const override;
    const std::optional<SuggestionSurfaceState>& currentSurfaceProof() const override { return acceptedSurfaceProof_; }
    bool hasVisibleRenderedDisplay() const;
    bool hasPhysicallyRenderedDisplay() const;
    const AutocompleteSession& session() const { return session_; }
    // The session as it stood when what is on screen was rendered; none when nothing is.
    const AutocompleteSession* physicallyRenderedSession() const { return physicallyRenderedSession_.get(); }
    uint64_t sessionMutationGeneration() const { return sessionMutationGeneration_; }
    const std::optional<std::string>& diagnosticAppBundleId() const {
        return diagnosticAppBundleIdOverride_ ? diagnosticAppBundleIdOverride_ : defaultDiagnosticAppBundleId_;
    }

    // Observers are called in the order they were added and are never removed.
    void appendTabCaptureUpdateObserver(TabCaptureUpdateHandler observer) override;
    // The session's current opportunity from now on, replacing any earlier one; counted as
    // writing activity by the telemetry sink.
    void noteSuggestionOpportunity(SuggestionOpportunity opportunity) override;
    // Kept for diagnostics only.
    void setDiagnosticAppBundleId(std::optional<std::string> appBundleId) override;

    // ---------------------------------------------------------------------------------------------
    // Surface-only refreshes (AutocompletePipeline+WritingProjection.cpp).

    // Reconciles the session with a fresh proof without a new writing contract, reusing, keeping,
    // suspending or dropping the anchored writing projection as the policy says.
    Async<RuntimeAutocompletePipelineMutationResult> refreshSurface(
        SuggestionSurfaceState surface, StableWritingProjectionRefreshPolicy policy,
        std::optional<RuntimeHostTextMutationCommitFence> commitFence, ShouldApply shouldApply) override;
    // useIfProven or invalidate, with no fence and no guard.
    Async<void> refreshSurface(SuggestionSurfaceState surface, bool allowsStableWritingProjection);
    // A full update with no interaction, fence or guard.
    Async<void> refresh(WritingAutocompleteContract writing, SuggestionSurfaceState surface);

    bool hasPendingSurfaceTextMutationRead() const;
    bool shouldDeferSurfaceProofRefreshForPendingTextMutation() const override;

    static bool isIdleNonEmptySurfaceRecheck(const AutocompleteSessionUpdate& update);
    static bool isSurfaceOnlyDraftDivergedUpdate(const AutocompleteSessionUpdate& update);
    // A copy of the update that demands a full-context read and carries one more decision. Without
    // fields, the decision carries the lease-expiry reason and the maximum age.
    AutocompleteSessionUpdate fullContextRevalidationUpdate(const AutocompleteSessionUpdate& update,
                                                            const SuggestionSurfaceState& surface,
                                                            const std::string& decisionName,
                                                            std::optional<AutocompleteSessionDecision::Fields> decisionFields) const;
    static AutocompleteSessionDecision::Fields stableProjectionExpiredFields(uint64_t maximumAgeNanoseconds);
    static AutocompleteSessionDecision::Fields stableProjectionInvalidatedFields(StableWritingProjectionRefreshPolicy policy);

    // ---------------------------------------------------------------------------------------------
    // Settlement decisions and surface interactions (AutocompletePipeline+Settlement.cpp). The
    // forms without a fence answer {surfaceProofUnavailable, normal} when the guard refuses; the
    // fenced forms answer nothing when the fence moved.

    Async<AutocompleteSurfaceRefreshCommand> textMutationSurfaceReadDecision(SuggestionSurfaceState surface,
                                                                             std::optional<std::string> clearSurfaceID,
                                                                             std::string reason, ShouldApply shouldApply);
    Async<std::optional<AutocompleteSurfaceRefreshCommand>> textMutationSurfaceReadDecision(
        SuggestionSurfaceState surface, std::optional<std::string> clearSurfaceID, std::string reason,
        std::optional<RuntimeHostTextMutationCommitFence> commitFence, ShouldApply shouldApply) override;
    Async<AutocompleteSurfaceRefreshCommand> surfaceReadMissingDecision(std::optional<std::string> clearSurfaceID,
                                                                        std::string reason, ShouldApply shouldApply);
    Async<std::optional<AutocompleteSurfaceRefreshCommand>> surfaceReadMissingDecision(
        std::optional<std::string> clearSurfaceID, std::string reason,
        std::optional<RuntimeHostTextMutationCommitFence> commitFence, ShouldApply shouldApply) override;
    Async<AutocompleteSurfaceRefreshCommand> placementReadinessDecision(SuggestionSurfaceState surface,
                                                                        std::optional<std::string> clearSurfaceID,
                                                                        std::string reason, ShouldApply shouldApply);
    Async<std::optional<AutocompleteSurfaceRefreshCommand>> placementReadinessDecision(
        SuggestionSurfaceState surface, std::optional<std::string> clearSurfaceID, std::string reason,
        std::optional<RuntimeHostTextMutationCommitFence> commitFence, ShouldApply shouldApply) override;
    Async<AutocompleteSurfaceRefreshCommand> geometryStabilityDecision(std::optional<SuggestionSurfaceState> previous,
                                                                       SuggestionSurfaceState current,
                                                                       std::optional<std::string> clearSurfaceID,
                                                                       std::string reason, ShouldApply shouldApply);
    Async<std::optional<AutocompleteSurfaceRefreshCommand>> geometryStabilityDecision(
        std::optional<SuggestionSurfaceState> previous, SuggestionSurfaceState current,
        std::optional<std::string> clearSurfaceID, std::string reason,
        std::optional<RuntimeHostTextMutationCommitFence> commitFence, ShouldApply shouldApply) override;

    Async<void> beginSurfaceProofRefresh(ShouldApply shouldApply) override;
    // Feeds one interaction into the session and commits the result; the committed update's proof.
    Async<std::optional<SuggestionSurfaceState>> handleSurfaceInteraction(SuggestionInteraction interaction,
                                                                          std::optional<SuggestionSurfaceState> surfaceProof) override;
    // Clears the session for that surface, also on behalf of the holder of the given start lease.
    Async<bool> handleSurfaceProofUnavailable(std::optional<std::string> surfaceID, std::string reason,
                                              bool isTextMutation,
                                              std::optional<AutocompleteAcceptanceStartLease> acceptanceStartLease,
                                              bool retainAcceptanceStartLeaseDuringRecovery) override;
    Async<RuntimeAutocompletePipelineMutationResult> handleProductWritingContractUnavailable(
        std::optional<std::string> surfaceID, std::string reason,
        std::optional<RuntimeHostTextMutationCommitFence> commitFence, ShouldApply shouldApply) override;

    // ---------------------------------------------------------------------------------------------
    // Writing projection lease (AutocompletePipeline+WritingProjection.cpp).

    // Whether Tab acceptance on that surface may rely on the current projection. May retain a
    // revalidation requirement; publishing it is a separate step.
    bool writingProjectionLeaseAllowsAcceptance(std::string_view surfaceID) override;
    // Whether the runtime still has to revalidate for this requirement.
    bool writingProjectionLeaseRevalidationIsRequired(const WritingProjectionLeaseRevalidationRequirement& requirement) override;
    // Replaces the handler, publishes a retained requirement if needed and restarts the lease timer.
    void setWritingProjectionLeaseExpirationHandler(WritingProjectionLeaseExpirationHandler handler) override;

    // ---------------------------------------------------------------------------------------------
    // Acceptance-start gating (AutocompletePipeline+Settlement.cpp).

    // Waits until nothing blocks a Tab acceptance and grants the start lease, in a guard that
    // returns it when dropped unused; nothing when this Tab is no longer to be accepted.
    Async<std::optional<AutocompleteAcceptanceStartLeaseGuard>> waitUntilAcceptanceCanStart(
        std::string expectedSurfaceID, CurrentnessInvalidation currentnessInvalidation, ShouldContinue shouldContinue) override;
    // Returns a lease that was not used; any other lease is ignored.
    void cancelAcceptanceStartReservation(const AutocompleteAcceptanceStartLease& lease) override;

    // ---------------------------------------------------------------------------------------------
    // Tab acceptance (AutocompletePipeline+Acceptance.cpp).

    // Accepts exactly one unit of the visible suggestion for the captured token.
    Async<AutocompleteAcceptanceResult> acceptNext(SuggestionSurfaceState surface, SuggestionAcceptanceToken expectedToken,
                                                   std::shared_ptr<const SuggestionInjectionPostAuthorization> postAuthorization,
                                                   std::optional<AutocompleteAcceptanceStartLease> acceptanceStartLease,
                                                   CurrentnessInvalidation currentnessInvalidation,
                                                   ShouldContinue shouldContinue) override;
    // Whether a Tab for that token would be prepared now.
    bool canAcceptNext(const SuggestionSurfaceState& surface, const SuggestionAcceptanceToken& expectedToken) override;

    // ---------------------------------------------------------------------------------------------
    // The model road (AutocompletePipeline+ModelRoad.cpp).

    // Returns once no model task remains, including ones started from the queue meanwhile.
    Async<void> waitForModelIdle();
    // Asks the executor's idle preparation at most once per focus routing identifier, and only
    // while the accepted proof is live.
    void noteProvenSupportedSurfaceFocus(const AutocompleteIdleModelPreparationToken& token) override;
    // Stops whatever runs or waits, whether or not it belongs to the session.
    void hardCancelActiveModelRequest(AutocompleteCancellationCachePolicy cachePolicy, std::string_view reason);

    // ---------------------------------------------------------------------------------------------
    // Reset and runtime cancellation (AutocompletePipeline.cpp).

    // Cancels the model work, forgets the accepted proof and the writing projection, clears what is
    // shown through the ledger, resets the session to idle and commits its update. Runs as a
    // session mutation; false when `shouldContinue` stopped it (asked when the ticket is granted
    // and after the clear).
    Async<bool> reset(std::optional<std::string> surfaceID, std::string reason, std::function<bool()> shouldContinue,
                      std::optional<AutocompleteCancellationCachePolicy> cancellationCachePolicyOverride) override;
    // The same cancellation, with the session's state machine left as it is. It takes no ticket
    // and runs at once, so its clear relies on nothing else changing the ledger meanwhile: runtime
    // coordination calls it only once an acceptance has ended, never during one. The reason, the
    // source label and the flag describe the cancellation; they do not change it.
    Async<void> cancelRuntimeWork(std::optional<std::string> surfaceID, std::string reason,
                                  AutocompleteCancellationCachePolicy cachePolicy, std::string cachePolicySource,
                                  bool nilSurfacePreservedActiveCache);

    // ---------------------------------------------------------------------------------------------
    // Physical display clearing and the deferred display retry (AutocompletePipeline+Apply.cpp).

    // Clears whatever is on screen, under a ticket.
    Async<RuntimePhysicalSuggestionClearSettlement> clearPhysicalSuggestionDisplay() override;
    // Carries out a display commit deferred while physical input was held; true when something
    // was committed (and a deferred settlement being resolved is now resolved).
    Async<bool> retryDeferredDisplayCommit() override;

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
    static Async<SessionMutationTicket> beginSessionMutationProcessing(
        std::weak_ptr<AutocompletePipeline> pipeline, std::optional<AutocompleteAcceptanceStartLease> owningAcceptanceStartLease,
        bool retainOwningAcceptanceStartLease, bool resolvesDeferredPhysicalDisplaySettlement);
    void activateSessionMutationTicket(uint64_t ticket);
    void resumeNextSessionMutationIfPossible();
    void endSessionMutation(uint64_t ticket);
    void bootstrapFromHandoff();

    bool hasActiveAcceptanceTransaction() const { return activeAcceptanceTransactionID_.has_value(); }
    bool hasAcceptanceStartLease() const { return acceptanceStartLease_.has_value(); }
    bool hasAcceptanceStartWaiters() const { return acceptanceStartWaiterCount_ > 0; }

    // ---------------------------------------------------------------------------------------------
    // Acceptance-start gating (AutocompletePipeline+Settlement.cpp).

    struct AcceptanceStartStateWaiter {
        Continuation<void> continuation;
        CurrentnessInvalidation currentnessInvalidation;
        std::optional<SuggestionAcceptanceCurrentnessInvalidation::Observation> currentnessObservation;
    };

    bool isAcceptanceStartBlocked() const;
    bool isAcceptanceStartStillCurrent(const std::string& expectedSurfaceID,
                                       const CurrentnessInvalidation& currentnessInvalidation,
                                       const ShouldContinue& shouldContinue);
    static Async<void> waitForAcceptanceStartStateChange(std::weak_ptr<AutocompletePipeline> pipeline,
                                                         std::string expectedSurfaceID,
                                                         CurrentnessInvalidation currentnessInvalidation,
                                                         ShouldContinue shouldContinue);
    void resumeAcceptanceStartStateWaiter(uint64_t waiterID);
    void resumeAcceptanceStartStateWaiters();
    // Starts a main-thread task that resumes the waiter, if the pipeline is still there.
    static void scheduleAcceptanceStartStateWaiterResumption(std::weak_ptr<AutocompletePipeline> pipeline,
                                                             uint64_t waiterID);
    std::optional<uint64_t> beginAcceptanceTransaction(const std::optional<AutocompleteAcceptanceStartLease>& owningLease);
    void endAcceptanceTransaction(uint64_t transactionID, const CurrentnessInvalidation& transactionToken);
    // The lease goes with the expiring writing projection; the waiters and queued mutations re-evaluate.
    void revokeAcceptanceStartLeaseForLeaseExpiry();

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
    // Writing projection anchor and lease (AutocompletePipeline+WritingProjection.cpp).

    enum class WritingProjectionAnchorAvailability { usable,
                                                     suspendedAwaitingFullContext };

    struct WritingProjectionAnchor {
        WritingAutocompleteContract writing;
        SuggestionSurfaceState surface;
        // A re-anchor copies it: projection never extends the lease.
        uint64_t establishedAtUptimeNanoseconds = 0;
        RuntimeHostTextMutationCommitFence hostTextMutationCommitFence;
        WritingProjectionAnchorAvailability availability = WritingProjectionAnchorAvailability::usable;
    };

    // A writing contract obtained by projection, and how it was obtained.
    struct ProjectedWriting {
        WritingAutocompleteContract writing;
        std::string mode;
    };

    struct PromptUserDraftBase {
        std::string promptUserDraft;
        std::string mode;
    };

    void updateWritingProjectionAnchor(const WritingAutocompleteContract& writing, const SuggestionSurfaceState& surface,
                                       const std::optional<RuntimeHostTextMutationCommitFence>& commitFence);
    void replaceWritingProjectionAnchor(std::optional<WritingProjectionAnchor> anchor);
    const WritingProjectionAnchor* usableWritingProjectionAnchor() const;
    bool isFresh(const WritingProjectionAnchor& anchor) const;
    static bool isSettled(const HostTextMutationCaptureFence::Snapshot& snapshot);
    static bool hostTextMutationCommitFence(const RuntimeHostTextMutationCommitFence& fence,
                                            const RuntimeHostTextMutationCommitFence& canAdvance);
    std::optional<ProjectedWriting> validatedWritingProjectionForSurfaceRefresh(
        const SuggestionSurfaceState& surface, const WritingProjectionAnchor& anchor,
        const std::optional<RuntimeHostTextMutationCommitFence>& commitFence, bool requiresFrameIdentity) const;
    void invalidateWritingProjectionAnchorIfNeeded(const SuggestionSurfaceState& proof);
    void clearWritingProjectionAnchor();
    void scheduleWritingProjectionLeaseExpiration(const std::optional<WritingProjectionAnchor>& preservingDeadlineFrom);
    static Async<void> runWritingProjectionLeaseTimer(std::weak_ptr<AutocompletePipeline> pipeline, uint64_t generation,
                                                      std::string surfaceID, uint64_t establishedAtUptimeNanoseconds,
                                                      uint64_t remainingNanoseconds);
    void expireWritingProjectionLease(uint64_t generation);
    void materializeWritingProjectionLeaseRevalidationIfNeeded(const std::string& surfaceID,
                                                               std::optional<uint64_t> generation);
    void publishRetainedWritingProjectionLeaseRevalidationIfNeeded();
    bool hasWritingProjectionLeaseExpirationHandler() const { return static_cast<bool>(writingProjectionLeaseExpirationHandler_); }
    bool hasContextSensitiveWritingProjectionLeaseWork() const;

    // ---------------------------------------------------------------------------------------------
    // Projected keystrokes and boundary whitespace (AutocompletePipeline+WritingProjection.cpp).

    static std::optional<ProjectedWriting> projectedWritingContract(const std::optional<WritingAutocompleteContract>& writing,
                                                                    const SuggestionSurfaceState& previousSurface,
                                                                    const SuggestionSurfaceState& projectedSurface);
    static std::optional<PromptUserDraftBase> projectedPromptUserDraftBase(const WritingAutocompleteContract& writing,
                                                                           const SuggestionSurfaceState& previousSurface);
    static std::optional<std::string> projectionBoundaryWhitespacePromptUserDraft(
        const SuggestionSurfaceState& previousSurface, const SuggestionSurfaceState& projectedSurface,
        const std::string& promptUserDraft);
    static bool boundaryWhitespaceEquivalent(std::string_view a, std::string_view b);
    static std::optional<std::string> applyingBoundaryWhitespaceEdit(std::string_view from, std::string_view to,
                                                                     std::string_view promptUserDraft);
    std::optional<AutocompleteSessionUpdate> recoverProjectedIdleKeystroke(
        const AutocompleteSessionUpdate& update, const std::optional<SuggestionSurfaceState>& previousSurface);
    static bool isProjectedIdleKeystrokeUpdate(const AutocompleteSessionUpdate& update);
    static AutocompleteSessionUpdate fullContextFallbackForUnrecoveredProjectedIdleKeystroke(
        const AutocompleteSessionUpdate& update, const SuggestionInteraction& interaction);

    // The field maps of the decisions added here. Decisions keep their fields deferred; these say
    // what a reader that asks gets.
    static AutocompleteSessionDecision::Fields projectionModeFields(const std::string& mode);
    static AutocompleteSessionDecision::Fields idleSurfaceRefreshRecoveredFields(const ProjectedWriting& projection);
    // The fields are computed only when a reader asks for them.
    static AutocompleteSessionUpdate appendingDecision(AutocompleteSessionUpdate update, std::string name,
                                                       const std::function<AutocompleteSessionDecision::Fields()>& fields);

    // ---------------------------------------------------------------------------------------------
    // Surface refreshes and settlement (AutocompletePipeline+WritingProjection.cpp, +Settlement.cpp).

    std::optional<AutocompleteSessionUpdate> prepareSurfaceRefreshCommit(
        const SuggestionSurfaceState& surface, StableWritingProjectionRefreshPolicy policy,
        const std::optional<RuntimeHostTextMutationCommitFence>& commitFence);
    std::optional<WritingProjectionAnchor> reanchored(const std::optional<WritingProjectionAnchor>& previous,
                                                      const ProjectedWriting& projection,
                                                      const SuggestionSurfaceState& surface,
                                                      const std::optional<RuntimeHostTextMutationCommitFence>& commitFence,
                                                      WritingProjectionAnchorAvailability availability) const;
    using SessionQuestion = std::function<AutocompleteSurfaceRefreshDecision(AutocompleteSession& session)>;
    static Async<std::optional<AutocompleteSurfaceRefreshCommand>> settlementDecision(
        std::weak_ptr<AutocompletePipeline> pipeline, SessionQuestion question,
        std::optional<RuntimeHostTextMutationCommitFence> commitFence, ShouldApply shouldApply);
    static Async<AutocompleteSurfaceRefreshCommand> unfencedSettlementDecision(std::weak_ptr<AutocompletePipeline> pipeline,
                                                                               SessionQuestion question,
                                                                               ShouldApply shouldApply);

    // ---------------------------------------------------------------------------------------------
    // Tab acceptance (AutocompletePipeline+Acceptance.cpp).

    enum class AcceptanceSessionSource { semantic,
                                         physicalShadow };

    // The session an acceptance runs on, with what it prepared (+Acceptance.cpp).
    struct PreparedAcceptanceContext;

    static Async<AutocompleteAcceptanceResult> acceptPrepared(
        std::shared_ptr<AutocompletePipeline> self, PreparedAcceptanceContext context, SuggestionSurfaceState surface,
        SuggestionAcceptanceReservation acceptanceReservation,
        std::shared_ptr<const SuggestionInjectionPostAuthorization> postAuthorization, ShouldContinue injectionCheck);
    SuggestionSurfaceState currentAcceptanceSurface(const SuggestionSurfaceState& requestedSurface) const;
    std::optional<PreparedAcceptanceContext> prepareAcceptanceContext(const SuggestionSurfaceState& surface,
                                                                      const SuggestionAcceptanceToken& expectedToken) const;
    std::optional<AutocompleteSession> physicalAcceptanceSession(const SuggestionSurfaceState& surface,
                                                                 const SuggestionAcceptanceToken& expectedToken) const;
    bool canRetainExactVisibleAcceptance(const SuggestionSurfaceState& surface,
                                         const SuggestionAcceptanceToken& expectedToken);
    SuggestionSurfaceState acceptedSurfaceAfterInjection(const std::string& acceptedText,
                                                         const SuggestionSurfaceState& from) const;

    // ---------------------------------------------------------------------------------------------
    // Physical display clearing (AutocompletePipeline+Apply.cpp).

    Async<PhysicalDisplayClearSettlement> settlePhysicalDisplayClear(std::optional<std::string> surfaceID);
    static Async<RuntimePhysicalSuggestionClearSettlement> clearPhysicalSuggestionDisplayOperation(
        std::weak_ptr<AutocompletePipeline> pipeline);
    static Async<bool> retryDeferredDisplayCommitOperation(std::weak_ptr<AutocompletePipeline> pipeline);

    // ---------------------------------------------------------------------------------------------
    // Reset and runtime cancellation (AutocompletePipeline.cpp).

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

    // The session is kept apart from the pipeline, so that this header needs no more than its name
    // (the engine's records are most of what a source including it would otherwise parse):
    // `session_` is the one value, held for the pipeline's whole life, and is assigned as a value.
    std::unique_ptr<AutocompleteSession> sessionStorage_;
    AutocompleteSession& session_;
    std::unique_ptr<AutocompleteSession> physicallyRenderedSession_;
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

    std::optional<WritingProjectionAnchor> writingProjectionAnchor_;
    std::optional<Task<void>> writingProjectionLeaseExpirationTask_;
    uint64_t writingProjectionLeaseExpirationGeneration_ = 0;
    WritingProjectionLeaseExpirationHandler writingProjectionLeaseExpirationHandler_;
    std::optional<WritingProjectionLeaseRevalidationRequirement> retainedWritingProjectionLeaseRevalidationRequirement_;
    std::optional<WritingProjectionLeaseRevalidationRequirement> publishedWritingProjectionLeaseRevalidationRequirement_;

    uint64_t nextAcceptanceTransactionID_ = 0;
    std::optional<uint64_t> activeAcceptanceTransactionID_;
    int64_t acceptanceStartWaiterCount_ = 0;
    uint64_t nextAcceptanceStartLeaseID_ = 0;
    std::optional<AutocompleteAcceptanceStartLease> acceptanceStartLease_;
    CurrentnessInvalidation acceptanceStartLeaseCurrentnessInvalidation_;
    CurrentnessInvalidation activeAcceptanceCurrentnessInvalidation_;
    uint64_t nextAcceptanceStartStateWaiterID_ = 0;
    std::map<uint64_t, AcceptanceStartStateWaiter> acceptanceStartStateWaiters_;
};

}  // namespace corvaline
