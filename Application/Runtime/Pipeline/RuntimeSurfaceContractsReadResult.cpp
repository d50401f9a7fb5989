#include "Application/Runtime/Pipeline/RuntimeSurfaceContractsReadResult.h"

namespace corvaline {

RuntimeSurfaceContractsReadResult RuntimeSurfaceContractsReadResult::available(RuntimeSurfaceContracts contracts) {
    return {Available{std::move(contracts)}};
}

RuntimeSurfaceContractsReadResult RuntimeSurfaceContractsReadResult::unavailable(
    bool allowsFirstSurfaceAcquisitionRetry, std::string reason) {
    return {Unavailable{allowsFirstSurfaceAcquisitionRetry, std::move(reason)}};
}

template class CaseVariant<
    RuntimeSurfaceContractsReadResult::Available, RuntimeSurfaceContractsReadResult::Unavailable>;

}  // namespace corvaline
