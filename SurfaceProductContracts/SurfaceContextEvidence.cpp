#include "SurfaceProductContracts/SurfaceContextEvidence.h"

namespace corvaline {

std::string_view name(SurfaceContextOmission omission) {
    switch (omission) {
        case SurfaceContextOmission::leadingFactsOutsideReadCapacity: return "leadingFactsOutsideReadCapacity";
        case SurfaceContextOmission::factsOmittedFromOtherwiseProvenContext: return "factsOmittedFromOtherwiseProvenContext";
    }
    return {};
}

std::string_view name(SurfaceContextUnavailableReason reason) {
    switch (reason) {
        case SurfaceContextUnavailableReason::sourceMissing: return "sourceMissing";
        case SurfaceContextUnavailableReason::readFailed: return "readFailed";
        case SurfaceContextUnavailableReason::unsupportedStructure: return "unsupportedStructure";
    }
    return {};
}

SurfaceContextReadState SurfaceContextReadState::notRead(std::optional<SurfaceContextContinuityProof> continuityProof) {
    return {NotRead{std::move(continuityProof)}};
}

SurfaceContextReadState SurfaceContextReadState::provenEmpty(SurfaceContextReadProof proof) {
    return {ProvenEmpty{std::move(proof)}};
}

SurfaceContextReadState SurfaceContextReadState::proven(SurfaceContextReadProof proof) {
    return {Proven{std::move(proof)}};
}

SurfaceContextReadState SurfaceContextReadState::partial(SurfaceContextReadProof proof, SurfaceContextOmission omission) {
    return {Partial{std::move(proof), omission}};
}

SurfaceContextReadState SurfaceContextReadState::unavailable(SurfaceContextUnavailability unavailability) {
    return {Unavailable{std::move(unavailability)}};
}

std::optional<SurfaceContextContinuityProof> SurfaceContextReadState::continuityProof() const {
    if (const auto* notRead = as<NotRead>()) return notRead->continuityProof;
    if (const auto* provenEmpty = as<ProvenEmpty>()) return provenEmpty->proof.continuityProof;
    if (const auto* proven = as<Proven>()) return proven->proof.continuityProof;
    if (const auto* partial = as<Partial>()) return partial->proof.continuityProof;
    return std::get<Unavailable>(value).unavailability.continuityProof;
}

bool SurfaceContextReadState::establishesContextContents() const {
    return is<ProvenEmpty>() || is<Proven>() || is<Partial>();
}

template class CaseVariant<
    SurfaceContextReadState::NotRead, SurfaceContextReadState::ProvenEmpty, SurfaceContextReadState::Proven,
    SurfaceContextReadState::Partial, SurfaceContextReadState::Unavailable>;

}  // namespace corvaline
