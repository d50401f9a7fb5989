#include "SuggestionHandoff/SuggestionInteraction.h"

#include "SuggestionHandoff/SuggestionStringEquality.h"
#include "SuggestionHandoff/SuggestionTextBytes.h"

namespace corvaline {

SuggestionKeystrokeModifiers::InsertResult SuggestionKeystrokeModifiers::insert(SuggestionKeystrokeModifiers member) {
    const SuggestionKeystrokeModifiers present = intersection(member);
    if (present == member) {
        return {.inserted = false, .memberAfterInsert = present};
    }
    rawValue |= member.rawValue;
    return {.inserted = true, .memberAfterInsert = member};
}

std::optional<SuggestionKeystrokeModifiers> SuggestionKeystrokeModifiers::remove(SuggestionKeystrokeModifiers member) {
    const SuggestionKeystrokeModifiers present = intersection(member);
    if (present.isEmpty()) {
        return std::nullopt;
    }
    rawValue &= ~member.rawValue;
    return present;
}

std::string_view name(SuggestionKeystrokeProjectionDisplayReadiness readiness) {
    switch (readiness) {
        case SuggestionKeystrokeProjectionDisplayReadiness::preserveCurrent:
            return "preserveCurrent";
        case SuggestionKeystrokeProjectionDisplayReadiness::suspendUntilLiveProof:
            return "suspendUntilLiveProof";
    }
    return "preserveCurrent";
}

std::string_view name(SuggestionKeystrokeUnsupportedProjectionBehavior behavior) {
    switch (behavior) {
        case SuggestionKeystrokeUnsupportedProjectionBehavior::preserveSurface:
            return "preserveSurface";
        case SuggestionKeystrokeUnsupportedProjectionBehavior::invalidateSurface:
            return "invalidateSurface";
    }
    return "preserveSurface";
}

bool SuggestionInteraction::DisplayRendered::operator==(const DisplayRendered& other) const {
    return displayID == other.displayID && sameSuggestionString(surfaceID, other.surfaceID) &&
           revisionId == other.revisionId && renderedDisplayPlan == other.renderedDisplayPlan &&
           renderedSurfaceProof == other.renderedSurfaceProof;
}

bool SuggestionInteraction::DisplayRenderRejected::operator==(const DisplayRenderRejected& other) const {
    return displayID == other.displayID && sameSuggestionString(surfaceID, other.surfaceID) &&
           revisionId == other.revisionId && reason == other.reason;
}

bool SuggestionInteraction::DisplayPlacementChanged::operator==(const DisplayPlacementChanged& other) const {
    return displayID == other.displayID && sameSuggestionString(surfaceID, other.surfaceID) &&
           revisionId == other.revisionId && currentSurfaceProof == other.currentSurfaceProof;
}

bool SuggestionInteraction::AcceptedRenderedPrefix::operator==(const AcceptedRenderedPrefix& other) const {
    return displayID == other.displayID && sameSuggestionString(surfaceID, other.surfaceID) &&
           revisionId == other.revisionId && acceptedUnitCount == other.acceptedUnitCount &&
           SuggestionTextBytes::equals(acceptedText, other.acceptedText);
}

bool SuggestionInteraction::Dismiss::operator==(const Dismiss& other) const {
    return sameSuggestionString(surfaceID, other.surfaceID) && revisionId == other.revisionId;
}

bool SuggestionInteraction::Keystroke::operator==(const Keystroke& other) const {
    return sameSuggestionString(surfaceID, other.surfaceID) && fromRevisionId == other.fromRevisionId &&
           toRevisionId == other.toRevisionId && SuggestionTextBytes::equals(insertedText, other.insertedText) &&
           deletedCount == other.deletedCount && capturedUptimeNanoseconds == other.capturedUptimeNanoseconds &&
           modifiers == other.modifiers && projectedSurfaceProof == other.projectedSurfaceProof &&
           projectedDisplayReadiness == other.projectedDisplayReadiness &&
           unsupportedProjectionBehavior == other.unsupportedProjectionBehavior;
}

SuggestionInteraction SuggestionInteraction::displayRendered(uint64_t displayID, std::string surfaceID,
                                                             uint64_t revisionId,
                                                             SuggestionDisplayPlan renderedDisplayPlan,
                                                             SuggestionSurfaceState renderedSurfaceProof) {
    return {DisplayRendered{
        .displayID = displayID,
        .surfaceID = std::move(surfaceID),
        .revisionId = revisionId,
        .renderedDisplayPlan = std::move(renderedDisplayPlan),
        .renderedSurfaceProof = std::move(renderedSurfaceProof),
    }};
}

SuggestionInteraction SuggestionInteraction::displayRenderRejected(uint64_t displayID, std::string surfaceID,
                                                                   uint64_t revisionId,
                                                                   SuggestionRenderRejectionReason reason) {
    return {DisplayRenderRejected{
        .displayID = displayID,
        .surfaceID = std::move(surfaceID),
        .revisionId = revisionId,
        .reason = std::move(reason),
    }};
}

SuggestionInteraction SuggestionInteraction::displayPlacementChanged(uint64_t displayID, std::string surfaceID,
                                                                     uint64_t revisionId,
                                                                     SuggestionSurfaceState currentSurfaceProof) {
    return {DisplayPlacementChanged{
        .displayID = displayID,
        .surfaceID = std::move(surfaceID),
        .revisionId = revisionId,
        .currentSurfaceProof = std::move(currentSurfaceProof),
    }};
}

SuggestionInteraction SuggestionInteraction::acceptedRenderedPrefix(uint64_t displayID, std::string surfaceID,
                                                                    uint64_t revisionId, int64_t acceptedUnitCount,
                                                                    std::string acceptedText) {
    return {AcceptedRenderedPrefix{
        .displayID = displayID,
        .surfaceID = std::move(surfaceID),
        .revisionId = revisionId,
        .acceptedUnitCount = acceptedUnitCount,
        .acceptedText = std::move(acceptedText),
    }};
}

SuggestionInteraction SuggestionInteraction::surfaceTextChanged(SuggestionSurfaceState before,
                                                                SuggestionSurfaceState after) {
    return {SurfaceTextChanged{.before = std::move(before), .after = std::move(after)}};
}

SuggestionInteraction SuggestionInteraction::dismiss(std::string surfaceID, uint64_t revisionId) {
    return {Dismiss{.surfaceID = std::move(surfaceID), .revisionId = revisionId}};
}

SuggestionInteraction SuggestionInteraction::keystroke(Keystroke keystroke) {
    return {std::move(keystroke)};
}

template class CaseVariant<
    SuggestionInteraction::DisplayRendered, SuggestionInteraction::DisplayRenderRejected,
    SuggestionInteraction::DisplayPlacementChanged, SuggestionInteraction::AcceptedRenderedPrefix,
    SuggestionInteraction::SurfaceTextChanged, SuggestionInteraction::Dismiss,
    SuggestionInteraction::Keystroke>;

}  // namespace corvaline
