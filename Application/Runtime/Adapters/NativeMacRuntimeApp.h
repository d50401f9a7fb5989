#pragma once

// One native app as the runtime sees it, for the apps that differ from each other only in their
// types and their row's values (Slack, Teams, Messages, WhatsApp, Outlook, Claude): the app's
// surface adapter reads the field, its output executor draws over and types into the process the
// runtime serves, and its product turns a read into the writing contract. The hooks keep the
// runtime's plain behaviour. Main thread only.
//
//     using SlackRuntimeApp = NativeMacRuntimeApp<SlackSurfaceProductContract, SlackNativeMacSurfaceAdapter,
//                                                 SlackNativeMacOutputExecutor>;
//     ... .makeApp = &SlackApp::runtimeApp ...

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "Application/AppCatalog/SupportedApps.h"
#include "Application/Runtime/Adapters/NativeMacRuntimeSupport.h"
#include "Application/Runtime/Adapters/RuntimeAXProcessTarget.h"
#include "Application/Runtime/Pipeline/Coordinator/RuntimeProductReadOf.h"
#include "Application/Runtime/ProductPipelines/WritingContractMaker.h"
#include "Application/Runtime/App/RuntimeApp.h"
#include "SurfaceAdapters/Injection/NativeKeyboardTextInjector.h"

namespace corvaline {

// What every app whose executor draws over the application element of the process the runtime
// serves shares: that process, and the executor's root over it (none while no process is served).
class NativeMacAppBase : public RuntimeApp {
public:
    explicit NativeMacAppBase(const SupportedApp& row)
        : processTarget_(std::make_shared<RuntimeAXProcessTarget>()),
          executorRootProvider_(NativeMacRuntimeSupport::executorRootProvider(processTarget_, row.activatesWebAccessibility)) {}

    const NativeMacRuntimeSupport::ExecutorRootProvider& executorRootProvider() const { return executorRootProvider_; }
    std::optional<AXUIElement> executorRoot() const { return executorRootProvider_(); }

    void activeProcessDidChange(std::optional<int32_t> processIdentifier) override {
        processTarget_->processIdentifier = processIdentifier;
    }

private:
    std::shared_ptr<RuntimeAXProcessTarget> processTarget_;
    NativeMacRuntimeSupport::ExecutorRootProvider executorRootProvider_;
};

template <class Contract, class SurfaceAdapter, class OutputExecutor>
class NativeMacRuntimeApp final : public NativeMacAppBase {
public:
    using FieldsOf = typename RuntimeProductReadOf<Contract>::FieldsOf;

    // Reads carry `fields` as their diagnostic fields; the executor types with the native keyboard
    // injector, its web accessibility switched on first when the row asks.
    NativeMacRuntimeApp(const SupportedApp& row, SurfaceAdapter surfaceAdapter, FieldsOf fields,
                        WritingContractMaker makeWritingContract)
        : NativeMacAppBase(row),
          surfaceAdapter_(std::move(surfaceAdapter)),
          fields_(fields),
          makeWritingContract_(std::move(makeWritingContract)),
          outputExecutor_(AppOutputExecutor::of(OutputExecutor::make(
              surfaceAdapter_, std::make_shared<const NativeKeyboardTextInjector>(), executorRootProvider()))) {}

    const SurfaceAdapter& surfaceAdapter() const { return surfaceAdapter_; }

    Async<ContractsReadResult> readContracts(std::optional<AXUIElement> root, uint64_t revisionId) override {
        co_return ContractsReadResult::ofSynchronousRead(
            runtimeSurfaceContracts(surfaceAdapter_.surfaceContracts(root, revisionId), fields_));
    }
    std::optional<SuggestionSurfaceState> readSuggestionSurface(const std::optional<AXUIElement>& root,
                                                                uint64_t revisionId) override {
        return surfaceAdapter_.suggestionSurfaceState(root, revisionId);
    }
    AppOutputExecutor outputExecutor() const override { return outputExecutor_; }
    RuntimeAppWriting writingContract(const Contracts& contracts, const std::optional<SuggestionInteraction>& interaction) override {
        return RuntimeAppWriting::available(makeWritingContract_(contracts, interaction));
    }

private:
    SurfaceAdapter surfaceAdapter_;
    FieldsOf fields_;
    WritingContractMaker makeWritingContract_;
    AppOutputExecutor outputExecutor_;
};

}  // namespace corvaline
