// One running and one queued model request per pipeline: coalescing, replacing and cancelling on
// the session's orders, the model task with its proven-prefix mailbox, and the completion.

#include "Application/Runtime/Pipeline/Engine/AutocompletePipeline.h"

#include <utility>

#include "AutoComplete/Session/AutocompleteSessionCore.h"
#include "SuggestionHandoff/SuggestionStringEquality.h"
#include "SuggestionHandoff/SuggestionTextBytes.h"

namespace corvaline {

bool AutocompletePipeline::modelRequestsAreEquivalent(const AutocompleteModelRequest& a, const AutocompleteModelRequest& b) {
    return sameSuggestionString(a.surfaceID, b.surfaceID) && SuggestionTextBytes::equals(a.prompt, b.prompt) &&
           SuggestionTextBytes::equals(a.requiredPromptSuffix, b.requiredPromptSuffix) &&
           SuggestionTextBytes::equals(a.capacityFallbackPrompt, b.capacityFallbackPrompt) &&
           a.generationPolicy.maxChunkTokens == b.generationPolicy.maxChunkTokens;
}

bool AutocompletePipeline::coalesceEquivalentActiveModelRequest(const TracedModelRequest& traced,
                                                                std::string_view /*reason*/) {
    if (!activeModelRequest_ || activeModelCancellationRequested_ ||
        !modelRequestsAreEquivalent(activeModelRequest_->request, traced.request)) {
        return false;
    }
    activeModelCompletionAlias_ = traced;
    if (activeModelProgressMailbox_ && activeModelProgressMailboxRequestID_) {
        activeModelProgressMailbox_->setInterested(session_.shouldObserveModelProgress(traced.request.id));
    }
    queuedModelRequest_.reset();
    return true;
}

void AutocompletePipeline::schedule(const AutocompleteModelRequest& request, const std::optional<std::string>& traceId) {
    const TracedModelRequest traced{.request = request, .traceId = traceId};
    if (!modelTask_) {
        start(traced);
        return;
    }
    if (coalesceEquivalentActiveModelRequest(traced, "schedule")) return;
    activeModelCompletionAlias_.reset();
    queuedModelRequest_ = traced;
}

void AutocompletePipeline::replaceActiveModelRequest(const AutocompleteModelRequest& request,
                                                     AutocompleteCancellationCachePolicy cachePolicy,
                                                     std::string_view reason, const std::optional<std::string>& traceId) {
    if (!modelTask_ && !activeModelRequest_ && !queuedModelRequest_) {
        schedule(request, traceId);
        return;
    }
    const TracedModelRequest traced{.request = request, .traceId = traceId};
    if (coalesceEquivalentActiveModelRequest(traced, reason)) return;
    activeModelCompletionAlias_.reset();
    queuedModelRequest_ = traced;
    if (activeModelRequest_) {
        activeModelCancellationRequested_ = true;
        modelExecutor_->cancelExecution(activeModelRequestID_, cachePolicy);
        if (modelTask_) modelTask_->cancel();
    }
    if (!modelTask_) {
        clearActiveModelRequest();
        startQueuedModelRequestIfIdle();
    }
    // Otherwise the queued request starts when the cancelled task completes.
}

void AutocompletePipeline::cancelActiveModelRequest(AutocompleteCancellationCachePolicy cachePolicy,
                                                    std::string_view /*reason*/) {
    if (!activeModelRequest_ && !queuedModelRequest_) return;
    if (activeModelRequest_) {
        activeModelCancellationRequested_ = true;
        if (activeModelProgressMailbox_) activeModelProgressMailbox_->finish();
        modelExecutor_->cancelExecution(activeModelRequestID_, cachePolicy);
        if (modelTask_) modelTask_->cancel();
    }
    queuedModelRequest_.reset();
    activeModelCompletionAlias_.reset();
    if (!modelTask_) clearActiveModelRequest();
}

void AutocompletePipeline::hardCancelActiveModelRequest(AutocompleteCancellationCachePolicy cachePolicy,
                                                        std::string_view /*reason*/) {
    if (!modelTask_ && !activeModelRequest_ && !queuedModelRequest_) return;
    modelExecutor_->cancelExecution(activeModelRequestID_, cachePolicy);
    // The handle stays until the cancelled task completes.
    if (modelTask_) modelTask_->cancel();
    if (activeModelProgressMailbox_) activeModelProgressMailbox_->finish();
    activeModelProgressMailbox_.reset();
    activeModelProgressMailboxRequestID_.reset();
    clearActiveModelRequest();
    activeModelCompletionAlias_.reset();
    queuedModelRequest_.reset();
}

bool AutocompletePipeline::cancelRuntimeModelRequest(uint64_t requestID, AutocompleteCancellationCachePolicy cachePolicy) {
    bool result = false;
    if (queuedModelRequest_ && queuedModelRequest_->request.id == requestID) {
        queuedModelRequest_.reset();
        result = true;
    }
    const bool matchesActive = activeModelCompletionAlias_ ? activeModelCompletionAlias_->request.id == requestID
                                                           : activeModelRequestID_ == requestID;
    if (!matchesActive) return result;
    activeModelCompletionAlias_.reset();
    activeModelCancellationRequested_ = true;
    modelExecutor_->cancelExecution(activeModelRequestID_, cachePolicy);
    if (modelTask_) {
        modelTask_->cancel();
        return true;
    }
    clearActiveModelRequest();
    return true;
}

void AutocompletePipeline::clearActiveModelRequest() {
    activeModelRequestID_.reset();
    activeModelRequest_.reset();
    activeModelCompletionAlias_.reset();
    activeModelCancellationRequested_ = false;
    activeModelTraceId_.reset();
}

void AutocompletePipeline::refreshActiveModelProgressInterest() {
    if (!activeModelProgressMailbox_ || !activeModelProgressMailboxRequestID_) return;
    const uint64_t requestID =
        activeModelCompletionAlias_ ? activeModelCompletionAlias_->request.id : *activeModelProgressMailboxRequestID_;
    activeModelProgressMailbox_->setInterested(session_.shouldObserveModelProgress(requestID));
}

void AutocompletePipeline::start(const TracedModelRequest& traced) {
    activeModelRequestID_ = traced.request.id;
    activeModelRequest_ = traced;
    activeModelCompletionAlias_.reset();
    activeModelCancellationRequested_ = false;
    activeModelTraceId_ = traced.traceId;

    // A previous mailbox is let go unfinished only when a task superseded its own request before
    // executing; that task finishes it.
    const bool progressive = dynamic_cast<AutocompleteProgressiveModelExecuting*>(modelExecutor_.get()) != nullptr;
    activeModelProgressMailbox_ = progressive ? std::make_shared<AutocompleteProvenModelPrefixMailbox>() : nullptr;
    activeModelProgressMailboxRequestID_ = progressive ? std::optional<uint64_t>(traced.request.id) : std::nullopt;
    if (activeModelProgressMailbox_) {
        activeModelProgressMailbox_->setInterested(session_.shouldObserveModelProgress(traced.request.id));
    }

    std::weak_ptr<AutocompletePipeline> weak = weak_from_this();
    std::shared_ptr<AutocompleteProvenModelPrefixMailbox> mailbox = activeModelProgressMailbox_;
    std::shared_ptr<AutocompleteModelExecuting> executor = modelExecutor_;
    ModelExecutionOutcomeObserver observer = modelExecutionOutcomeObserver_;
    modelTask_ = Task<void>::start([weak, traced, mailbox, executor, observer] {
        return runModelTask(weak, traced, mailbox, executor, observer);
    });
}

void AutocompletePipeline::startQueuedModelRequestIfIdle() {
    if (modelTask_ || !queuedModelRequest_) return;
    TracedModelRequest queued = std::move(*queuedModelRequest_);
    queuedModelRequest_.reset();
    start(queued);
}

bool AutocompletePipeline::startQueuedRequestBeforeExecuting(const AutocompleteModelRequest& request) {
    if (activeModelRequestID_ != request.id || !queuedModelRequest_) return false;
    if (modelRequestsAreEquivalent(queuedModelRequest_->request, request) && !activeModelCancellationRequested_) {
        activeModelCompletionAlias_ = std::move(*queuedModelRequest_);
        queuedModelRequest_.reset();
        refreshActiveModelProgressInterest();
        return false;
    }
    // The superseded request never reached the model: nothing to cancel there.
    clearActiveModelRequest();
    modelTask_.reset();
    TracedModelRequest queued = std::move(*queuedModelRequest_);
    queuedModelRequest_.reset();
    start(queued);
    return true;
}

AutocompletePipeline::TracedModelRequest AutocompletePipeline::deliveredModelRequest(const TracedModelRequest& traced) const {
    if (activeModelCompletionAlias_ && modelRequestsAreEquivalent(activeModelCompletionAlias_->request, traced.request)) {
        return *activeModelCompletionAlias_;
    }
    return traced;
}

bool AutocompletePipeline::acceptsModelProgress(uint64_t requestID) const {
    return activeModelRequestID_ == requestID && !activeModelCancellationRequested_;
}

Async<void> AutocompletePipeline::runModelTask(std::weak_ptr<AutocompletePipeline> pipeline, TracedModelRequest traced,
                                               std::shared_ptr<AutocompleteProvenModelPrefixMailbox> mailbox,
                                               std::shared_ptr<AutocompleteModelExecuting> executor,
                                               ModelExecutionOutcomeObserver observer) {
    if (isCurrentTaskCancelled()) {
        if (!pipeline.expired()) co_await complete(pipeline, traced, AutocompleteModelExecutionOutcome::cancelled());
        co_return;
    }
    if (std::shared_ptr<AutocompletePipeline> self = pipeline.lock()) {
        if (self->startQueuedRequestBeforeExecuting(traced.request)) {
            if (mailbox) mailbox->finish();
            co_return;
        }
    }

    std::optional<AutocompleteModelExecutionOutcome> outcome;
    auto* progressive = dynamic_cast<AutocompleteProgressiveModelExecuting*>(executor.get());
    if (progressive && mailbox) {
        Task<void> consumer = Task<void>::start([pipeline, mailbox, traced] {
            return consumeModelProgress(pipeline, mailbox, traced);
        });
        AutocompleteProgressiveModelExecuting::OnProvenPrefix onProvenPrefix =
            [mailbox](const AutocompleteProvenModelPrefix& prefix) { mailbox->offer(prefix); };
        outcome = co_await progressive->execute(traced.request, traced.traceId, std::move(onProvenPrefix));
        // Every delivered prefix is received before the outcome is.
        mailbox->finish();
        co_await consumer.value();
    } else {
        outcome = co_await executor->execute(traced.request, traced.traceId);
    }

    if (observer) observer(*outcome);
    if (!pipeline.expired()) {
        const AutocompleteModelExecutionOutcome effective =
            isCurrentTaskCancelled() ? AutocompleteModelExecutionOutcome::cancelled() : *outcome;
        co_await complete(pipeline, traced, effective);
    }
}

Async<void> AutocompletePipeline::consumeModelProgress(std::weak_ptr<AutocompletePipeline> pipeline,
                                                       std::shared_ptr<AutocompleteProvenModelPrefixMailbox> mailbox,
                                                       TracedModelRequest traced) {
    while (true) {
        std::optional<AutocompleteProvenModelPrefix> prefix = co_await mailbox->stream().next();
        if (!prefix) co_return;
        if (pipeline.expired()) continue;
        co_await receiveModelProgress(pipeline, std::move(*prefix), traced);
    }
}

Async<void> AutocompletePipeline::receiveModelProgress(std::weak_ptr<AutocompletePipeline> pipeline,
                                                       AutocompleteProvenModelPrefix prefix, TracedModelRequest traced) {
    {
        std::shared_ptr<AutocompletePipeline> self = pipeline.lock();
        if (!self || !self->acceptsModelProgress(prefix.requestID)) co_return;
    }
    SessionMutationTicket granted = co_await beginSessionMutationProcessing(pipeline, false);
    if (!granted.pipeline) co_return;
    AutocompletePipeline& self = *granted.pipeline;
    if (!self.acceptsModelProgress(prefix.requestID)) {
        self.endSessionMutation(granted.ticket);
        co_return;
    }

    const TracedModelRequest target = self.activeModelCompletionAlias_ ? *self.activeModelCompletionAlias_
                                      : self.activeModelRequest_       ? *self.activeModelRequest_
                                                                       : traced;
    if (!self.writingProjectionLeaseAllowsAcceptance(target.request.surfaceID)) {
        self.publishRetainedWritingProjectionLeaseRevalidationIfNeeded();
        self.endSessionMutation(granted.ticket);
        co_return;
    }
    const AutocompleteProvenModelPrefix addressed{.requestID = target.request.id,
                                                  .generatedPrefix = prefix.generatedPrefix,
                                                  .sampledTokenCount = prefix.sampledTokenCount,
                                                  .facts = prefix.facts};
    AutocompleteSessionUpdate update = self.session_.receive(addressed);
    self.refreshActiveModelProgressInterest();
    if (update != AutocompleteSessionUpdate::unchanged()) {
        const ApplyArguments arguments{.respectCurrentTaskCancellation = false,
                                       .traceId = target.traceId,
                                       .reusingApplyEpoch = std::nullopt,
                                       .placementRefitDepth = 0,
                                       .resolvingDeferredPhysicalDisplaySettlement = false};
        co_await self.apply(std::move(update), arguments);
    }
    self.endSessionMutation(granted.ticket);
}

Async<void> AutocompletePipeline::complete(std::weak_ptr<AutocompletePipeline> pipeline, TracedModelRequest traced,
                                           AutocompleteModelExecutionOutcome outcome) {
    // With no active request (a hard cancel), the task's end only clears the handle and starts
    // whatever was queued meanwhile.
    const auto finishWithoutActiveRequest = [](AutocompletePipeline& self) {
        self.modelTask_.reset();
        self.clearActiveModelRequest();
        self.startQueuedModelRequestIfIdle();
    };
    {
        std::shared_ptr<AutocompletePipeline> self = pipeline.lock();
        if (!self) co_return;
        if (!self->activeModelRequest_) {
            finishWithoutActiveRequest(*self);
            co_return;
        }
        if (self->activeModelRequestID_ != traced.request.id) co_return;
    }
    SessionMutationTicket granted = co_await beginSessionMutationProcessing(pipeline, false);
    if (!granted.pipeline) co_return;
    AutocompletePipeline& self = *granted.pipeline;
    if (!self.activeModelRequest_) {
        finishWithoutActiveRequest(self);
        self.endSessionMutation(granted.ticket);
        co_return;
    }
    if (self.activeModelRequestID_ != traced.request.id) {
        self.endSessionMutation(granted.ticket);
        co_return;
    }

    const TracedModelRequest delivered = self.deliveredModelRequest(traced);
    const std::optional<std::string> traceId = delivered.traceId ? delivered.traceId : traced.traceId;
    const bool cancelled = self.activeModelCancellationRequested_ || isCurrentTaskCancelled();
    AutocompleteModelExecutionOutcome effective = outcome;
    if (!self.writingProjectionLeaseAllowsAcceptance(delivered.request.surfaceID)) {
        self.publishRetainedWritingProjectionLeaseRevalidationIfNeeded();
        effective = AutocompleteModelExecutionOutcome::cancelled();
    } else if (cancelled) {
        effective = AutocompleteModelExecutionOutcome::cancelled();
    }

    self.clearActiveModelRequest();
    if (self.activeModelProgressMailboxRequestID_ == traced.request.id) {
        if (self.activeModelProgressMailbox_) self.activeModelProgressMailbox_->finish();
        self.activeModelProgressMailbox_.reset();
        self.activeModelProgressMailboxRequestID_.reset();
    }
    self.modelTask_.reset();

    AutocompleteSessionUpdate update;
    if (const auto* chunk = effective.as<AutocompleteModelExecutionOutcome::Chunk>()) {
        const AutocompleteModelChunk addressed{
            .requestID = delivered.request.id, .text = chunk->chunk.text, .facts = chunk->chunk.facts};
        update = self.session_.receive(addressed);
    } else {
        update = self.session_.fail(delivered.request);
    }
    const ApplyArguments arguments{.respectCurrentTaskCancellation = false,
                                   .traceId = traceId,
                                   .reusingApplyEpoch = std::nullopt,
                                   .placementRefitDepth = 0,
                                   .resolvingDeferredPhysicalDisplaySettlement = false};
    co_await self.apply(std::move(update), arguments);
    self.startQueuedModelRequestIfIdle();
    self.endSessionMutation(granted.ticket);
}

Async<void> AutocompletePipeline::waitForModelIdle() { return waitForModelIdleOperation(weak_from_this()); }

Async<void> AutocompletePipeline::waitForModelIdleOperation(std::weak_ptr<AutocompletePipeline> pipeline) {
    while (true) {
        std::optional<Task<void>> task;
        if (std::shared_ptr<AutocompletePipeline> self = pipeline.lock()) task = self->modelTask_;
        if (!task) co_return;
        co_await task->value();
    }
}

void AutocompletePipeline::noteProvenSupportedSurfaceFocus(const AutocompleteIdleModelPreparationToken& token) {
    if (!acceptedSurfaceProof_ || acceptedSurfaceProof_->proofKind != SuggestionSurfaceProofKind::live) return;
    if (idlePreparedFocusRoutingIdentifier_ == token.focusRoutingIdentifier) return;
    idlePreparedFocusRoutingIdentifier_ = token.focusRoutingIdentifier;
    if (auto* preparing = dynamic_cast<AutocompleteIdleModelPreparing*>(modelExecutor_.get())) {
        preparing->supportedWritingSurfaceDidFocus(token);
    }
}

}  // namespace corvaline
