#include "Application/Runtime/Pipeline/Router/RuntimeResetContext.h"

namespace corvaline {

RuntimeFocusBoundaryKind RuntimeFocusBoundaryKind::appSwitchWithinPointerGesture(uint64_t gestureIdentifier) {
    return {AppSwitchWithinPointerGesture{gestureIdentifier}};
}

RuntimeFocusBoundaryKind RuntimeFocusBoundaryKind::pointerDrag(uint64_t gestureIdentifier) {
    return {PointerDrag{gestureIdentifier}};
}

RuntimeFocusBoundaryKind RuntimeFocusBoundaryKind::pointerCaptureCancelled(std::optional<uint64_t> gestureIdentifier) {
    return {PointerCaptureCancelled{gestureIdentifier}};
}

RuntimeFocusBoundaryKind RuntimeFocusBoundaryKind::appSwitch() { return {AppSwitch{}}; }

RuntimeFocusBoundaryKind RuntimeFocusBoundaryKind::mouseFocusChanged() { return {MouseFocusChanged{}}; }

RuntimeResetKind RuntimeResetKind::focusBoundary(RuntimeFocusBoundaryKind kind) {
    return {FocusBoundary{std::move(kind)}};
}

RuntimeResetKind RuntimeResetKind::adapterSwitch(std::string nextAdapterID) {
    return {AdapterSwitch{std::move(nextAdapterID)}};
}

RuntimeResetKind RuntimeResetKind::requested() { return {Requested{}}; }

RuntimeResetKind RuntimeResetKind::targetUnavailable() { return {TargetUnavailable{}}; }

RuntimeResetKind RuntimeResetKind::other() { return {Other{}}; }

RuntimeResetContext RuntimeResetContext::legacy(std::string diagnosticReason) {
    return RuntimeResetContext{.kind = RuntimeResetKind::other(), .diagnosticReason = std::move(diagnosticReason)};
}

template class CaseVariant<
    RuntimeFocusBoundaryKind::AppSwitchWithinPointerGesture, RuntimeFocusBoundaryKind::PointerDrag,
    RuntimeFocusBoundaryKind::PointerCaptureCancelled, RuntimeFocusBoundaryKind::AppSwitch,
    RuntimeFocusBoundaryKind::MouseFocusChanged>;
template class CaseVariant<
    RuntimeResetKind::FocusBoundary, RuntimeResetKind::AdapterSwitch, RuntimeResetKind::Requested,
    RuntimeResetKind::TargetUnavailable, RuntimeResetKind::Other>;

}  // namespace corvaline
