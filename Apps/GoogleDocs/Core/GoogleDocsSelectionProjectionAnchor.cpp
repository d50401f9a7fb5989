#include "Apps/GoogleDocs/Core/GoogleDocsSelectionProjectionAnchor.h"

#include "Platform/Core/Identifiers.h"
#include "Platform/Core/UnicodeText.h"

namespace corvaline {

namespace {

struct Positions {
    int64_t semanticEnd;
    int64_t rawEnd;
    int64_t reported;
};

std::optional<Positions> checkedPositions(int64_t semanticEnd, std::optional<int64_t> rawEnd, int64_t reported,
                                          const std::optional<std::string>& marker) {
    if (semanticEnd < 0) return std::nullopt;
    const int64_t raw = rawEnd.value_or(semanticEnd);
    if (raw < semanticEnd || reported < 0) return std::nullopt;
    if (marker && !parseUUIDString(*marker)) return std::nullopt;
    return Positions{semanticEnd, raw, reported};
}

// base + (target - anchor), absent on overflow or a negative result.
std::optional<int64_t> shifted(int64_t base, int64_t anchor, int64_t target) {
    if (target < 0) return std::nullopt;
    int64_t delta = 0;
    int64_t result = 0;
    if (__builtin_sub_overflow(target, anchor, &delta) || __builtin_add_overflow(base, delta, &result)) {
        return std::nullopt;
    }
    if (result < 0) return std::nullopt;
    return result;
}

}  // namespace

std::optional<GoogleDocsSelectionProjectionAnchor> GoogleDocsSelectionProjectionAnchor::make(
    int64_t semanticEndUTF16Location, std::optional<int64_t> rawAXSemanticEndUTF16Location,
    int64_t reportedSelectionUTF16Location) {
    return make(semanticEndUTF16Location, rawAXSemanticEndUTF16Location, reportedSelectionUTF16Location, std::nullopt);
}

std::optional<GoogleDocsSelectionProjectionAnchor> GoogleDocsSelectionProjectionAnchor::make(
    int64_t semanticEndUTF16Location, std::optional<int64_t> rawAXSemanticEndUTF16Location,
    int64_t reportedSelectionUTF16Location, std::optional<std::string> terminalMarkerIdentifier) {
    const auto positions = checkedPositions(semanticEndUTF16Location, rawAXSemanticEndUTF16Location,
                                            reportedSelectionUTF16Location, terminalMarkerIdentifier);
    if (!positions) return std::nullopt;
    GoogleDocsSelectionProjectionAnchor anchor;
    anchor.semanticEnd_ = positions->semanticEnd;
    anchor.rawEnd_ = positions->rawEnd;
    anchor.reported_ = positions->reported;
    anchor.marker_ = std::move(terminalMarkerIdentifier);
    return anchor;
}

std::optional<int64_t> GoogleDocsSelectionProjectionAnchor::expectedReportedSelectionLocation(
    int64_t semanticEndUTF16Location) const {
    return shifted(reported_, semanticEnd_, semanticEndUTF16Location);
}

std::optional<int64_t> GoogleDocsSelectionProjectionAnchor::expectedRawAXSemanticEndLocation(
    int64_t semanticEndUTF16Location) const {
    return shifted(rawEnd_, semanticEnd_, semanticEndUTF16Location);
}

std::optional<GoogleDocsProjectedSelectionProof> GoogleDocsProjectedSelectionProof::make(
    std::string surfaceID, int64_t expectedSemanticEndUTF16Location,
    std::optional<int64_t> expectedRawAXSemanticEndUTF16Location, int64_t expectedReportedSelectionUTF16Location) {
    return make(std::move(surfaceID), expectedSemanticEndUTF16Location, expectedRawAXSemanticEndUTF16Location,
                expectedReportedSelectionUTF16Location, std::nullopt);
}

std::optional<GoogleDocsProjectedSelectionProof> GoogleDocsProjectedSelectionProof::make(
    std::string surfaceID, int64_t expectedSemanticEndUTF16Location,
    std::optional<int64_t> expectedRawAXSemanticEndUTF16Location, int64_t expectedReportedSelectionUTF16Location,
    std::optional<std::string> terminalMarkerIdentifier) {
    if (surfaceID.empty()) return std::nullopt;
    const auto positions = checkedPositions(expectedSemanticEndUTF16Location, expectedRawAXSemanticEndUTF16Location,
                                            expectedReportedSelectionUTF16Location, terminalMarkerIdentifier);
    if (!positions) return std::nullopt;
    GoogleDocsProjectedSelectionProof proof;
    proof.surfaceID_ = std::move(surfaceID);
    proof.semanticEnd_ = positions->semanticEnd;
    proof.rawEnd_ = positions->rawEnd;
    proof.reported_ = positions->reported;
    proof.marker_ = std::move(terminalMarkerIdentifier);
    return proof;
}

bool GoogleDocsProjectedSelectionProof::operator==(const GoogleDocsProjectedSelectionProof& other) const {
    return text::canonicallyEquivalent(surfaceID_, other.surfaceID_) && semanticEnd_ == other.semanticEnd_ &&
           rawEnd_ == other.rawEnd_ && reported_ == other.reported_ && marker_ == other.marker_;
}

}  // namespace corvaline
