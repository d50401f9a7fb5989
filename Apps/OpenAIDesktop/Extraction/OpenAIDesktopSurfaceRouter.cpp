#include "Apps/OpenAIDesktop/Extraction/OpenAIDesktopSurfaceRouter.h"

#include "Accessibility/LiveAXReader.h"
#include "Apps/OpenAIDesktop/Extraction/CodexResponseAnnotationAuthoringProof.h"
#include "Apps/OpenAIDesktop/Extraction/OpenAIDesktopSurfaceRouterReads.h"

#include <array>
#include <utility>

namespace corvaline {

namespace {

template <class Enum, size_t count>
std::optional<Enum> caseNamed(std::string_view rawValue, const std::array<Enum, count>& cases) {
    for (const auto value : cases) {
        if (name(value) == rawValue) {
            return value;
        }
    }
    return std::nullopt;
}

}  // namespace

std::string_view name(OpenAIDesktopSurfaceRoute route) {
    switch (route) {
        case OpenAIDesktopSurfaceRoute::codex: return "codex";
        case OpenAIDesktopSurfaceRoute::chatGPT: return "chatGPT";
        case OpenAIDesktopSurfaceRoute::unsupported: return "unsupported";
    }
    return "unsupported";
}

std::string_view name(OpenAIDesktopTransientRouteUnavailabilityReason reason) {
    using Reason = OpenAIDesktopTransientRouteUnavailabilityReason;
    switch (reason) {
        case Reason::applicationRootMissing: return "applicationRootMissing";
        case Reason::focusedWindowMissing: return "focusedWindowMissing";
        case Reason::focusedOwnerMissing: return "focusedOwnerMissing";
        case Reason::composerRouteAncestryMissing: return "composerRouteAncestryMissing";
        case Reason::composerRouteProofAmbiguous: return "composerRouteProofAmbiguous";
        case Reason::accessibilityBridgeUnavailable: return "accessibilityBridgeUnavailable";
    }
    return "applicationRootMissing";
}

std::string_view name(OpenAIDesktopRouteProofVariant variant) {
    using Variant = OpenAIDesktopRouteProofVariant;
    switch (variant) {
        case Variant::chatComposerFormApplicationDialog: return "chatComposerFormApplicationDialog";
        case Variant::chatComposerFormLandmarkRegion: return "chatComposerFormLandmarkRegion";
        case Variant::chatComposerFormLandmarkMain: return "chatComposerFormLandmarkMain";
        case Variant::codexThreadContainerLandmarkMain: return "codexThreadContainerLandmarkMain";
        case Variant::codexNewTaskHomeLandmarkMain: return "codexNewTaskHomeLandmarkMain";
        case Variant::codexResponseAnnotationLandmarkMain: return "codexResponseAnnotationLandmarkMain";
    }
    return "chatComposerFormApplicationDialog";
}

std::string_view name(OpenAIDesktopFocusOwnerProof proof) {
    return proof == OpenAIDesktopFocusOwnerProof::focusedUIElement ? "focusedUIElement" : "uniqueFocusedDescendant";
}

std::string_view name(OpenAIDesktopWritingTarget target) {
    return target == OpenAIDesktopWritingTarget::taskComposer ? "taskComposer" : "responseAnnotationComment";
}

std::optional<OpenAIDesktopSurfaceRoute> openAIDesktopSurfaceRoute(std::string_view rawValue) {
    using Route = OpenAIDesktopSurfaceRoute;
    return caseNamed(rawValue, std::array{Route::codex, Route::chatGPT, Route::unsupported});
}

std::optional<OpenAIDesktopTransientRouteUnavailabilityReason> openAIDesktopTransientRouteUnavailabilityReason(
    std::string_view rawValue) {
    using Reason = OpenAIDesktopTransientRouteUnavailabilityReason;
    return caseNamed(rawValue, std::array{Reason::applicationRootMissing, Reason::focusedWindowMissing,
                                          Reason::focusedOwnerMissing, Reason::composerRouteAncestryMissing,
                                          Reason::composerRouteProofAmbiguous,
                                          Reason::accessibilityBridgeUnavailable});
}

std::optional<OpenAIDesktopRouteProofVariant> openAIDesktopRouteProofVariant(std::string_view rawValue) {
    using Variant = OpenAIDesktopRouteProofVariant;
    return caseNamed(rawValue, std::array{Variant::chatComposerFormApplicationDialog,
                                          Variant::chatComposerFormLandmarkRegion,
                                          Variant::chatComposerFormLandmarkMain,
                                          Variant::codexThreadContainerLandmarkMain,
                                          Variant::codexNewTaskHomeLandmarkMain,
                                          Variant::codexResponseAnnotationLandmarkMain});
}

std::string name(const OpenAIDesktopRouteAcquisitionDisposition& disposition) {
    using Disposition = OpenAIDesktopRouteAcquisitionDisposition;
    if (const auto* transient = disposition.as<Disposition::TransientlyUnavailable>()) {
        return "transientlyUnavailable:" + std::string(name(transient->reason));
    }
    return disposition.is<Disposition::Available>() ? "available" : "definitivelyUnsupported";
}

OpenAIDesktopLiveSurfaceResolution OpenAIDesktopSurfaceRouter::liveResolution(const std::optional<AXUIElement>& root) {
    const LiveAXReader reader;
    return OpenAIDesktopLiveSurfaceResolution(resolution(root, reader));
}

OpenAIDesktopSurfaceRoute OpenAIDesktopSurfaceRouter::route(const std::optional<AXUIElement>& root) {
    return liveResolution(root).route;
}

OpenAIDesktopSurfaceResolution OpenAIDesktopSurfaceRouter::resolution(const std::optional<AXUIElement>& root,
                                                                      const Reader& reader) {
    return openai_desktop::OpenAIDesktopSurfaceRouterReads(reader).resolution(root);
}

OpenAIDesktopSurfaceRoute OpenAIDesktopSurfaceRouter::route(const std::optional<AXUIElement>& root,
                                                            const Reader& reader) {
    return resolution(root, reader).route;
}

OpenAIDesktopSurfaceRoute OpenAIDesktopSurfaceRouter::routeForFocusedEditable(const AXUIElement& editable,
                                                                              const Reader& reader) {
    return openai_desktop::OpenAIDesktopSurfaceRouterReads(reader).routeForFocusedEditable(editable);
}

std::optional<AXUIElement> OpenAIDesktopSurfaceRouter::focusedChatTranscriptBoundary(const AXUIElement& editable,
                                                                                     const Reader& reader) {
    return openai_desktop::OpenAIDesktopSurfaceRouterReads(reader)
        .composerRouteResolution(editable)
        .chatTranscriptBoundary;
}

std::optional<AXUIElement> OpenAIDesktopSurfaceRouter::uniqueComposer(const AXUIElement& focusOwner,
                                                                      const Reader& reader) {
    auto match = openai_desktop::OpenAIDesktopSurfaceRouterReads(reader).uniqueComposerMatch({focusOwner});
    if (!match) {
        return std::nullopt;
    }
    return std::move(match->element);
}

bool OpenAIDesktopSurfaceRouter::focusOwnerIsCurrent(const AXUIElement& focusOwner, OpenAIDesktopFocusOwnerProof proof,
                                                     const AXUIElement& root, const AXUIElement& focusedWindow,
                                                     const Reader& reader) {
    return openai_desktop::OpenAIDesktopSurfaceRouterReads(reader).focusOwnerIsCurrent(focusOwner, proof, root,
                                                                                       focusedWindow);
}

OpenAIDesktopRouteAcquisitionDisposition OpenAIDesktopRouteAcquisitionDisposition::transientlyUnavailable(
    OpenAIDesktopTransientRouteUnavailabilityReason reason) {
    return {TransientlyUnavailable{reason}};
}

OpenAIDesktopRouteAcquisitionDisposition OpenAIDesktopRouteAcquisitionDisposition::available() { return {Available{}}; }

OpenAIDesktopRouteAcquisitionDisposition OpenAIDesktopRouteAcquisitionDisposition::definitivelyUnsupported() {
    return {DefinitivelyUnsupported{}};
}

template class CaseVariant<
    OpenAIDesktopRouteAcquisitionDisposition::TransientlyUnavailable,
    OpenAIDesktopRouteAcquisitionDisposition::Available,
    OpenAIDesktopRouteAcquisitionDisposition::DefinitivelyUnsupported>;

}  // namespace corvaline
