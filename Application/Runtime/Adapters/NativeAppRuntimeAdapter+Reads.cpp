// The contracts reader in the one form the coordinator calls, whatever form the row gave it in,
// and the coordinator's reads and resets, which reach the adapter through a weak reference.

#include "Application/Runtime/Adapters/NativeAppRuntimeAdapter.h"

namespace corvaline {

NativeAppRuntimeAdapter::StoredContractsReader NativeAppRuntimeAdapter::storedContractsReader(
    Arguments& arguments) {
    if (arguments.contractsReadResultReader) {
        return [reader = std::move(arguments.contractsReadResultReader)](std::optional<AXUIElement> root, uint64_t revisionId) {
            return readResultForm(reader, std::move(root), revisionId);
        };
    }
    if (arguments.contractsAsyncReader) {
        return [reader = std::move(arguments.contractsAsyncReader)](std::optional<AXUIElement> root, uint64_t revisionId) {
            return asyncForm(reader, std::move(root), revisionId);
        };
    }
    return [reader = std::move(arguments.contractsReader)](std::optional<AXUIElement> root, uint64_t revisionId) {
        return synchronousForm(reader, std::move(root), revisionId);
    };
}

NativeAppRuntimeAdapter::ContractsDiagnosticFields NativeAppRuntimeAdapter::productReadDiagnosticFields() {
    return [](const Contracts& contracts) {
        return contracts.product ? contracts.product->diagnosticFields(contracts.suggestionSurface) : Fields{};
    };
}

Async<NativeAppRuntimeAdapter::ContractsReadResult> NativeAppRuntimeAdapter::readResultForm(
    ContractsReadResultReader reader, std::optional<AXUIElement> root, uint64_t revisionId) {
    co_return reader(root, revisionId);
}

Async<NativeAppRuntimeAdapter::ContractsReadResult> NativeAppRuntimeAdapter::asyncForm(
    ContractsAsyncReader reader, std::optional<AXUIElement> root, uint64_t revisionId) {
    std::optional<Contracts> contracts = co_await reader(std::move(root), revisionId);
    if (!contracts) co_return ContractsReadResult::unavailable(true, "asyncContractsReaderMissing");
    co_return ContractsReadResult::available(std::move(*contracts));
}

Async<NativeAppRuntimeAdapter::ContractsReadResult> NativeAppRuntimeAdapter::synchronousForm(
    ContractsReader reader, std::optional<AXUIElement> root, uint64_t revisionId) {
    std::optional<Contracts> contracts = reader ? reader(root, revisionId) : std::nullopt;
    if (!contracts) co_return ContractsReadResult::unavailable(true, "legacyContractsReaderMissing");
    co_return ContractsReadResult::available(std::move(*contracts));
}

Async<NativeAppRuntimeAdapter::ContractsReadResult> NativeAppRuntimeAdapter::readContractsThrough(
    std::weak_ptr<NativeAppRuntimeAdapter> adapter, std::optional<AXUIElement> root, uint64_t revisionId) {
    std::shared_ptr<NativeAppRuntimeAdapter> alive = adapter.lock();
    if (!alive) co_return ContractsReadResult::unavailable(false, "runtimeAdapterDeallocated");
    // A copy: the read may outlive a release of the adapter.
    StoredContractsReader reader = alive->contractsReader_;
    alive.reset();
    co_return co_await reader(std::move(root), revisionId);
}

Async<void> NativeAppRuntimeAdapter::resetThrough(std::weak_ptr<NativeAppRuntimeAdapter> adapter,
                                                  std::optional<std::string> surfaceID, std::string reason) {
    if (std::shared_ptr<NativeAppRuntimeAdapter> alive = adapter.lock()) {
        co_await alive->reset(std::move(surfaceID), std::move(reason), false);
    }
}

}  // namespace corvaline
