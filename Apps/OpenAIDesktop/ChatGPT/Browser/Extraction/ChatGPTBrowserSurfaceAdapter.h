#pragma once

// The ChatGPT composer in a web page of Chrome or Safari: the desktop adapter configured for a
// browser host, behind a gate on the page URL the browser runtime observed, with surface
// identifiers that also bind the browser and the page, so that one composer on two pages or in
// two browsers is never one surface. A small value; copies share the wrapped adapter's lease,
// which only the injection target read goes through. Main thread only.

#include "Accessibility/AXReading.h"
#include "Accessibility/AXUIElement.h"
#include "Apps/OpenAIDesktop/ChatGPT/Contract/ChatGPTSurfaceProductContract.h"
#include "Apps/OpenAIDesktop/ChatGPT/Extraction/ChatGPTNativeMacSurfaceAdapter.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"
#include "SurfaceAdapters/Candidates/SurfaceInjectionTarget.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvaline {

using ChatGPTBrowserInjectionTarget = SurfaceInjectionTarget;

struct ChatGPTBrowserSurfaceValidationSnapshot {
    ChatGPTSurfaceProductContract product;
    SuggestionSurfaceState suggestionSurface;
    ChatGPTBrowserKind browserKind;
    std::string pageURL;
    bool operator==(const ChatGPTBrowserSurfaceValidationSnapshot&) const = default;
};

class ChatGPTBrowserSurfaceAdapter final {
public:
    using Reader = AXReading<AXUIElement>;
    using Contracts = ChatGPTNativeMacSurfaceAdapter::Contracts;

    explicit ChatGPTBrowserSurfaceAdapter(ChatGPTBrowserKind browserKind);

    ChatGPTBrowserKind browserKind() const { return browserKind_; }
    const ChatGPTNativeMacSurfaceAdapter& nativeSurfaceAdapter() const { return nativeSurfaceAdapter_; }

    // MARK: Live reads

    // Searches for the composer afresh and reads the transcript.
    std::optional<Contracts> surfaceContracts(const std::optional<AXUIElement>& root,
                                              const std::optional<std::string>& pageURL, uint64_t revisionId) const;
    // Searches afresh; never reads the transcript.
    std::optional<SuggestionSurfaceState> suggestionSurfaceState(const std::optional<AXUIElement>& root,
                                                                 const std::optional<std::string>& pageURL,
                                                                 uint64_t revisionId) const;
    // Through the wrapped adapter's lease; never reads the transcript.
    std::optional<ChatGPTBrowserInjectionTarget> injectionTarget(const std::optional<AXUIElement>& root,
                                                                 const std::optional<std::string>& pageURL,
                                                                 uint64_t revisionId) const;

    // MARK: Reads through any reader

    std::optional<Contracts> surfaceContracts(const std::optional<AXUIElement>& root,
                                              const std::optional<std::string>& pageURL, uint64_t revisionId,
                                              const Reader& reader) const;
    std::optional<SuggestionSurfaceState> suggestionSurfaceState(const std::optional<AXUIElement>& root,
                                                                 const std::optional<std::string>& pageURL,
                                                                 uint64_t revisionId, const Reader& reader) const;
    std::optional<ChatGPTBrowserSurfaceValidationSnapshot> surfaceValidationSnapshot(
        const std::optional<AXUIElement>& root, const std::optional<std::string>& pageURL, uint64_t revisionId,
        const Reader& reader) const;

    // MARK: Rules

    // The page URL gate: a ChatGPT page URL that looks like a URL, trimmed, with "https://"
    // when it has no scheme; absent for anything else.
    static std::optional<std::string> normalizedPageURL(const std::optional<std::string>& pageURL);
    // "chatgpt." + browser + ":" + the stable hash of browser, normalized page URL and native
    // identifier joined by U+001F.
    std::string browserSurfaceID(std::string_view nativeSurfaceID, std::string_view normalizedPageURL) const;

private:
    // Both identifiers of the contracts become the browser identifier; nothing else changes.
    Contracts browserContracts(Contracts native, std::string_view normalizedPageURL) const;
    std::optional<SuggestionSurfaceState> browserSurface(std::optional<SuggestionSurfaceState> native,
                                                         std::string_view normalizedPageURL) const;

    ChatGPTBrowserKind browserKind_;
    ChatGPTNativeMacSurfaceAdapter nativeSurfaceAdapter_;
};

}  // namespace corvaline
