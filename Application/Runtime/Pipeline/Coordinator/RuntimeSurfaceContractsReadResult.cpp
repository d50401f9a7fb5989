#include "Application/Runtime/Pipeline/Coordinator/RuntimeSurfaceContractsReadResult.h"

namespace corvaline {

RuntimeSurfaceContractsReadResult RuntimeSurfaceContractsReadResult::available(RuntimeSurfaceContracts contracts) {
    return {Available{std::move(contracts)}};
}

RuntimeSurfaceContractsReadResult RuntimeSurfaceContractsReadResult::unavailable(
    bool allowsFirstSurfaceAcquisitionRetry, std::string reason) {
    return {Unavailable{allowsFirstSurfaceAcquisitionRetry, std::move(reason)}};
}

RuntimeSurfaceContractsReadResult RuntimeSurfaceContractsReadResult::ofSynchronousRead(
    std::optional<RuntimeSurfaceContracts> contracts) {
    if (!contracts) return unavailable(true, "legacyContractsReaderMissing");
    return available(std::move(*contracts));
}

RuntimeSurfaceContractsReadResult RuntimeSurfaceContractsReadResult::ofAsynchronousRead(
    std::optional<RuntimeSurfaceContracts> contracts) {
    if (!contracts) return unavailable(true, "asyncContractsReaderMissing");
    return available(std::move(*contracts));
}

template class CaseVariant<
    RuntimeSurfaceContractsReadResult::Available, RuntimeSurfaceContractsReadResult::Unavailable>;

}  // namespace corvaline
