#include "Application/Runtime/Pipeline/Router/RuntimeInputEventHandling.h"

#include <utility>

namespace corvaline {

// The default leases hold the handler weakly: a handler released before its reset task runs
// resets nothing.

RuntimeResetLease RuntimeInputEventHandling::beginActiveReset(const RuntimeResetContext& context) {
    return RuntimeResetLease::over([weakSelf = weak_from_this(), context]() -> Async<void> {
        if (auto self = weakSelf.lock()) co_await self->resetActive(context);
    });
}

RuntimeResetLease RuntimeInputEventHandling::beginActiveReset(const RuntimeResetContext& context,
                                                              std::vector<RuntimeResetLease> extending) {
    std::vector<RuntimeResetLease> leases;
    leases.push_back(beginActiveReset(context));
    for (auto& lease : extending) leases.push_back(std::move(lease));
    return RuntimeResetLease::joining(std::move(leases));
}

RuntimeResetLease RuntimeInputEventHandling::beginReset(std::optional<std::string> surfaceID,
                                                        const RuntimeResetContext& context) {
    return RuntimeResetLease::over([weakSelf = weak_from_this(), surfaceID, context]() -> Async<void> {
        if (auto self = weakSelf.lock()) co_await self->reset(surfaceID, context);
    });
}

Async<void> NoOpRuntimeInputEventHandler::handle(KeystrokeEvent, std::optional<SuggestionOpportunity>,
                                                 std::optional<std::string>) {
    co_return;
}

Async<void> NoOpRuntimeInputEventHandler::observePointerEvent(PointerEventObservation, std::optional<std::string>) {
    co_return;
}

Async<void> NoOpRuntimeInputEventHandler::refreshSurfaceProof(RuntimeSurfaceProofRefresh) { co_return; }

Async<RuntimePhysicalSuggestionClearSettlement> NoOpRuntimeInputEventHandler::clearPhysicalSuggestionDisplay(std::string) {
    co_return RuntimePhysicalSuggestionClearSettlement::notCommitted;
}

Async<void> NoOpRuntimeInputEventHandler::resetActive(std::string) { co_return; }
Async<void> NoOpRuntimeInputEventHandler::resetActive(RuntimeResetContext) { co_return; }
Async<void> NoOpRuntimeInputEventHandler::reset(std::optional<std::string>, std::string) { co_return; }
Async<void> NoOpRuntimeInputEventHandler::reset(std::optional<std::string>, RuntimeResetContext) { co_return; }

}  // namespace corvaline
