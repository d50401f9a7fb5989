#pragma once

// Notes as the runtime serves it: one surface adapter serves the reads, the output executor and
// the draft truth Notes keeps between authoritative reads. The app drops that truth before
// navigation keys, before refreshes that may have moved the caret or the app, and before every
// cancellation and reset, and moves it with every typed text the runtime projected. Built once at
// launch by its row; main thread only.

#include <memory>

#include "Application/Runtime/ProductPipelines/WritingContractMaker.h"
#include "Application/Runtime/Adapters/NativeMacRuntimeApp.h"
#include "Apps/Notes/Extraction/NotesNativeMacSurfaceAdapter.h"
#include "Apps/Notes/Output/NotesNativeMacOutputExecutor.h"

namespace corvaline {

class NotesRuntimeApp final : public NativeMacAppBase {
public:
    explicit NotesRuntimeApp(const SupportedApp& row);

    const std::shared_ptr<NotesNativeMacSurfaceAdapter>& notesSurfaceAdapter() const { return surfaceAdapter_; }
    const std::shared_ptr<NotesNativeMacOutputExecutor>& notesOutputExecutor() const { return outputExecutor_; }

    Async<ContractsReadResult> readContracts(std::optional<AXUIElement> root, uint64_t revisionId) override;
    std::optional<SuggestionSurfaceState> readSuggestionSurface(const std::optional<AXUIElement>& root,
                                                                uint64_t revisionId) override;
    AppOutputExecutor outputExecutor() const override { return AppOutputExecutor::of(outputExecutor_); }
    RuntimeAppWriting writingContract(const Contracts& contracts, const std::optional<SuggestionInteraction>& interaction) override;
    void textMutationProjectionDidResolve(const NativeAppTextMutationProjectionResolution& resolution) override;

    Async<RuntimeAppKeyPlan> willHandleKey(NativeAppRuntimeAdapter& runtime, KeystrokeEvent event, std::string targetBundleId) override;
    Async<bool> willRefreshSurfaceProof(NativeAppRuntimeAdapter& runtime, RuntimeSurfaceProofRefresh refresh) override;
    NativeAppPretypingBoundaryOnReset pendingWorkWillEnd(const std::string& reason, const RuntimeResetContext* context) override;

private:
    std::shared_ptr<NotesNativeMacSurfaceAdapter> surfaceAdapter_;
    std::shared_ptr<NotesNativeMacOutputExecutor> outputExecutor_;
    WritingContractMaker makeWritingContract_;
};

}  // namespace corvaline
