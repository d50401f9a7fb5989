#pragma once

// What the input gateway drives: the runtime router in the application, the no-op handler when
// no router is given. Every operation is called on the main thread.
//
// The target bundle identifier is optional here: the gateway may not know the front app.
//
// Implementations that do not start their own leases get these defaults (the router has its
// own): beginActiveReset starts a main-thread task that awaits resetActive and hands back a
// lease over it that covers nothing; the extending form joins that lease with the given ones,
// so it completes after all of them in order; beginReset does the same over reset.
// Derived classes that override one form of an overloaded operation bring the others in with
// a using-declaration.

#include "Application/Runtime/Pipeline/Engine/RuntimePhysicalSuggestionClearSettlement.h"
#include "Application/Runtime/Pipeline/Router/RuntimeResetContext.h"
#include "Application/Runtime/Pipeline/Router/RuntimeResetLease.h"
#include "Application/Runtime/Pipeline/Coordinator/RuntimeSurfaceProofRefresh.h"
#include "AutoComplete/Session/SuggestionOpportunity.h"
#include "InputEvents/Models/KeystrokeEvent.h"
#include "InputEvents/Models/PointerEvent.h"
#include "Platform/Core/Concurrency/Async.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvaline {

class RuntimeInputEventHandling : public std::enable_shared_from_this<RuntimeInputEventHandling> {
public:
    virtual ~RuntimeInputEventHandling() = default;

    virtual std::optional<int32_t> protectedTargetProcessIdentifierForIndeterminateFrontmost() = 0;
    virtual uint64_t pretypingSurfaceAcquisitionDelayNanoseconds(const RuntimeSurfaceProofRefresh& refresh) = 0;
    virtual Async<void> handle(KeystrokeEvent event, std::optional<SuggestionOpportunity> suggestionOpportunity,
                               std::optional<std::string> targetBundleId) = 0;
    virtual Async<void> observePointerEvent(PointerEventObservation event, std::optional<std::string> targetBundleId) = 0;
    virtual void observeHostDeliveredPointerDrag(const PointerEventObservation& event,
                                                 const std::optional<std::string>& targetBundleId) = 0;
    virtual void inputResolutionDidComplete(const KeystrokeEvent& event,
                                            const std::optional<std::string>& targetBundleId) = 0;
    virtual Async<void> refreshSurfaceProof(RuntimeSurfaceProofRefresh refresh) = 0;
    virtual Async<RuntimePhysicalSuggestionClearSettlement> clearPhysicalSuggestionDisplay(std::string publisherID) = 0;
    virtual void cancelIdleModelPreparationForInteractiveInput() = 0;
    virtual void cancelActivePendingWork(const std::string& reason) = 0;
    virtual void cancelActivePendingWork(const RuntimeResetContext& context) = 0;
    virtual RuntimeResetLease beginActiveReset(const RuntimeResetContext& context);
    virtual RuntimeResetLease beginActiveReset(const RuntimeResetContext& context, std::vector<RuntimeResetLease> extending);
    virtual RuntimeResetLease beginReset(std::optional<std::string> surfaceID, const RuntimeResetContext& context);
    virtual Async<void> resetActive(std::string reason) = 0;
    virtual Async<void> resetActive(RuntimeResetContext context) = 0;
    virtual Async<void> reset(std::optional<std::string> surfaceID, std::string reason) = 0;
    virtual Async<void> reset(std::optional<std::string> surfaceID, RuntimeResetContext context) = 0;
};

// Stands in when no router is given: every operation returns at once and changes nothing.
class NoOpRuntimeInputEventHandler final : public RuntimeInputEventHandling {
public:
    std::optional<int32_t> protectedTargetProcessIdentifierForIndeterminateFrontmost() override { return std::nullopt; }
    uint64_t pretypingSurfaceAcquisitionDelayNanoseconds(const RuntimeSurfaceProofRefresh&) override { return 0; }
    Async<void> handle(KeystrokeEvent, std::optional<SuggestionOpportunity>, std::optional<std::string>) override;
    Async<void> observePointerEvent(PointerEventObservation, std::optional<std::string>) override;
    void observeHostDeliveredPointerDrag(const PointerEventObservation&, const std::optional<std::string>&) override {}
    void inputResolutionDidComplete(const KeystrokeEvent&, const std::optional<std::string>&) override {}
    Async<void> refreshSurfaceProof(RuntimeSurfaceProofRefresh) override;
    // `notCommitted`: nothing here can know the display is empty.
    Async<RuntimePhysicalSuggestionClearSettlement> clearPhysicalSuggestionDisplay(std::string) override;
    void cancelIdleModelPreparationForInteractiveInput() override {}
    void cancelActivePendingWork(const std::string&) override {}
    void cancelActivePendingWork(const RuntimeResetContext&) override {}
    Async<void> resetActive(std::string) override;
    Async<void> resetActive(RuntimeResetContext) override;
    Async<void> reset(std::optional<std::string>, std::string) override;
    Async<void> reset(std::optional<std::string>, RuntimeResetContext) override;
};

}  // namespace corvaline
