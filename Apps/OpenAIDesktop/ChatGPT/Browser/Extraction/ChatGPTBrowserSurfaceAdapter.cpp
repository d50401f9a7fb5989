#include "Apps/OpenAIDesktop/ChatGPT/Browser/Extraction/ChatGPTBrowserSurfaceAdapter.h"

#include "Accessibility/LiveAXReader.h"
#include "SurfaceAdapters/Browser/BrowserHostURLExtractor.h"
#include "SurfaceAdapters/Candidates/SurfaceIdentityHash.h"
#include "SurfaceAdapters/Browser/ChatGPTBrowserURLExtractor.h"

#include <utility>

namespace corvaline {

ChatGPTBrowserSurfaceAdapter::ChatGPTBrowserSurfaceAdapter(ChatGPTBrowserKind browserKind)
    : browserKind_(browserKind),
      nativeSurfaceAdapter_(ChatGPTNativeMacHost::browser,
                            browserKind == ChatGPTBrowserKind::safari
                                ? ChatGPTTerminalNewlineRepresentation::staticTextSentinel
                                : ChatGPTTerminalNewlineRepresentation::none,
                            ChatGPTTranscriptScope::candidateRootWithFocusedAncestryFallback,
                            ChatGPTCandidatePolicy::unrestricted, std::string(name(browserKind)), std::nullopt) {}

// MARK: Live reads

std::optional<ChatGPTBrowserSurfaceAdapter::Contracts> ChatGPTBrowserSurfaceAdapter::surfaceContracts(
    const std::optional<AXUIElement>& root, const std::optional<std::string>& pageURL, uint64_t revisionId) const {
    const auto url = normalizedPageURL(pageURL);
    if (!url) return std::nullopt;
    const auto facts = nativeSurfaceAdapter_.facts(root, revisionId, LiveAXReader{}, true);
    if (!facts) return std::nullopt;
    auto native = ChatGPTNativeMacSurfaceAdapter::contracts(*facts);
    if (!native) return std::nullopt;
    return browserContracts(std::move(*native), *url);
}

std::optional<SuggestionSurfaceState> ChatGPTBrowserSurfaceAdapter::suggestionSurfaceState(
    const std::optional<AXUIElement>& root, const std::optional<std::string>& pageURL, uint64_t revisionId) const {
    const auto url = normalizedPageURL(pageURL);
    if (!url) return std::nullopt;
    const auto facts = nativeSurfaceAdapter_.facts(root, revisionId, LiveAXReader{}, false);
    if (!facts) return std::nullopt;
    auto native = ChatGPTNativeMacSurfaceAdapter::contracts(*facts);
    if (!native) return std::nullopt;
    return browserSurface(std::move(native->suggestionSurface), *url);
}

std::optional<ChatGPTBrowserInjectionTarget> ChatGPTBrowserSurfaceAdapter::injectionTarget(
    const std::optional<AXUIElement>& root, const std::optional<std::string>& pageURL, uint64_t revisionId) const {
    if (!root) return std::nullopt;
    const auto url = normalizedPageURL(pageURL);
    if (!url) return std::nullopt;
    auto native = nativeSurfaceAdapter_.injectionTarget(root, revisionId);
    if (!native) return std::nullopt;
    native->surface.surfaceID = browserSurfaceID(native->surface.surfaceID, *url);
    return ChatGPTBrowserInjectionTarget{.surface = std::move(native->surface), .element = std::move(native->element)};
}

// MARK: Reads through any reader

std::optional<ChatGPTBrowserSurfaceAdapter::Contracts> ChatGPTBrowserSurfaceAdapter::surfaceContracts(
    const std::optional<AXUIElement>& root, const std::optional<std::string>& pageURL, uint64_t revisionId,
    const Reader& reader) const {
    const auto url = normalizedPageURL(pageURL);
    if (!url) return std::nullopt;
    auto native = nativeSurfaceAdapter_.surfaceContracts(root, revisionId, reader);
    if (!native) return std::nullopt;
    return browserContracts(std::move(*native), *url);
}

std::optional<SuggestionSurfaceState> ChatGPTBrowserSurfaceAdapter::suggestionSurfaceState(
    const std::optional<AXUIElement>& root, const std::optional<std::string>& pageURL, uint64_t revisionId,
    const Reader& reader) const {
    const auto url = normalizedPageURL(pageURL);
    if (!url) return std::nullopt;
    return browserSurface(nativeSurfaceAdapter_.suggestionSurfaceState(root, revisionId, reader), *url);
}

std::optional<ChatGPTBrowserSurfaceValidationSnapshot> ChatGPTBrowserSurfaceAdapter::surfaceValidationSnapshot(
    const std::optional<AXUIElement>& root, const std::optional<std::string>& pageURL, uint64_t revisionId,
    const Reader& reader) const {
    const auto url = normalizedPageURL(pageURL);
    if (!url) return std::nullopt;
    auto contracts = surfaceContracts(root, pageURL, revisionId, reader);
    if (!contracts) return std::nullopt;
    return ChatGPTBrowserSurfaceValidationSnapshot{.product = std::move(contracts->product),
                                                   .suggestionSurface = std::move(contracts->suggestionSurface),
                                                   .browserKind = browserKind_,
                                                   .pageURL = *url};
}

// MARK: Rules

std::optional<std::string> ChatGPTBrowserSurfaceAdapter::normalizedPageURL(const std::optional<std::string>& pageURL) {
    if (!pageURL || !ChatGPTBrowserURLExtractor::isChatGPTURL(*pageURL)) return std::nullopt;
    return BrowserHostURLExtractor::normalizedURLString(pageURL);
}

std::string ChatGPTBrowserSurfaceAdapter::browserSurfaceID(std::string_view nativeSurfaceID,
                                                           std::string_view normalizedPageURL) const {
    const auto browser = name(browserKind_);
    std::string joined;
    joined.reserve(browser.size() + normalizedPageURL.size() + nativeSurfaceID.size() + 2);
    joined.append(browser).append("\x1f").append(normalizedPageURL).append("\x1f").append(nativeSurfaceID);
    return "chatgpt." + std::string(browser) + ":" + SurfaceIdentityHash::stableHash(joined);
}

ChatGPTBrowserSurfaceAdapter::Contracts ChatGPTBrowserSurfaceAdapter::browserContracts(
    Contracts native, std::string_view normalizedPageURL) const {
    const auto surfaceID = browserSurfaceID(native.suggestionSurface.surfaceID, normalizedPageURL);
    native.product.surfaceID = surfaceID;
    native.suggestionSurface.surfaceID = surfaceID;
    return native;
}

std::optional<SuggestionSurfaceState> ChatGPTBrowserSurfaceAdapter::browserSurface(
    std::optional<SuggestionSurfaceState> native, std::string_view normalizedPageURL) const {
    if (!native) return std::nullopt;
    native->surfaceID = browserSurfaceID(native->surfaceID, normalizedPageURL);
    return native;
}

}  // namespace corvaline
