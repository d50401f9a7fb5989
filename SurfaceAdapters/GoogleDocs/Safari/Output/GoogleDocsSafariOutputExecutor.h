#pragma once

// The output executor of Google Docs in Safari. It draws and clears ghost text through the Docs
// overlay and writes an accepted suggestion by a clipboard paste; after every paste a proof task
// watches the caret until it shows that Docs consumed the paste, then confirms the journaled text,
// gives the user's pasteboard back and hands the caret advance to the font-size calibrator. A
// paste that is never proven leaves a barrier: the next acceptance on that surface needs a live
// read of exactly the draft the paste must have produced.
//
// A proof that ends before the caret showed consumption (cancelled, its fence advanced, the
// executor gone) still leaves the paste on the pasteboard for as long as a whole proof would have
// watched, at most a second: Safari may read it later than the proof ended.
//
// Everything runs on the main thread; the Safari runtime host supplies the callbacks and keeps
// the executor weakly. Releasing the executor does not cancel a proof task that has started.

#include "Platform/Core/Concurrency/Task.h"
#include "SuggestionHandoff/SuggestionSurfaceInjecting.h"
#include "SuggestionHandoff/SuggestionSurfaceRendering.h"
#include "InputEvents/Implementation/HostTextMutationCaptureFence.h"
#include "SurfaceAdapters/GoogleDocs/Core/GoogleDocsSurfaceReadModels.h"
#include "SurfaceAdapters/GoogleDocs/Output/GoogleDocsGhostTextDisplaying.h"
#include "SurfaceAdapters/GoogleDocs/Safari/Output/GoogleDocsSafariPasteInjecting.h"
#include "SurfaceAdapters/GoogleDocs/Safari/Output/GoogleDocsSafariPostPasteProofConfiguration.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace corvaline {

class GoogleDocsSafariOutputExecutor final : public SuggestionSurfaceRendering,
                                             public SuggestionSurfaceInjecting,
                                             public std::enable_shared_from_this<GoogleDocsSafariOutputExecutor> {
public:
    // Main-thread closures of the Safari runtime host.
    struct Callbacks {
        // Safari's process identifier as the host knows it.
        std::function<std::optional<int32_t>()> processIdentifierProvider;
        // A fresh placement read of the focused Docs document; absent without a Safari process or
        // a validated accessibility root.
        std::function<std::optional<GoogleDocsPlacementProof>()> livePlacementProvider;
        // A fresh read of the live surface, stamped with the given revision.
        std::function<std::optional<SuggestionSurfaceState>(uint64_t revisionId)> liveSurfaceProvider;
        // Journals the injected text; its identifier, absent when nothing was recorded.
        std::function<std::optional<uint64_t>(const std::string& text, const std::string& surfaceID)> didInjectText;
        std::function<void(const SuggestionAuthorizedInjection&, const SuggestionSurfaceState&)> didInject;
        // The host rolls the journaled text back when an identifier is given.
        std::function<void(const std::string& surfaceID, const std::string& reason, std::optional<uint64_t> injectedTextID)>
            onPostPasteProofFailed;
        // The host marks the journaled text consumed when an identifier is given.
        std::function<void(const std::string& surfaceID, std::optional<uint64_t> injectedTextID)> onPostPasteProofSucceeded;
        std::function<void(const std::string& surfaceID, uint64_t injectedTextID, const std::string& reason)>
            onPostPasteTransactionFinishedWithoutConsumptionProof;
        // Forwarded to the Safari reading facade's font-size proof.
        std::function<void(const std::string& surfaceID, const std::string& pastedText, const SuggestionPlacement& before,
                           const SuggestionPlacement& after)>
            recordFontSizeProof;
        // The runtime's route guard.
        std::function<bool(const SuggestionSurfaceState&)> canInjectIntoSurface;
    };

    struct PostPasteProofTaskEntry {
        std::string surfaceID;
        Task<GoogleDocsSafariPostPasteProofOutcome> task;
    };

    GoogleDocsSafariOutputExecutor(std::shared_ptr<GoogleDocsSafariPasteInjecting> pasteInjector,
                                   std::shared_ptr<GoogleDocsGhostTextDisplaying> overlay, Callbacks callbacks,
                                   GoogleDocsSafariPostPasteProofConfiguration proofConfiguration);
    // With a Docs overlay of its own that draws only at a concrete font size.
    GoogleDocsSafariOutputExecutor(std::shared_ptr<GoogleDocsSafariPasteInjecting> pasteInjector, Callbacks callbacks,
                                   GoogleDocsSafariPostPasteProofConfiguration proofConfiguration);

    Async<SuggestionRenderResult> render(SuggestionDisplayPlan plan, SuggestionSurfaceState surfaceProof,
                                         std::shared_ptr<SuggestionRenderCommit> commit) override;
    Async<bool> clear(SuggestionDisplayPlan plan, std::shared_ptr<SuggestionClearCommit> commit) override;
    Async<bool> clearSuggestion(std::optional<std::string> surfaceID,
                                std::shared_ptr<SuggestionClearCommit> commit) override;

    Async<SuggestionInjectionResult> inject(SuggestionAuthorizedInjection injection, SuggestionSurfaceState surfaceProof,
                                            SuggestionSurfaceState renderedSurfaceProof,
                                            std::shared_ptr<const SuggestionInjectionPostAuthorization> postAuthorization,
                                            std::function<bool()> shouldContinue) override;

    // Drops the barrier and cancels every running proof; tasks started before neither leave a
    // barrier nor report a transaction finished without proof. The reason is not recorded.
    void cancelPendingInjectionProofs(std::string_view reason);

    // For the runtime's diagnostics and tests.
    const std::optional<SuggestionDisplayPlan>& visibleDisplayPlan() const { return visibleDisplayPlan_; }
    const std::optional<GoogleDocsSafariUnprovenPasteBarrier>& unprovenPasteBarrier() const { return unprovenPasteBarrier_; }
    std::optional<uint64_t> activePasteTransactionID() const { return activePasteTransactionID_; }
    uint64_t nextPostPasteProofTaskID() const { return nextPostPasteProofTaskID_; }
    const std::map<uint64_t, PostPasteProofTaskEntry>& postPasteProofTasks() const { return postPasteProofTasks_; }
    const GoogleDocsSafariPostPasteProofConfiguration& proofConfiguration() const { return proofConfiguration_; }

    // Test hooks: the transaction counter at its edges, and work that runs between the fence
    // snapshots and the fenced paste (where another thread's keystroke could land).
    void setNextPostPasteProofTaskIDForTesting(uint64_t identifier) { nextPostPasteProofTaskID_ = identifier; }
    void setAfterFenceSnapshotsForTesting(std::function<void()> hook) { afterFenceSnapshotsForTesting_ = std::move(hook); }

private:
    struct PasteProof;
    // One acceptance's inputs and the steps `inject` takes with them.
    struct Acceptance;

    void startPostPasteProofTask(uint64_t taskID, std::shared_ptr<GoogleDocsSafariPasteInjectionResult> pasteResult,
                                 uint64_t injectedTextID, std::string surfaceID, uint64_t revisionId,
                                 std::string expectedDraftAfterPaste, SuggestionPlacement beforePlacement,
                                 SuggestionProtectedPasteboardLease protectedPasteboardLease,
                                 std::optional<int32_t> processIdentifier,
                                 std::optional<HostTextMutationCaptureFence::Snapshot> textMutationSnapshot,
                                 std::shared_ptr<const SuggestionInjectionPostAuthorization> postAuthorization);
    static Async<GoogleDocsSafariPostPasteProofOutcome> runPostPasteProof(
        std::weak_ptr<GoogleDocsSafariOutputExecutor> weakExecutor, std::shared_ptr<PasteProof> proof);
    static Async<void> releasePasteboardAfterPaste(std::shared_ptr<PasteProof> proof, bool consumptionSeen);
    Async<void> sleepForPollInterval() const;
    std::function<void()> boundedOverlayClear(GoogleDocsGhostTextDisplaying::Hide hide);
    void cancelPostPasteProofTasks(const std::optional<std::string>& surfaceID);

    std::shared_ptr<GoogleDocsSafariPasteInjecting> pasteInjector_;
    std::shared_ptr<GoogleDocsGhostTextDisplaying> overlay_;
    Callbacks callbacks_;
    GoogleDocsSafariPostPasteProofConfiguration proofConfiguration_;

    std::optional<SuggestionDisplayPlan> visibleDisplayPlan_{};
    std::map<uint64_t, PostPasteProofTaskEntry> postPasteProofTasks_{};
    uint64_t nextPostPasteProofTaskID_ = 1;
    std::optional<uint64_t> activePasteTransactionID_{};
    std::optional<GoogleDocsSafariUnprovenPasteBarrier> unprovenPasteBarrier_{};
    uint64_t pasteProofLifecycleGeneration_ = 0;
    std::function<void()> afterFenceSnapshotsForTesting_{};
};

}  // namespace corvaline
