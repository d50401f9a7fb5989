#pragma once

// The two identities of a Gmail compose body: the surface identifier every suggestion is bound
// to (also the fingerprint of the retained candidate), and the semantic identity that decides
// whether a retained candidate is still the same body.

#include "Apps/Gmail/Extraction/GmailBrowserURLExtractor.h"
#include "Apps/Gmail/Extraction/GmailFocusedEditableFinder.h"
#include "Platform/Core/CaseVariant.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace corvaline {

class GmailSurfaceIdentity final {
public:
    GmailSurfaceIdentity() = delete;

    // "gmail:" and the stable hash of the DOM fields when the DOM identifier is usable, else of
    // the accessibility identities when any exists, else of the coarse geometry. The window title
    // does not take part.
    static std::string surfaceID(GmailBrowserKind browserKind, std::string_view role, std::string_view pageURL,
                                 std::string_view windowTitle, const std::optional<SuggestionRect>& windowFrame,
                                 const SuggestionRect& composeFrame, std::string_view domIdentifier,
                                 std::string_view composerAXIdentity, std::string_view webAreaAXIdentity,
                                 std::string_view windowAXIdentity);

    // The URL before "?compose=": the open compose window does not change the surface.
    static std::string normalizedURLComponent(std::string_view pageURL);
    // x, y and width in steps of 96 points, rounded half away from zero; empty without a frame.
    static std::string windowFrameComponent(const std::optional<SuggestionRect>& frame);
    static std::string composeFrameComponent(const SuggestionRect& frame);

    // A DOM identifier Gmail gives a usable value: not empty and not "undefined", once trimmed.
    static std::optional<std::string> usableDOMIdentifier(std::string_view domIdentifier);
};

struct GmailBrowserSurfaceSemanticIdentity {
    struct StableKey {
        struct Dom {
            std::string identifier;
            std::string composerAXIdentity;
            std::string webAreaAXIdentity;
            std::string windowAXIdentity;
            bool operator==(const Dom&) const = default;
        };
        struct Ax {
            std::string composerAXIdentity;
            std::string webAreaAXIdentity;
            std::string windowAXIdentity;
            bool operator==(const Ax&) const = default;
        };
        CaseVariant<Dom, Ax> value;

        static StableKey dom(std::string identifier, std::string composerAXIdentity, std::string webAreaAXIdentity,
                             std::string windowAXIdentity);
        static StableKey ax(std::string composerAXIdentity, std::string webAreaAXIdentity,
                            std::string windowAXIdentity);
        template <class Case> bool is() const { return std::holds_alternative<Case>(value); }
        bool operator==(const StableKey&) const = default;
    };

    GmailBrowserKind browserKind = GmailBrowserKind::chrome;
    std::string role;
    std::string pageURL;
    StableKey stableKey;
    bool operator==(const GmailBrowserSurfaceSemanticIdentity&) const = default;
};
extern template class CaseVariant<
    GmailBrowserSurfaceSemanticIdentity::StableKey::Dom, GmailBrowserSurfaceSemanticIdentity::StableKey::Ax>;

class GmailBrowserSurfaceLeasePolicy final {
public:
    GmailBrowserSurfaceLeasePolicy() = delete;

    // Trimmed and cut before "?compose=".
    static std::string normalizedURL(std::string_view pageURL);

    // Absent for an empty role, a page outside Gmail, or a body known only by its geometry
    // (such a body can be read but never retained).
    static std::optional<GmailBrowserSurfaceSemanticIdentity> semanticIdentity(
        std::string_view role, std::string_view pageURL, std::string_view domIdentifier,
        std::string_view composerAXIdentity, std::string_view webAreaAXIdentity, std::string_view windowAXIdentity,
        GmailBrowserKind browserKind);

    static std::optional<GmailBrowserSurfaceSemanticIdentity> semanticIdentity(
        const GmailFocusedEditableFinder::FocusedEditableCandidate& candidate, GmailBrowserKind browserKind);

    // The surface identifier of a candidate, which is also its fingerprint in the lease.
    static std::string surfaceFingerprint(const GmailFocusedEditableFinder::FocusedEditableCandidate& candidate,
                                          GmailBrowserKind browserKind);
};

}  // namespace corvaline
