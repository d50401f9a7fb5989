#include "Application/Runtime/Pipeline/Coordinator/SurfaceOnlyFullContextEscalationContext.h"

namespace corvaline {

SurfaceOnlyFullContextEscalationDecision SurfaceOnlyFullContextEscalationDecision::request(std::string reason) {
    return {Kind::request, std::move(reason)};
}

SurfaceOnlyFullContextEscalationDecision SurfaceOnlyFullContextEscalationDecision::skip(std::string reason) {
    return {Kind::skip, std::move(reason)};
}

SurfaceOnlyContractRecoveryResult SurfaceOnlyContractRecoveryResult::hostTextMutationDeferred(
    std::optional<uint64_t> capturedGeneration) {
    return {HostTextMutationDeferred{capturedGeneration}};
}

SurfaceOnlyContractRecoveryResult SurfaceOnlyContractRecoveryResult::contractsUnavailable() {
    return {ContractsUnavailable{}};
}

SurfaceOnlyContractRecoveryResult SurfaceOnlyContractRecoveryResult::abandoned() { return {Abandoned{}}; }

SurfaceOnlyContractRecoveryResult SurfaceOnlyContractRecoveryResult::applied() { return {Applied{}}; }

template class CaseVariant<
    SurfaceOnlyContractRecoveryResult::HostTextMutationDeferred,
    SurfaceOnlyContractRecoveryResult::ContractsUnavailable, SurfaceOnlyContractRecoveryResult::Abandoned,
    SurfaceOnlyContractRecoveryResult::Applied>;

}  // namespace corvaline
