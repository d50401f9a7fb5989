#pragma once

// The reading core the Docs facades share, written once against the host interface: the live
// candidate cache and its reads, the one authoritative facts read of an editor, and the two
// light reads (accessibility readiness and the placement proof). Copies share the host and the
// cache. Everything runs on the main thread; only the cache is also touched from structural
// discovery's background task, through its own lock.

#include "Accessibility/AXReading.h"
#include "Accessibility/AXUIElement.h"
#include "SurfaceAdapters/GoogleDocs/Chrome/GoogleDocsChromeRenderSurfaceAuthorization.h"
#include "SurfaceAdapters/GoogleDocs/Core/Extraction/GoogleDocsFocusedEditableFinder.h"
#include "SurfaceAdapters/GoogleDocs/Core/GoogleDocsAccessibilityProof.h"
#include "SurfaceAdapters/GoogleDocs/Core/GoogleDocsComposeFacts.h"
#include "SurfaceAdapters/GoogleDocs/Core/GoogleDocsLiveCandidateCache.h"
#include "SurfaceAdapters/GoogleDocs/Core/GoogleDocsProjectedProofRenewal.h"
#include "SurfaceAdapters/GoogleDocs/Core/GoogleDocsScopedInputBuffer.h"
#include "SurfaceAdapters/GoogleDocs/Core/GoogleDocsSelectionResolution.h"
#include "SurfaceAdapters/GoogleDocs/Core/GoogleDocsSurfaceHost.h"
#include "SurfaceAdapters/GoogleDocs/Core/GoogleDocsSurfaceReadModels.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace corvaline {

class GoogleDocsDraftTruthSession;

class GoogleDocsSurfaceAdapterCore final {
public:
    using Candidate = GoogleDocsFocusedEditableFinder::FocusedEditableCandidate<AXUIElement>;
    using Reader = AXReading<AXUIElement>;

    GoogleDocsSurfaceAdapterCore(std::shared_ptr<const GoogleDocsSurfaceHost> host,
                                 std::shared_ptr<GoogleDocsLiveCandidateCache> liveCandidateCache)
        : host_(std::move(host)), liveCandidateCache_(std::move(liveCandidateCache)) {}

    const GoogleDocsSurfaceHost& host() const { return *host_; }
    GoogleDocsLiveCandidateCache& liveCandidateCache() const { return *liveCandidateCache_; }

    // MARK: Live candidates

    // A full discovery: the page URL (the given one when URL-like, else the browser's), then the
    // focus chain, then a bounded walk of the focused window.
    std::optional<Candidate> focusedLiveCandidate(const AXUIElement& root, const std::optional<std::string>& pageURL,
                                                  const Reader& reader) const;
    // Replaces the cached entry; nothing under the `disabled` cache mode or for a page URL
    // without a document and a tab.
    std::optional<GoogleDocsLiveCandidateCache::Entry> recordLiveCandidate(const AXUIElement& root,
                                                                           const Candidate& candidate) const;
    // The cached candidate re-proved with short reads and no walk. A check the page fails drops
    // the entry it read; an expectation of the caller the page does not meet only refuses.
    std::optional<GoogleDocsLiveCandidateRead> fastLiveCandidateRead(const std::optional<AXUIElement>& root,
                                                                     const std::optional<std::string>& expectedPageURL,
                                                                     const std::optional<std::string>& expectedDocumentID,
                                                                     const std::optional<std::string>& expectedDocumentTabID,
                                                                     const std::optional<std::string>& expectedSurfaceID,
                                                                     const Reader& reader) const;

    // MARK: Facts

    // The journal's document route, when it names one, is the candidate's page.
    static bool validateExpectedDocumentRoute(const Candidate& candidate, uint64_t revisionId,
                                              const GoogleDocsScopedInputBuffer& inputBuffer);

    // The input buffer as the draft extractor may use it for one surface.
    struct ScopedInputBuffer {
        std::string text{};
        std::optional<std::string> baseDraft{};
        bool isAppendOnlySinceBaseDraft = false;
        bool isRouteScopedProvisional = false;
        bool isHostSettledProvisional = false;
        bool canRebaseVerifiedAXConflict = false;
        bool mustRetainInjectedTextProjection = false;
        bool operator==(const ScopedInputBuffer&) const = default;
    };
    static ScopedInputBuffer scopedInputBuffer(const GoogleDocsScopedInputBuffer& inputBuffer, std::string_view surfaceID,
                                               int64_t reportedSelectionLocation);

    // The one authoritative read of an editor; none when what was read is not one consistent
    // observation. A missing placement, an unsupported boundary and a rejected marker are
    // reported inside the facts.
    std::optional<GoogleDocsComposeFacts> facts(const Candidate& candidate, uint64_t revisionId,
                                                const GoogleDocsScopedInputBuffer& inputBuffer,
                                                const std::optional<GoogleDocsTextRange>& prevalidatedSelectedRange,
                                                bool expectedDocumentRouteIsValidated, const Reader& reader) const;

    // MARK: Readiness and placement proof

    // Which of the six conditions of a Docs surface hold, the failed ones named in a fixed order.
    GoogleDocsAccessibilityReadiness accessibilityReadiness(const Candidate& candidate, const Reader& reader) const;
    // The caret placement with its surface, without the draft.
    std::optional<GoogleDocsPlacementProof> placementProof(const Candidate& candidate, const Reader& reader) const;

    // MARK: Projected reads

    // The draft the journal predicts: the base draft followed by what was appended to it, or the
    // base draft while nothing was typed; none for typing that deleted or rewrote text.
    static std::optional<std::string> projectedDraft(const GoogleDocsScopedInputBuffer& inputBuffer);
    // The journal's projection stands as the surface only when a fresh look at the page proves
    // it: the caret where the projection expects it, the raw text's prefix up to the projected
    // end, the placement, the terminal boundary, and a second look that saw nothing move.
    std::optional<GoogleDocsSuggestionSurfaceRead> projectedSuggestionSurfaceRead(
        const Candidate& candidate, uint64_t revisionId, const GoogleDocsScopedInputBuffer& inputBuffer,
        std::string_view scopedSurfaceID, std::string_view baseDraft, const Reader& reader) const;

    // MARK: Injection reads

    // The journal's projection at a reported caret, proven like the projected suggestion read
    // and bound to the text-mutation fence the journal's read started under: a keystroke captured
    // since leaves no state.
    std::optional<SuggestionSurfaceState> projectedInjectionSurfaceState(
        const Candidate& candidate, GoogleDocsTextRange selectedRange, std::string_view surfaceID, uint64_t revisionId,
        const SuggestionSurfaceState& currentProof, const SuggestionSurfaceState& renderedProof,
        const GoogleDocsScopedInputBuffer& inputBuffer, const Reader& reader) const;
    // The draft read from the document's raw text at a reported caret, at a boundary the host
    // serves, with the anchor the journal adopts.
    std::optional<GoogleDocsSuggestionSurfaceRead> authoritativeInjectionSurfaceRead(const Candidate& candidate,
                                                                                      GoogleDocsTextRange selectedRange,
                                                                                      std::string_view surfaceID,
                                                                                      uint64_t revisionId,
                                                                                      const Reader& reader) const;

    // The surface at the caret the page reports now, for typing an accepted suggestion: the
    // cached editor while the journal projects, else a fresh discovery that is recorded; the
    // projected or the authoritative read by the journal's projection mode.
    std::optional<SuggestionSurfaceState> injectionSurfaceState(const std::optional<AXUIElement>& root,
                                                                const std::optional<std::string>& pageURL,
                                                                uint64_t revisionId,
                                                                const SuggestionSurfaceState& currentProof,
                                                                const SuggestionSurfaceState& renderedProof,
                                                                const GoogleDocsScopedInputBuffer& inputBuffer,
                                                                const Reader& reader) const;
    // The render-time proof: the injection surface bound to the journal's text-mutation snapshot
    // and a settled physical-input snapshot. A failure while the journal's last mutation awaits
    // the host is retryable.
    GoogleDocsChromeRenderSurfaceAuthorizationResult renderSurfaceAuthorizationResult(
        const std::optional<AXUIElement>& root, const std::optional<std::string>& pageURL, uint64_t revisionId,
        const SuggestionSurfaceState& currentProof, const SuggestionSurfaceState& renderedProof,
        const GoogleDocsScopedInputBuffer& inputBuffer, const Reader& reader) const;

    // After a definitive rejection of a projected proof: an authoritative read at the caret the
    // page reports now, handed out only while neither capture fence moved during the work.
    GoogleDocsProjectedProofRenewalAttempt projectedProofRenewalAttempt(const std::optional<AXUIElement>& root,
                                                                        const std::optional<std::string>& pageURL,
                                                                        uint64_t revisionId,
                                                                        const SuggestionSurfaceState& currentProof,
                                                                        const SuggestionSurfaceState& renderedProof,
                                                                        const GoogleDocsScopedInputBuffer& inputBuffer,
                                                                        const Reader& reader) const;
    // The render authorization of the journal's snapshot, renewed once through an authoritative
    // read the journal must adopt when the first answer is a definitive rejection.
    GoogleDocsChromeRenderSurfaceAuthorizationResult renewingRenderSurfaceAuthorizationResult(
        const std::optional<AXUIElement>& root, const std::optional<std::string>& pageURL, uint64_t revisionId,
        const SuggestionSurfaceState& currentProof, const SuggestionSurfaceState& renderedProof,
        GoogleDocsDraftTruthSession& draftTruthSession, const Reader& reader) const;

    std::string surfaceID(const Candidate& candidate) const;

    static constexpr float selectionReadTimeout = 0.03f;
    static constexpr float parentReadTimeout = 0.025f;

    // Without a proven terminal boundary nothing is read. With one, the caret read again must be
    // the reported range.
    template <class Element>
    static bool terminalSelectionRemainedStable(const GoogleDocsSelectionResolution& resolution,
                                                const GoogleDocsFocusedEditableFinder::FocusedEditableCandidate<Element>& candidate,
                                                const AXReading<Element>& reader) {
        if (!resolution.terminalBoundaryRead.is<GoogleDocsTerminalBoundaryRead::Proven>()) return true;
        const auto range = reader.textRangeAttribute("AXSelectedTextRange", candidate.element, selectionReadTimeout);
        return range && range->location == resolution.reportedSelectedRange.location &&
               range->length == resolution.reportedSelectedRange.length;
    }

    // The start element and its first 17 ancestors are compared with the target.
    template <class Element>
    static bool focusChain(const Element& start, const Element& target, const AXReading<Element>& reader) {
        std::optional<Element> current = start;
        for (int compared = 0; compared < 18 && current; ++compared) {
            if (reader.elementsEqual(*current, target)) return true;
            current = reader.elementAttribute("AXParent", *current, parentReadTimeout);
        }
        return false;
    }

private:
    std::shared_ptr<const GoogleDocsSurfaceHost> host_;
    std::shared_ptr<GoogleDocsLiveCandidateCache> liveCandidateCache_;
};

}  // namespace corvaline
