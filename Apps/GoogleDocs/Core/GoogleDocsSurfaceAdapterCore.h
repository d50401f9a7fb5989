#pragma once

// The reading core the Docs facades share, written once against the host interface: the live
// candidate cache and its reads, the one authoritative facts read of an editor, the reads the
// facades serve from it (contracts, suggestion surface, readiness, placement and tracking
// proofs), and structural discovery. Copies share the host and the cache. Everything runs on the
// main thread except structural discovery's walk, which runs on a serial queue on values only;
// its result is recorded back on the main thread.

#include "Accessibility/AXReading.h"
#include "Accessibility/AXUIElement.h"
#include "Apps/GoogleDocs/Chrome/GoogleDocsChromeRenderSurfaceAuthorization.h"
#include "Apps/GoogleDocs/Core/Extraction/GoogleDocsFocusedEditableFinder.h"
#include "Apps/GoogleDocs/Core/GoogleDocsAccessibilityProof.h"
#include "Apps/GoogleDocs/Core/GoogleDocsComposeFacts.h"
#include "Apps/GoogleDocs/Core/GoogleDocsLiveCandidateCache.h"
#include "Apps/GoogleDocs/Core/GoogleDocsProjectedProofRenewal.h"
#include "Apps/GoogleDocs/Core/GoogleDocsScopedInputBuffer.h"
#include "Apps/GoogleDocs/Core/GoogleDocsSelectionResolution.h"
#include "Platform/Core/Concurrency/Async.h"
#include "Apps/GoogleDocs/Core/GoogleDocsSurfaceContractsReadAttempt.h"
#include "Apps/GoogleDocs/Core/GoogleDocsSurfaceHost.h"
#include "Apps/GoogleDocs/Core/GoogleDocsSurfaceReadModels.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace corvaline {

class GoogleDocsDraftTruthSession;
class SerialQueue;

class GoogleDocsSurfaceAdapterCore final {
public:
    using Candidate = GoogleDocsFocusedEditableFinder::FocusedEditableCandidate;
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
    // The discovery itself, on values only, so that it may run off the main thread.
    static std::optional<Candidate> focusedLiveCandidate(const AXUIElement& root, const std::optional<std::string>& pageURL,
                                                         GoogleDocsBrowserKind browserKind,
                                                         GoogleDocsFocusedEditableDiscoveryPolicy discoveryPolicy,
                                                         const Reader& reader,
                                                         const GoogleDocsFocusedEditableFinder::CancellationCheck& isCancelled);
    // Replaces the cached entry; nothing under the `disabled` cache mode or for a page URL
    // without a document and a tab.
    std::optional<GoogleDocsLiveCandidateCache::Entry> recordLiveCandidate(const AXUIElement& root,
                                                                           const Candidate& candidate) const;
    // A new entry (new identity) for a candidate whose page URL names a document and a tab.
    static std::optional<GoogleDocsLiveCandidateCache::Entry> liveCandidateEntry(GoogleDocsBrowserKind browserKind,
                                                                                 const AXUIElement& root,
                                                                                 const Candidate& candidate);
    // A fresh discovery, recorded; the read carries the recorded entry's identity, none when the
    // candidate was not recorded.
    std::optional<GoogleDocsLiveCandidateRead> discoveredLiveCandidateRead(const AXUIElement& root,
                                                                           const std::optional<std::string>& pageURL,
                                                                           const Reader& reader) const;
    // The candidate of one read, the way the host's candidate access allows for it and the
    // journal snapshot: the cached candidate (with the journal's expectations), then a fresh
    // discovery when allowed.
    std::optional<GoogleDocsLiveCandidateRead> liveCandidateRead(GoogleDocsCandidateAccessRead read,
                                                                 const std::optional<AXUIElement>& root,
                                                                 const std::optional<std::string>& pageURL,
                                                                 const GoogleDocsScopedInputBuffer& inputBuffer,
                                                                 const Reader& reader) const;

    // MARK: Structural discovery

    // The cache is reusable and holds no editor.
    bool requiresStructuralDiscovery() const;
    // Empties the cache: the runtime dropped the observed page.
    void invalidateRetainedSurfaceObservation() const;
    // Structural discovery when there is a root and the cache is reusable; else done at once.
    Async<void> prepareStructuralDiscovery(std::optional<AXUIElement> root, std::optional<std::string> pageURL,
                                           std::shared_ptr<SerialQueue> queue) const;

    // Discovers the editor ahead of the reads, on `queue`, and records it only into an empty
    // cache and only when the awaiting task was not cancelled. Cancelling the awaiting task stops
    // the walk at its next step. Nothing to do when the cache holds an entry for this root.
    Async<void> prepareStructuralDiscoveryForSupportedHost(AXUIElement root, std::optional<std::string> pageURL,
                                                           std::shared_ptr<SerialQueue> queue) const;
    // The discovery closure: the editor found, structurally valid with its inline style controls,
    // as a new entry. It touches neither a host nor a cache.
    static std::optional<GoogleDocsLiveCandidateCache::Entry> structuralDiscovery(
        const AXUIElement& root, const std::optional<std::string>& pageURL, GoogleDocsBrowserKind browserKind,
        GoogleDocsFocusedEditableDiscoveryPolicy discoveryPolicy, GoogleDocsCachedCandidateValidation validation,
        const Reader& reader, const GoogleDocsFocusedEditableFinder::CancellationCheck& isCancelled);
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

    // MARK: Surface reads

    // The facts of the editor at a collapsed caret, with the cache maintenance they ask for; the
    // reasons of a failure in the order they are tested.
    GoogleDocsComposeFactsReadAttempt liveFactsReadAttempt(const std::optional<AXUIElement>& root,
                                                           const std::optional<std::string>& pageURL, uint64_t revisionId,
                                                           const GoogleDocsScopedInputBuffer& inputBuffer,
                                                           const Reader& reader) const;
    // The live facts judged for contracts: an empty document, an unsupported boundary, an
    // unreadable text, an empty draft and refused builders each have their reason.
    GoogleDocsSurfaceContractsReadAttempt surfaceContractsReadAttempt(const std::optional<AXUIElement>& root,
                                                                      const std::optional<std::string>& pageURL,
                                                                      uint64_t revisionId,
                                                                      const GoogleDocsScopedInputBuffer& inputBuffer,
                                                                      const Reader& reader) const;
    // The judgement of a live facts read; a failed read's reason passes through.
    static GoogleDocsSurfaceContractsReadAttempt surfaceContractsReadAttempt(const GoogleDocsComposeFactsReadAttempt& attempt);
    // Both builders' results, or none.
    static std::optional<SurfaceContracts<GoogleDocsSurfaceProductContract>> contracts(const GoogleDocsComposeFacts& facts);
    // The journal's projection when the host projects and the page confirms it, else the live
    // read; the cache is maintained as the facts ask. Every failure is none.
    std::optional<GoogleDocsSuggestionSurfaceRead> suggestionSurfaceRead(const std::optional<AXUIElement>& root,
                                                                         const std::optional<std::string>& pageURL,
                                                                         uint64_t revisionId,
                                                                         const GoogleDocsScopedInputBuffer& inputBuffer,
                                                                         const Reader& reader) const;
    // The suggestion read with an empty journal.
    std::optional<SuggestionSurfaceState> suggestionSurfaceState(const std::optional<AXUIElement>& root,
                                                                 const std::optional<std::string>& pageURL,
                                                                 uint64_t revisionId, const Reader& reader) const;
    // A fresh discovery, recorded; `missingFocusedBody` without an editor.
    GoogleDocsAccessibilityReadiness accessibilityReadiness(const std::optional<AXUIElement>& root,
                                                            const std::optional<std::string>& pageURL,
                                                            const Reader& reader) const;
    // The cached candidate only, expected on the page URL.
    std::optional<GoogleDocsPlacementProof> placementProof(const std::optional<AXUIElement>& root,
                                                           const std::optional<std::string>& pageURL,
                                                           const Reader& reader) const;

    // MARK: Input-buffer tracking proofs

    // A fresh discovery, recorded, then the proof of that editor.
    std::optional<GoogleDocsInputBufferTrackingProof> inputBufferTrackingProof(const std::optional<AXUIElement>& root,
                                                                               const std::optional<std::string>& pageURL,
                                                                               const Reader& reader) const;
    // A collapsed caret in an editor with the required accessibility, at a boundary the host's
    // truth mode can track.
    std::optional<GoogleDocsInputBufferTrackingProof> inputBufferTrackingProof(const Candidate& candidate,
                                                                               const Reader& reader) const;
    // Chrome's test: the caret at the exact raw prefix of the readable text, at a terminal
    // boundary, with nothing moved under the read.
    bool canTrackInputBufferAtExactProjectedBoundary(const Candidate& candidate, GoogleDocsTextRange selectedRange,
                                                     const Reader& reader) const;
    // Safari's test: the caret at the document's end, or followed only by invisible text.
    bool canTrackInputBufferAtSupportedDocumentEnd(const Candidate& candidate, GoogleDocsTextRange selectedRange,
                                                   const Reader& reader) const;

    // MARK: Readiness and placement proof

    // Which of the six conditions of a Docs surface hold, the failed ones named in a fixed order.
    GoogleDocsAccessibilityReadiness accessibilityReadiness(const Candidate& candidate, const Reader& reader) const;
    // The caret placement with its surface, without the draft.
    std::optional<GoogleDocsPlacementProof> placementProof(const Candidate& candidate, const Reader& reader) const;

    // MARK: Projected reads

    // The draft the journal predicts: the base draft followed by what was appended to it, or the
    // base draft while nothing was typed; none for typing that deleted or rewrote text.
    static std::optional<std::string> projectedDraft(const GoogleDocsScopedInputBuffer& inputBuffer);
    // The candidate's page is the document and tab the journal was typed into; a journal that
    // names neither is typed into no page.
    static bool isJournalDocument(const Candidate& candidate, const GoogleDocsScopedInputBuffer& inputBuffer);
    // The document's raw text, read afresh, when the part before the projection's raw end, with
    // the trailing marker, reads as the projected draft.
    static std::optional<std::string> rawTextEndingInProjection(const Candidate& candidate, int64_t rawEnd,
                                                                const std::optional<std::string>& marker,
                                                                std::string_view projected, const Reader& reader);
    // The host's placement at the end of the projected draft, where the host accepts the raw
    // text's end as the document's.
    std::optional<GoogleDocsPlacementExtraction> projectedTerminalPlacement(
        const Candidate& candidate, GoogleDocsTextRange caret, std::string_view projected, std::string_view raw,
        int64_t rawEnd, const std::optional<std::string>& marker, std::string_view surfaceID, const Reader& reader) const;
    // The raw text read again is the same text and still ends in the marker at the raw end.
    static bool rawTextUnchanged(const Candidate& candidate, std::string_view raw, int64_t rawEnd,
                                 const std::optional<std::string>& marker, const Reader& reader);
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
    static bool terminalSelectionRemainedStable(
        const GoogleDocsSelectionResolution& resolution,
        const GoogleDocsFocusedEditableFinder::FocusedEditableCandidate& candidate,
        const AXReading<AXUIElement>& reader);

    // The start element and its first 17 ancestors are compared with the target.
    static bool focusChain(const AXUIElement& start, const AXUIElement& target, const AXReading<AXUIElement>& reader);

private:
    std::shared_ptr<const GoogleDocsSurfaceHost> host_;
    std::shared_ptr<GoogleDocsLiveCandidateCache> liveCandidateCache_;
};

}  // namespace corvaline
