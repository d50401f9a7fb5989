#include "Apps/GoogleDocs/Safari/Output/GoogleDocsSafariOutputExecutor.h"

#include "Apps/GoogleDocs/Output/GoogleDocsGhostTextOverlay.h"
#include "Platform/Core/Concurrency/Clock.h"
#include "Platform/Core/Concurrency/MainThread.h"
#include "Platform/Core/Concurrency/Sleep.h"
#include "Platform/Core/Generation.h"
#include "SuggestionHandoff/SuggestionStringEquality.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>
#include <vector>

namespace corvaline {

// Everything one proof task needs, fixed when the paste was posted.
struct GoogleDocsSafariOutputExecutor::PasteProof {
    uint64_t taskID = 0;
    std::shared_ptr<GoogleDocsSafariPasteInjectionResult> pasteResult;
    uint64_t injectedTextID = 0;
    std::string surfaceID;
    uint64_t revisionId = 0;
    std::string expectedDraftAfterPaste;
    SuggestionPlacement beforePlacement;
    SuggestionProtectedPasteboardLease lease;
    std::optional<int32_t> processIdentifier;
    std::optional<HostTextMutationCaptureFence::Snapshot> textMutationSnapshot;
    std::shared_ptr<const SuggestionInjectionPostAuthorization> postAuthorization;
    uint64_t lifecycleGeneration = 0;
    // Until then Safari may not have read the paste yet, unless the caret showed that it did.
    uint64_t earliestUnprovenReleaseUptime = 0;
    bool pasteboardReleased = false;

    // At most once: the user's pasteboard back, then the lease (and with it the user's own
    // clipboard commands held meanwhile).
    void releasePasteboard() {
        if (std::exchange(pasteboardReleased, true)) return;
        pasteResult->restorePasteboard();
        lease.finish();
    }
};

namespace {

using Outcome = GoogleDocsSafariPostPasteProofOutcome;

// A paste Safari has not read a second after it was posted is not going to be read.
constexpr uint64_t longestUnprovenPasteboardHold = 1'000'000'000;

// When a proof that starts now would have made its last look.
uint64_t unprovenReleaseUptime(const GoogleDocsSafariPostPasteProofConfiguration& configuration) {
    const uint64_t interval = configuration.pollIntervalNanoseconds();
    const auto looks = static_cast<uint64_t>(configuration.maxPollCount());
    const uint64_t hold =
        interval != 0 && looks > longestUnprovenPasteboardHold / interval ? longestUnprovenPasteboardHold
                                                                          : std::min(interval * looks, longestUnprovenPasteboardHold);
    return Clock::uptimeNanoseconds() + hold;
}

double lineHeightOf(const SuggestionPlacement& placement) {
    return placement.lineHeight.value_or(placement.caretRect.standardized().height);
}

bool movedToAnotherLine(const SuggestionPlacement& before, const SuggestionPlacement& after) {
    return std::abs(after.caretRect.minY() - before.caretRect.minY()) >= std::max(lineHeightOf(before) * 0.5, 1.0);
}

// A move large enough to measure the font by.
bool caretMoved(const SuggestionPlacement& from, const SuggestionPlacement& to, double minimumMovement) {
    if (movedToAnotherLine(from, to)) return true;
    return std::abs(to.caretRect.minX() - from.caretRect.minX()) >= minimumMovement;
}

}  // namespace

GoogleDocsSafariOutputExecutor::GoogleDocsSafariOutputExecutor(
    std::shared_ptr<GoogleDocsSafariPasteInjecting> pasteInjector, std::shared_ptr<GoogleDocsGhostTextDisplaying> overlay,
    Callbacks callbacks, GoogleDocsSafariPostPasteProofConfiguration proofConfiguration)
    : pasteInjector_(std::move(pasteInjector)),
      overlay_(std::move(overlay)),
      callbacks_(std::move(callbacks)),
      proofConfiguration_(proofConfiguration) {}

GoogleDocsSafariOutputExecutor::GoogleDocsSafariOutputExecutor(std::shared_ptr<GoogleDocsSafariPasteInjecting> pasteInjector,
                                                               Callbacks callbacks,
                                                               GoogleDocsSafariPostPasteProofConfiguration proofConfiguration)
    : GoogleDocsSafariOutputExecutor(std::move(pasteInjector), std::make_shared<GoogleDocsGhostTextOverlay>(true),
                                     std::move(callbacks), proofConfiguration) {}

// MARK: Clearing

std::function<void()> GoogleDocsSafariOutputExecutor::boundedOverlayClear(GoogleDocsGhostTextDisplaying::Hide hide) {
    return [weak = weak_from_this(), hide = std::move(hide)] {
        if (hide) hide();
        if (auto executor = weak.lock()) executor->visibleDisplayPlan_.reset();
    };
}

Async<bool> GoogleDocsSafariOutputExecutor::clear(SuggestionDisplayPlan, std::shared_ptr<SuggestionClearCommit> commit) {
    CORVALINE_ASSERT_MAIN_THREAD();
    co_return commit->perform(boundedOverlayClear(overlay_->prepareHide()));
}

Async<bool> GoogleDocsSafariOutputExecutor::clearSuggestion(std::optional<std::string> surfaceID,
                                                            std::shared_ptr<SuggestionClearCommit> commit) {
    CORVALINE_ASSERT_MAIN_THREAD();
    if (surfaceID && visibleDisplayPlan_ && !sameSuggestionString(visibleDisplayPlan_->surfaceID(), *surfaceID)) {
        // The ghost text on screen belongs to another surface and stays.
        co_return commit->perform([] {});
    }
    co_return commit->perform(boundedOverlayClear(overlay_->prepareHide()));
}

// MARK: Proof tasks

void GoogleDocsSafariOutputExecutor::cancelPendingInjectionProofs(std::string_view) {
    CORVALINE_ASSERT_MAIN_THREAD();
    unprovenPasteBarrier_.reset();
    pasteProofLifecycleGeneration_ = nextGeneration(pasteProofLifecycleGeneration_);
    cancelPostPasteProofTasks(std::nullopt);
}

void GoogleDocsSafariOutputExecutor::cancelPostPasteProofTasks(const std::optional<std::string>& surfaceID) {
    std::vector<uint64_t> identifiers;
    for (const auto& [identifier, entry] : postPasteProofTasks_) {
        if (!surfaceID || sameSuggestionString(entry.surfaceID, *surfaceID)) identifiers.push_back(identifier);
    }
    for (const auto identifier : identifiers) {
        const auto found = postPasteProofTasks_.find(identifier);
        if (found == postPasteProofTasks_.end()) continue;
        found->second.task.cancel();
        postPasteProofTasks_.erase(found);
    }
}

Async<void> GoogleDocsSafariOutputExecutor::sleepForPollInterval() const {
    const auto interval = proofConfiguration_.pollIntervalNanoseconds();
    // A cancelled sleep ends early; that is not an error here.
    if (interval != 0) co_await sleepFor(std::chrono::nanoseconds(interval));
}

void GoogleDocsSafariOutputExecutor::startPostPasteProofTask(
    uint64_t taskID, std::shared_ptr<GoogleDocsSafariPasteInjectionResult> pasteResult, uint64_t injectedTextID,
    std::string surfaceID, uint64_t revisionId, std::string expectedDraftAfterPaste, SuggestionPlacement beforePlacement,
    SuggestionProtectedPasteboardLease protectedPasteboardLease, std::optional<int32_t> processIdentifier,
    std::optional<HostTextMutationCaptureFence::Snapshot> textMutationSnapshot,
    std::shared_ptr<const SuggestionInjectionPostAuthorization> postAuthorization) {
    auto proof = std::make_shared<PasteProof>(PasteProof{
        .taskID = taskID,
        .pasteResult = std::move(pasteResult),
        .injectedTextID = injectedTextID,
        .surfaceID = surfaceID,
        .revisionId = revisionId,
        .expectedDraftAfterPaste = std::move(expectedDraftAfterPaste),
        .beforePlacement = std::move(beforePlacement),
        .lease = std::move(protectedPasteboardLease),
        .processIdentifier = processIdentifier,
        .textMutationSnapshot = textMutationSnapshot,
        .postAuthorization = std::move(postAuthorization),
        .lifecycleGeneration = pasteProofLifecycleGeneration_,
        .earliestUnprovenReleaseUptime = unprovenReleaseUptime(proofConfiguration_),
    });
    auto task = Task<Outcome>::start(
        [weak = weak_from_this(), proof = std::move(proof)] { return runPostPasteProof(weak, proof); });
    postPasteProofTasks_.insert_or_assign(taskID, PostPasteProofTaskEntry{.surfaceID = std::move(surfaceID), .task = task});
}

// Gives the user's pasteboard back once Safari can have read the paste: at once when the caret
// showed that it did, else no sooner than a whole proof would have watched, whatever ended this
// one early (a cancellation, an advanced fence, the executor gone).
Async<void> GoogleDocsSafariOutputExecutor::releasePasteboardAfterPaste(std::shared_ptr<PasteProof> proof,
                                                                        bool consumptionSeen) {
    if (proof->pasteboardReleased) co_return;
    const uint64_t now = Clock::uptimeNanoseconds();
    if (!consumptionSeen && now < proof->earliestUnprovenReleaseUptime) {
        // A task of its own: the sleeps of a cancelled proof end at once.
        const auto wait = Task<void>::start([delay = proof->earliestUnprovenReleaseUptime - now]() -> Async<void> {
            co_await sleepFor(std::chrono::nanoseconds(delay));
        });
        co_await wait.value();
    }
    proof->releasePasteboard();
}

Async<Outcome> GoogleDocsSafariOutputExecutor::runPostPasteProof(std::weak_ptr<GoogleDocsSafariOutputExecutor> weakExecutor,
                                                                 std::shared_ptr<PasteProof> proof) {
    // Weak until the task first runs, then strong until it ends.
    const auto executor = weakExecutor.lock();
    if (!executor) {
        co_await releasePasteboardAfterPaste(proof, false);
        co_return Outcome::hostConsumptionUnproven("outputExecutorDeallocated");
    }
    const auto& callbacks = executor->callbacks_;
    const auto configuration = executor->proofConfiguration_;
    const auto& before = proof->beforePlacement;
    const double lineHeight = lineHeightOf(before);

    const auto transactionHolds = [&] {
        if (executor->activePasteTransactionID_ != proof->taskID) return false;
        if (!proof->lease.isCurrent()) return false;
        if (!proof->postAuthorization || !proof->postAuthorization->canDispatchKeyboardEvent()) return false;
        if (proof->processIdentifier && proof->textMutationSnapshot) {
            const auto process = callbacks.processIdentifierProvider ? callbacks.processIdentifierProvider() : std::nullopt;
            if (process != proof->processIdentifier) return false;
            const auto now = HostTextMutationCaptureFence::snapshot(*proof->processIdentifier);
            if (now.hostDeliveryGeneration != proof->textMutationSnapshot->hostDeliveryGeneration ||
                now.runtimeResolutionGeneration != proof->textMutationSnapshot->runtimeResolutionGeneration) {
                return false;
            }
        }
        return true;
    };

    std::optional<std::string> unprovenReason;
    bool consumptionSeen = false;
    int64_t looks = 0;
    while (true) {
        if (proof->injectedTextID == 0 || !transactionHolds()) {
            unprovenReason = "transactionFenceAdvanced";
            break;
        }
        if (isCurrentTaskCancelled()) {
            unprovenReason = "cancelled";
            break;
        }
        co_await executor->sleepForPollInterval();
        if (!transactionHolds()) {
            unprovenReason = "transactionFenceAdvanced";
            break;
        }
        if (isCurrentTaskCancelled()) {
            unprovenReason = "cancelled";
            break;
        }

        const auto look = callbacks.livePlacementProvider ? callbacks.livePlacementProvider() : std::nullopt;
        if (look) {
            if (!sameSuggestionString(look->surfaceID, proof->surfaceID)) {
                unprovenReason = "surfaceChanged";
                break;
            }
            const auto& now = look->placement;
            const bool consumed =
                std::abs(now.caretRect.minX() - before.caretRect.minX()) >= configuration.minimumConsumptionMovementPoints() ||
                movedToAnotherLine(before, now);
            if (consumed) {
                consumptionSeen = true;
                if (executor->activePasteTransactionID_ != proof->taskID || !proof->lease.isCurrent()) {
                    unprovenReason = "transactionFenceAdvancedAtConsumption";
                    break;
                }
                executor->activePasteTransactionID_.reset();
                if (callbacks.onPostPasteProofSucceeded) callbacks.onPostPasteProofSucceeded(proof->surfaceID, proof->injectedTextID);
                proof->releasePasteboard();
                const double minimumMovement = std::max(configuration.minimumMovementPoints(),
                                                        configuration.minimumMovementLineHeightFraction() * lineHeight);
                if (caretMoved(before, now, minimumMovement) && callbacks.recordFontSizeProof) {
                    callbacks.recordFontSizeProof(proof->surfaceID, proof->pasteResult->pastedText(), before, now);
                }
                break;
            }
        }
        if (++looks >= configuration.maxPollCount()) {
            unprovenReason = "caretDidNotMove";
            break;
        }
    }

    bool barrierSet = false;
    if (unprovenReason && proof->lifecycleGeneration == executor->pasteProofLifecycleGeneration_) {
        executor->unprovenPasteBarrier_ = GoogleDocsSafariUnprovenPasteBarrier{
            .surfaceID = proof->surfaceID,
            .postedRevisionId = proof->revisionId,
            .expectedDraftAfterPaste = proof->expectedDraftAfterPaste,
            .reason = *unprovenReason,
        };
        barrierSet = true;
    }
    co_await releasePasteboardAfterPaste(proof, consumptionSeen);
    if (executor->activePasteTransactionID_ == proof->taskID) executor->activePasteTransactionID_.reset();
    executor->postPasteProofTasks_.erase(proof->taskID);
    if (barrierSet && callbacks.onPostPasteTransactionFinishedWithoutConsumptionProof) {
        callbacks.onPostPasteTransactionFinishedWithoutConsumptionProof(proof->surfaceID, proof->injectedTextID,
                                                                        *unprovenReason);
    }
    if (unprovenReason) co_return Outcome::hostConsumptionUnproven(*unprovenReason);
    co_return Outcome::hostConsumptionProven();
}

}  // namespace corvaline
