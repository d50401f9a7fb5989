#pragma once

#include "Accessibility/AXReading.h"
#include "Accessibility/AXUIElement.h"
#include "Platform/Core/CaseVariant.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace corvaline {

// Which writing surface of the OpenAI desktop app (OpenAIDesktopHost) holds the
// keyboard focus. ChatGPT and Codex share one accessibility tree there.
enum class OpenAIDesktopSurfaceRoute { codex,
                                       chatGPT,
                                       unsupported };

enum class OpenAIDesktopTransientRouteUnavailabilityReason {
    applicationRootMissing,
    focusedWindowMissing,
    focusedOwnerMissing,
    composerRouteAncestryMissing,
    composerRouteProofAmbiguous,
    accessibilityBridgeUnavailable,
};

enum class OpenAIDesktopRouteProofVariant {
    chatComposerFormApplicationDialog,
    chatComposerFormLandmarkRegion,
    chatComposerFormLandmarkMain,
    codexThreadContainerLandmarkMain,
    codexNewTaskHomeLandmarkMain,
    codexResponseAnnotationLandmarkMain,
};

// How the element that owns the focus was found: named by "AXFocusedUIElement", or
// the only descendant of the focused window whose "AXFocused" is true.
enum class OpenAIDesktopFocusOwnerProof { focusedUIElement,
                                          uniqueFocusedDescendant };

enum class OpenAIDesktopWritingTarget { taskComposer,
                                        responseAnnotationComment };

// The case names are the raw values.
std::string_view name(OpenAIDesktopSurfaceRoute route);
std::string_view name(OpenAIDesktopTransientRouteUnavailabilityReason reason);
std::string_view name(OpenAIDesktopRouteProofVariant variant);
std::string_view name(OpenAIDesktopFocusOwnerProof proof);
std::string_view name(OpenAIDesktopWritingTarget target);

// The case whose raw value is exactly `rawValue`; absent for any other string.
std::optional<OpenAIDesktopSurfaceRoute> openAIDesktopSurfaceRoute(std::string_view rawValue);
std::optional<OpenAIDesktopTransientRouteUnavailabilityReason> openAIDesktopTransientRouteUnavailabilityReason(
    std::string_view rawValue);
std::optional<OpenAIDesktopRouteProofVariant> openAIDesktopRouteProofVariant(std::string_view rawValue);

// Whether a route can be had now. `transientlyUnavailable`: the tree proves no route
// at this moment for a reason that can pass by itself (a later read may succeed);
// `definitivelyUnsupported`: the focus is proved to be somewhere unsupported.
struct OpenAIDesktopRouteAcquisitionDisposition {
    struct TransientlyUnavailable {
        OpenAIDesktopTransientRouteUnavailabilityReason reason;
        bool operator==(const TransientlyUnavailable&) const = default;
    };
    struct Available {
        bool operator==(const Available&) const = default;
    };
    struct DefinitivelyUnsupported {
        bool operator==(const DefinitivelyUnsupported&) const = default;
    };
    CaseVariant<TransientlyUnavailable, Available, DefinitivelyUnsupported> value{DefinitivelyUnsupported{}};

    static OpenAIDesktopRouteAcquisitionDisposition transientlyUnavailable(
        OpenAIDesktopTransientRouteUnavailabilityReason reason);
    static OpenAIDesktopRouteAcquisitionDisposition available();
    static OpenAIDesktopRouteAcquisitionDisposition definitivelyUnsupported();

    template <class Case>
    bool is() const {
        return std::holds_alternative<Case>(value);
    }
    template <class Case>
    const Case* as() const {
        return std::get_if<Case>(&value);
    }
    bool operator==(const OpenAIDesktopRouteAcquisitionDisposition&) const = default;
};
extern template class CaseVariant<
    OpenAIDesktopRouteAcquisitionDisposition::TransientlyUnavailable,
    OpenAIDesktopRouteAcquisitionDisposition::Available,
    OpenAIDesktopRouteAcquisitionDisposition::DefinitivelyUnsupported>;

// "available", "definitivelyUnsupported", "transientlyUnavailable:<reason>".
std::string name(const OpenAIDesktopRouteAcquisitionDisposition& disposition);

// The resolution over live elements, without the transcript boundaries.
struct OpenAIDesktopLiveSurfaceResolution {
    OpenAIDesktopSurfaceRoute route = OpenAIDesktopSurfaceRoute::unsupported;
    OpenAIDesktopRouteAcquisitionDisposition routeAcquisitionDisposition{};
    std::optional<OpenAIDesktopWritingTarget> writingTarget{};
    // Only for a comment editor: "response-annotations-attachment:" and the count.
    std::optional<std::string> responseAnnotationIdentity{};
    std::optional<AXUIElement> focusedEditable{};
    std::optional<AXUIElement> focusOwner{};
    std::optional<OpenAIDesktopFocusOwnerProof> focusOwnerProof{};
    std::optional<OpenAIDesktopRouteProofVariant> routeProofVariant{};
    bool operator==(const OpenAIDesktopLiveSurfaceResolution&) const = default;
};

struct OpenAIDesktopSurfaceResolution : OpenAIDesktopLiveSurfaceResolution {
    std::optional<AXUIElement> chatTranscriptBoundary{};
    std::optional<AXUIElement> codexTranscriptBoundary{};
    bool operator==(const OpenAIDesktopSurfaceResolution&) const = default;
};

// Tells, for the focused field of the OpenAI desktop app, whether it is the ChatGPT
// composer, the Codex task composer or a Codex comment editor, or none of these.
//
// Pure reads through the given reader, each with a 0.03 s timeout: nothing is
// written, nothing is kept between calls, and every walk is bounded. It accepts only
// exact structures and refuses wherever two candidates could match. The calling
// task's cancellation is honoured at every step (a cancelled search is transiently
// unavailable), so reads made off the main thread can be stopped.
struct OpenAIDesktopSurfaceRouter {
    using Reader = AXReading<AXUIElement>;

    static constexpr float readTimeout = 0.03f;

    static OpenAIDesktopSurfaceResolution resolution(const std::optional<AXUIElement>& root, const Reader& reader);
    static OpenAIDesktopLiveSurfaceResolution liveResolution(const std::optional<AXUIElement>& root);

    static OpenAIDesktopSurfaceRoute route(const std::optional<AXUIElement>& root, const Reader& reader);
    static OpenAIDesktopSurfaceRoute route(const std::optional<AXUIElement>& root);

    // The route of an element already known to be the focused editable.
    static OpenAIDesktopSurfaceRoute routeForFocusedEditable(const AXUIElement& editable, const Reader& reader);

    static std::optional<AXUIElement> focusedChatTranscriptBoundary(const AXUIElement& editable, const Reader& reader);

    // The one composer below the focus owner; absent when there is none or more.
    static std::optional<AXUIElement> uniqueComposer(const AXUIElement& focusOwner, const Reader& reader);

    static bool focusOwnerIsCurrent(const AXUIElement& focusOwner, OpenAIDesktopFocusOwnerProof proof,
                                    const AXUIElement& root, const AXUIElement& focusedWindow, const Reader& reader);
};

}  // namespace corvaline
