#include "Apps/Gmail/Extraction/GmailSurfaceIdentity.h"

#include "Platform/Core/UnicodeText.h"
#include "SurfaceAdapters/Candidates/SurfaceIdentityHash.h"

#include <cmath>
#include <vector>

namespace corvaline {

namespace {

constexpr std::string_view composeMarker = "?compose=";

std::string trimmed(std::string_view text) { return std::string(text::trimmingWhiteSpaceAndNewlines(text)); }

std::string coarse(double value) {
    // std::round rounds halves away from zero.
    return std::to_string(static_cast<long long>(std::round(value / 96)));
}

std::string frameComponent(const SuggestionRect& frame) {
    return coarse(frame.x) + "," + coarse(frame.y) + "," + coarse(frame.width);
}

}  // namespace

std::optional<std::string> GmailSurfaceIdentity::usableDOMIdentifier(std::string_view domIdentifier) {
    auto identifier = trimmed(domIdentifier);
    if (identifier.empty() || identifier == "undefined") return std::nullopt;
    return identifier;
}

std::string GmailSurfaceIdentity::normalizedURLComponent(std::string_view pageURL) {
    return std::string(pageURL.substr(0, pageURL.find(composeMarker)));
}

std::string GmailSurfaceIdentity::windowFrameComponent(const std::optional<SuggestionRect>& frame) {
    // A frame that is not finite has no whole-number steps; it counts as no frame.
    if (!frame || !std::isfinite(frame->x) || !std::isfinite(frame->y) || !std::isfinite(frame->width)) return "";
    return frameComponent(*frame);
}

std::string GmailSurfaceIdentity::composeFrameComponent(const SuggestionRect& frame) { return frameComponent(frame); }

std::string GmailSurfaceIdentity::surfaceID(GmailBrowserKind browserKind, std::string_view role,
                                            std::string_view pageURL, std::string_view /*windowTitle*/,
                                            const std::optional<SuggestionRect>& windowFrame,
                                            const SuggestionRect& composeFrame, std::string_view domIdentifier,
                                            std::string_view composerAXIdentity, std::string_view webAreaAXIdentity,
                                            std::string_view windowAXIdentity) {
    const std::string browser(name(browserKind));
    const std::string url = normalizedURLComponent(pageURL);
    const std::string composer = trimmed(composerAXIdentity);
    const std::string webArea = trimmed(webAreaAXIdentity);
    const std::string window = trimmed(windowAXIdentity);
    std::vector<std::string> fields;
    if (const auto identifier = usableDOMIdentifier(domIdentifier)) {
        fields = {"dom", browser, std::string(role), url, *identifier, composer, webArea, window};
    } else if (!composer.empty() || !webArea.empty() || !window.empty()) {
        fields = {"ax", browser, std::string(role), url, composer, webArea, window};
    } else {
        fields = {"coarseGeometryFallback", browser, std::string(role), url, windowFrameComponent(windowFrame),
                  composeFrameComponent(composeFrame)};
    }
    std::string joined;
    for (size_t index = 0; index < fields.size(); ++index) {
        if (index > 0) joined.push_back('\x1F');
        joined += fields[index];
    }
    return "gmail:" + SurfaceIdentityHash::stableHash(joined);
}

std::string GmailBrowserSurfaceLeasePolicy::normalizedURL(std::string_view pageURL) {
    return GmailSurfaceIdentity::normalizedURLComponent(trimmed(pageURL));
}

std::optional<GmailBrowserSurfaceSemanticIdentity> GmailBrowserSurfaceLeasePolicy::semanticIdentity(
    std::string_view role, std::string_view pageURL, std::string_view domIdentifier,
    std::string_view composerAXIdentity, std::string_view webAreaAXIdentity, std::string_view windowAXIdentity,
    GmailBrowserKind browserKind) {
    auto trimmedRole = trimmed(role);
    if (trimmedRole.empty()) return std::nullopt;
    auto url = normalizedURL(pageURL);
    if (!GmailBrowserURLExtractor::isGmailURL(url)) return std::nullopt;
    auto composer = trimmed(composerAXIdentity);
    auto webArea = trimmed(webAreaAXIdentity);
    auto window = trimmed(windowAXIdentity);
    using StableKey = GmailBrowserSurfaceSemanticIdentity::StableKey;
    std::optional<StableKey> key;
    if (auto identifier = GmailSurfaceIdentity::usableDOMIdentifier(domIdentifier)) {
        key = StableKey::dom(std::move(*identifier), std::move(composer), std::move(webArea), std::move(window));
    } else if (!composer.empty() || !webArea.empty() || !window.empty()) {
        key = StableKey::ax(std::move(composer), std::move(webArea), std::move(window));
    } else {
        return std::nullopt;
    }
    return GmailBrowserSurfaceSemanticIdentity{.browserKind = browserKind,
                                               .role = std::move(trimmedRole),
                                               .pageURL = std::move(url),
                                               .stableKey = std::move(*key)};
}

std::optional<GmailBrowserSurfaceSemanticIdentity> GmailBrowserSurfaceLeasePolicy::semanticIdentity(
    const GmailFocusedEditableFinder::FocusedEditableCandidate& candidate, GmailBrowserKind browserKind) {
    return semanticIdentity(candidate.role, candidate.pageURL, candidate.domIdentifier, candidate.composerAXIdentity,
                            candidate.webAreaAXIdentity, candidate.windowAXIdentity, browserKind);
}

std::string GmailBrowserSurfaceLeasePolicy::surfaceFingerprint(
    const GmailFocusedEditableFinder::FocusedEditableCandidate& candidate, GmailBrowserKind browserKind) {
    return GmailSurfaceIdentity::surfaceID(browserKind, candidate.role, candidate.pageURL, candidate.windowTitle,
                                           candidate.windowFrame, candidate.frame, candidate.domIdentifier,
                                           candidate.composerAXIdentity, candidate.webAreaAXIdentity,
                                           candidate.windowAXIdentity);
}

GmailBrowserSurfaceSemanticIdentity::StableKey GmailBrowserSurfaceSemanticIdentity::StableKey::dom(
    std::string identifier, std::string composerAXIdentity, std::string webAreaAXIdentity,
    std::string windowAXIdentity) {
    return StableKey{Dom{std::move(identifier), std::move(composerAXIdentity), std::move(webAreaAXIdentity),
                         std::move(windowAXIdentity)}};
}

GmailBrowserSurfaceSemanticIdentity::StableKey GmailBrowserSurfaceSemanticIdentity::StableKey::ax(
    std::string composerAXIdentity, std::string webAreaAXIdentity, std::string windowAXIdentity) {
    return StableKey{Ax{std::move(composerAXIdentity), std::move(webAreaAXIdentity), std::move(windowAXIdentity)}};
}

template class CaseVariant<
    GmailBrowserSurfaceSemanticIdentity::StableKey::Dom, GmailBrowserSurfaceSemanticIdentity::StableKey::Ax>;

}  // namespace corvaline
