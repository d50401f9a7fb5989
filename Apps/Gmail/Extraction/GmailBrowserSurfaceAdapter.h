#pragma once

// Reads the Gmail compose window of one browser: finds (or re-validates) the focused compose
// body, reads the body, its structure, the composer around it, the message being answered and
// the caret placement, and answers the surface state or the product contract with it. A read
// that cannot prove every step answers nothing. Copies of one adapter share the retained
// candidate and the revision tracker, so the runtime's and the executor's reads retain and
// invalidate the same lease. Body reads fail with values carrying the reason and its numbers.

#include "Accessibility/AXReading.h"
#include "Accessibility/AXUIElement.h"
#include "Platform/Core/CaseVariant.h"
#include "Platform/Core/Concurrency/ThreadSafety.h"
#include "Platform/Core/UnicodeText.h"
#include "SurfaceAdapters/Candidates/SurfaceContracts.h"
#include "SurfaceAdapters/Candidates/ValidatedAXSurfaceCandidateLease.h"
#include "Apps/Gmail/Extraction/GmailComposeFacts.h"
#include "Apps/Gmail/Extraction/GmailComposeStructureExtractor.h"
#include "Apps/Gmail/Extraction/GmailComposerStructureExtractor.h"
#include "Apps/Gmail/Extraction/GmailPriorMessageContextExtractor.h"
#include "Apps/Gmail/Extraction/GmailBrowserURLExtractor.h"
#include "Apps/Gmail/Extraction/GmailComposeBodySplitter.h"
#include "Apps/Gmail/Extraction/GmailFocusedEditableFinder.h"
#include "Apps/Gmail/Extraction/GmailSurfaceIdentity.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace corvaline {

// How much of the body a read takes: all of it for contracts, the text before the caret and a
// short sample after it for surface states, renders and injections.
enum class GmailBodyReadScope { fullBody,
                                surfaceOnly };

enum class GmailPostCaretBoundaryRead { bodyEnd,
                                        safariTrailingAXWhitespaceArtifact,
                                        content,
                                        unresolved };

std::string_view name(GmailPostCaretBoundaryRead boundary);

struct GmailBodyReadRejection {
    std::string reason{};
    std::map<std::string, std::string> fields{};
    bool operator==(const GmailBodyReadRejection&) const = default;
};

struct GmailBodyReadResult {
    std::string rawBody{};
    std::string userDraft{};
    std::string rawPostCaretContext{};
    GmailPostCaretBoundaryRead postCaretBoundaryRead = GmailPostCaretBoundaryRead::unresolved;
    std::string source{};
    bool operator==(const GmailBodyReadResult&) const = default;
};

struct GmailBodyReadAttempt {
    CaseVariant<GmailBodyReadResult, GmailBodyReadRejection> value{};
    const GmailBodyReadResult* success() const { return std::get_if<GmailBodyReadResult>(&value); }
    const GmailBodyReadRejection* rejection() const { return std::get_if<GmailBodyReadRejection>(&value); }
    bool operator==(const GmailBodyReadAttempt&) const = default;
};
extern template class CaseVariant<GmailBodyReadResult, GmailBodyReadRejection>;

// What follows the caret: the sampled text (`content`), or a label with another kind.
struct GmailPostCaretSample {
    GmailPostCaretBoundaryRead kind = GmailPostCaretBoundaryRead::unresolved;
    std::string text{};   // content only
    std::string label{};  // every other kind
    bool operator==(const GmailPostCaretSample&) const = default;
};

struct GmailPostCaretSampleAttempt {
    CaseVariant<GmailPostCaretSample, GmailBodyReadRejection> value{};
    const GmailPostCaretSample* sample() const { return std::get_if<GmailPostCaretSample>(&value); }
    const GmailBodyReadRejection* rejection() const { return std::get_if<GmailBodyReadRejection>(&value); }
    bool operator==(const GmailPostCaretSampleAttempt&) const = default;
};
extern template class CaseVariant<GmailPostCaretSample, GmailBodyReadRejection>;

struct GmailRangeTextSample {
    std::string text{};
    int64_t length = 0;  // the length asked for
    bool operator==(const GmailRangeTextSample&) const = default;
};

// Gives reads that saw the same conversation the same revision: the revision changes only when
// the continuity proof does, starts at 1 and is never 0. The lock pairs each revision with the
// proof it was issued for.
class GmailSurroundingContextObservationRevisionTracker final {
public:
    std::optional<uint64_t> revision(const std::optional<SurfaceContextContinuityProof>& proof);

private:
    Mutex lock_;
    std::optional<SurfaceContextContinuityProof> retainedProof_ GUARDED_BY(lock_);
    uint64_t retainedRevision_ GUARDED_BY(lock_) = 0;
};

struct GmailLiveComposeRead {
    GmailFocusedEditableFinder::FocusedEditableCandidate candidate;
    GmailComposeFacts facts;
};

class GmailBrowserSurfaceAdapter;

// The Gmail steps of the leased read, made for one call: the page the body must be on, and the
// adapter whose browser and revision tracker the reads use.
struct GmailBrowserSurfaceReadSteps {
    using Candidate = GmailFocusedEditableFinder::FocusedEditableCandidate;
    using SemanticIdentity = GmailBrowserSurfaceSemanticIdentity;
    using Fingerprint = std::string;
    using Pending = GmailComposeFacts;
    using Facts = GmailComposeFacts;
    using Read = GmailLiveComposeRead;
    using Scope = GmailBodyReadScope;
    using Reader = AXReading<AXUIElement>;
    using Lease = ValidatedAXSurfaceCandidateLease<SemanticIdentity, Fingerprint>;

    static constexpr float traversalTimeout = 0.02f;
    static constexpr float windowTimeout = 0.05f;
    static constexpr bool searchFailureDropsLease = true;

    const GmailBrowserSurfaceAdapter& adapter;
    const Lease& lease;
    // Accepted by `GmailBrowserSurfaceAdapter::acceptedPageURL`.
    std::string pageURL;

    std::optional<Candidate> find(const AXUIElement& root, const Reader& reader) const;
    // Still focused, and found again from the element on the same page.
    std::optional<Candidate> retained(const AXUIElement& root, const AXUIElement& element, const Reader& reader) const;
    std::optional<AXUIElement> provenWindow() const;
    std::optional<SemanticIdentity> semanticIdentity(const Candidate& candidate) const;
    // The held window for the retained body (the lease has just checked it), else the body's own.
    std::optional<AXUIElement> window(const AXUIElement& root, const Candidate& candidate, const Reader& reader) const;
    std::optional<Pending> readSurface(const Candidate& candidate, const AXUIElement& root, const AXUIElement& window,
                                       uint64_t revisionId, const Reader& reader, Scope scope) const;
    static Fingerprint fingerprint(const Pending& pending) { return pending.surfaceID; }
    // After the facts: still focused, found again from the same element, with the same surface.
    std::optional<Candidate> renewedAfterRead(const AXUIElement& root, const AXUIElement& element,
                                              const Pending& pending, const Reader& reader) const;
    static Read read(const Candidate& candidate, Pending pending, uint64_t revisionId);
};

struct GmailBrowserSurfaceValidationSnapshot {
    GmailSurfaceProductContract product;
    SuggestionSurfaceState suggestionSurface;
    bool operator==(const GmailBrowserSurfaceValidationSnapshot&) const = default;
};

class GmailBrowserSurfaceAdapter final {
public:
    static constexpr float bodyReadTimeout = 0.05f;
    static constexpr float structureReadTimeout = GmailBrowserSurfaceReadSteps::traversalTimeout;
    static constexpr float windowReadTimeout = GmailBrowserSurfaceReadSteps::windowTimeout;
    static constexpr int64_t postCaretSampleLimit = 96;
    static constexpr int64_t safariFallbackRemainingLimit = 5;

    using Candidate = GmailFocusedEditableFinder::FocusedEditableCandidate;
    using Lease = GmailBrowserSurfaceReadSteps::Lease;
    using Contracts = SurfaceContracts<GmailSurfaceProductContract>;

    explicit GmailBrowserSurfaceAdapter(GmailBrowserKind browserKind);

    GmailBrowserKind browserKind() const { return browserKind_; }
    const std::shared_ptr<Lease>& retainedSurfaceHandle() const { return retainedSurfaceHandle_; }
    const std::shared_ptr<GmailSurroundingContextObservationRevisionTracker>&
    surroundingContextObservationRevisionTracker() const {
        return surroundingContextObservationRevisionTracker_;
    }

    // MARK: Live reads, through the retained candidate

    std::optional<SuggestionSurfaceState> suggestionSurfaceState(const std::optional<AXUIElement>& root,
                                                                 const std::optional<std::string>& pageURL,
                                                                 uint64_t revisionId) const;
    std::optional<Contracts> surfaceContracts(const std::optional<AXUIElement>& root,
                                              const std::optional<std::string>& pageURL, uint64_t revisionId) const;
    std::optional<GmailSurfaceProductContract> surfaceProductContract(const std::optional<AXUIElement>& root,
                                                                      const std::optional<std::string>& pageURL,
                                                                      uint64_t revisionId) const;
    SurfaceCandidateLeaseValidationSnapshot retainedSurfaceCandidateLeaseSnapshot() const;
    std::optional<GmailLiveComposeRead> liveComposeRead(const std::optional<AXUIElement>& root,
                                                        const std::optional<std::string>& pageURL,
                                                        uint64_t revisionId, const AXReading<AXUIElement>& reader,
                                                        GmailBodyReadScope bodyReadScope) const;

    // Trimmed, URL-like (a bare host gets "https://") and on Gmail's host; absent otherwise.
    static std::optional<std::string> acceptedPageURL(const std::optional<std::string>& pageURL);

    // MARK: Reads through any reader; the lease is neither read nor written

    using Reader = AXReading<AXUIElement>;

    std::optional<Contracts> surfaceContracts(const std::optional<AXUIElement>& root,
                                              const std::optional<std::string>& pageURL, uint64_t revisionId,
                                              const Reader& reader) const;
    std::optional<GmailBrowserSurfaceValidationSnapshot> surfaceValidationSnapshot(
        const std::optional<AXUIElement>& root, const std::optional<std::string>& pageURL, uint64_t revisionId,
        const Reader& reader) const;
    std::optional<SuggestionSurfaceState> suggestionSurfaceState(const std::optional<AXUIElement>& root,
                                                                 const std::optional<std::string>& pageURL,
                                                                 uint64_t revisionId, const Reader& reader) const;
    std::optional<GmailComposeFacts> facts(const std::optional<AXUIElement>& root,
                                           const std::optional<std::string>& pageURL, uint64_t revisionId,
                                           const Reader& reader, GmailBodyReadScope bodyReadScope) const;
    std::optional<GmailComposeFacts> facts(const Candidate& candidate, uint64_t revisionId, const Reader& reader,
                                           GmailBodyReadScope bodyReadScope) const;

    // The product contract and surface of one read, behind the surface gates.
    static std::optional<Contracts> contracts(const GmailComposeFacts& facts);

    static std::optional<GmailDraftBoundaryProof> draftBoundaryProof(const GmailComposeStructureExtractor::Read& structure,
                                                                     GmailPostCaretBoundaryRead boundary);

    std::string surfaceFingerprint(const Candidate& candidate) const;

    GmailBodyReadAttempt bodyReadAttempt(const AXUIElement& body, const GmailTextRange& selectedRange,
                                         GmailBodyReadScope scope, const Reader& reader) const;
    GmailBodyReadAttempt fullBodyReadAttempt(const AXUIElement& body, const GmailTextRange& selectedRange,
                                             const Reader& reader, std::string source) const;
    GmailBodyReadAttempt surfaceOnlyBodyReadAttempt(const AXUIElement& body, const GmailTextRange& selectedRange,
                                                    const Reader& reader) const;
    GmailPostCaretSampleAttempt postCaretBoundarySample(const AXUIElement& body, int64_t location,
                                                        const Reader& reader) const;

    // The longest range after the location that reads, trying the sample lengths in turn.
    std::optional<GmailRangeTextSample> largestAvailableText(const AXUIElement& body, int64_t location,
                                                             int64_t maximumLength, const Reader& reader) const;

    // Safari reports white space after the last line that is not in the body; only when fewer
    // than five units follow the caret is the whole value read to prove it.
    std::optional<GmailPostCaretSample> trailingAXWhitespaceFallback(const AXUIElement& body, int64_t location,
                                                                     int64_t textLength, int64_t remainingLength,
                                                                     const Reader& reader) const;

    // n, 96, 64, 48, 32, then down from min(n, 32) to 1; each once, each between 1 and n.
    static std::vector<int64_t> postCaretSampleLengths(int64_t upTo);

private:
    static int64_t utf16Length(std::string_view text) { return static_cast<int64_t>(text::utf16Length(text)); }
    static std::string decimal(int64_t value) { return std::to_string(value); }
    static GmailBodyReadAttempt rejected(std::string reason, std::map<std::string, std::string> fields) {
        return GmailBodyReadAttempt{GmailBodyReadRejection{std::move(reason), std::move(fields)}};
    }
    static GmailPostCaretSampleAttempt sampleRejected(std::string reason, std::map<std::string, std::string> fields) {
        return GmailPostCaretSampleAttempt{GmailBodyReadRejection{std::move(reason), std::move(fields)}};
    }
    static GmailPostCaretSampleAttempt labelled(GmailPostCaretBoundaryRead kind, std::string label) {
        return GmailPostCaretSampleAttempt{GmailPostCaretSample{.kind = kind, .label = std::move(label)}};
    }
    static GmailPostCaretSampleAttempt content(std::string text) {
        return GmailPostCaretSampleAttempt{
            GmailPostCaretSample{.kind = GmailPostCaretBoundaryRead::content, .text = std::move(text)}};
    }

    // The text of a range. A range that ends inside a character comes back longer than asked (the
    // host widens it to the whole character) and counts as missing, so no text ever carries half
    // a character; the draft before the caret must be exactly as long as asked.
    static std::optional<std::string> rangeText(const AXUIElement& body, int64_t location, int64_t length,
                                                const Reader& reader, bool exact = false);

    GmailBrowserKind browserKind_;
    std::shared_ptr<Lease> retainedSurfaceHandle_;
    std::shared_ptr<GmailSurroundingContextObservationRevisionTracker> surroundingContextObservationRevisionTracker_;
};

}  // namespace corvaline
