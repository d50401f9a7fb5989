#pragma once

// Reads the Gmail compose window of one browser: finds (or re-validates) the focused compose
// body, reads the body, its structure, the composer around it, the message being answered and
// the caret placement, and answers the surface state or the product contract with it. A read
// that cannot prove every step answers nothing. Copies of one adapter share the retained
// candidate and the revision tracker, so the runtime's and the executor's reads retain and
// invalidate the same lease. Body reads fail with values carrying the reason and its numbers.

#include "Accessibility/AXReading.h"
#include "Accessibility/AXUIElement.h"
#include "Platform/Core/UnicodeText.h"
#include "SurfaceAdapters/Common/Candidates/SurfaceContracts.h"
#include "SurfaceAdapters/Common/Candidates/ValidatedAXSurfaceCandidateLease.h"
#include "SurfaceAdapters/Gmail/Browser/Extraction/GmailComposeFacts.h"
#include "SurfaceAdapters/Gmail/Browser/Extraction/GmailComposeStructureExtractor.h"
#include "SurfaceAdapters/Gmail/Browser/Extraction/GmailComposerStructureExtractor.h"
#include "SurfaceAdapters/Gmail/Browser/Extraction/GmailPlacementExtractor.h"
#include "SurfaceAdapters/Gmail/Browser/Extraction/GmailPriorMessageContextExtractor.h"
#include "SurfaceAdapters/Gmail/Browser/Extraction/GmailAXTextEquivalence.h"
#include "SurfaceAdapters/Gmail/Browser/Extraction/GmailBrowserURLExtractor.h"
#include "SurfaceAdapters/Gmail/Browser/Extraction/GmailComposeBodySplitter.h"
#include "SurfaceAdapters/Gmail/Browser/Extraction/GmailFocusedEditableFinder.h"
#include "SurfaceAdapters/Gmail/Browser/Extraction/GmailSurfaceIdentity.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace corvaline {

// How much of the body a read takes: all of it for contracts, the text before the caret and a
// short sample after it for surface states, renders and injections.
enum class GmailBodyReadScope { fullBody, surfaceOnly };

enum class GmailPostCaretBoundaryRead { bodyEnd, safariTrailingAXWhitespaceArtifact, content, unresolved };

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
    std::variant<GmailBodyReadResult, GmailBodyReadRejection> value{};
    const GmailBodyReadResult* success() const { return std::get_if<GmailBodyReadResult>(&value); }
    const GmailBodyReadRejection* rejection() const { return std::get_if<GmailBodyReadRejection>(&value); }
    bool operator==(const GmailBodyReadAttempt&) const = default;
};

// What follows the caret: the sampled text (`content`), or a label with another kind.
struct GmailPostCaretSample {
    GmailPostCaretBoundaryRead kind = GmailPostCaretBoundaryRead::unresolved;
    std::string text{};   // content only
    std::string label{};  // every other kind
    bool operator==(const GmailPostCaretSample&) const = default;
};

struct GmailPostCaretSampleAttempt {
    std::variant<GmailPostCaretSample, GmailBodyReadRejection> value{};
    const GmailPostCaretSample* sample() const { return std::get_if<GmailPostCaretSample>(&value); }
    const GmailBodyReadRejection* rejection() const { return std::get_if<GmailBodyReadRejection>(&value); }
    bool operator==(const GmailPostCaretSampleAttempt&) const = default;
};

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
    std::mutex lock_;
    std::optional<SurfaceContextContinuityProof> retainedProof_;
    uint64_t retainedRevision_ = 0;
};

template <class Element>
struct GmailLiveComposeReadOf {
    GmailFocusedEditableFinder::FocusedEditableCandidate<Element> candidate;
    GmailComposeFacts facts;
};
using GmailLiveComposeRead = GmailLiveComposeReadOf<AXUIElement>;

class GmailBrowserSurfaceAdapter;

// The Gmail steps of the leased read, made for one call: the page the body must be on, and the
// adapter whose browser and revision tracker the reads use.
struct GmailBrowserSurfaceReadSteps {
    using Candidate = GmailFocusedEditableFinder::FocusedEditableCandidate<AXUIElement>;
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

    using Candidate = GmailFocusedEditableFinder::FocusedEditableCandidate<AXUIElement>;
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

    template <class Element>
    std::optional<SurfaceContracts<GmailSurfaceProductContract>> surfaceContracts(
        const std::optional<Element>& root, const std::optional<std::string>& pageURL, uint64_t revisionId,
        const AXReading<Element>& reader) const {
        const auto read = facts(root, pageURL, revisionId, reader, GmailBodyReadScope::fullBody);
        if (!read) return std::nullopt;
        return contracts(*read);
    }

    template <class Element>
    std::optional<GmailBrowserSurfaceValidationSnapshot> surfaceValidationSnapshot(
        const std::optional<Element>& root, const std::optional<std::string>& pageURL, uint64_t revisionId,
        const AXReading<Element>& reader) const {
        auto read = surfaceContracts(root, pageURL, revisionId, reader);
        if (!read) return std::nullopt;
        return GmailBrowserSurfaceValidationSnapshot{.product = std::move(read->product),
                                                     .suggestionSurface = std::move(read->suggestionSurface)};
    }

    template <class Element>
    std::optional<SuggestionSurfaceState> suggestionSurfaceState(const std::optional<Element>& root,
                                                                 const std::optional<std::string>& pageURL,
                                                                 uint64_t revisionId,
                                                                 const AXReading<Element>& reader) const {
        const auto read = facts(root, pageURL, revisionId, reader, GmailBodyReadScope::surfaceOnly);
        if (!read) return std::nullopt;
        return GmailSuggestionSurfaceStateBuilder::build(*read);
    }

    template <class Element>
    std::optional<GmailComposeFacts> facts(const std::optional<Element>& root, const std::optional<std::string>& pageURL,
                                           uint64_t revisionId, const AXReading<Element>& reader,
                                           GmailBodyReadScope bodyReadScope) const {
        const auto candidate = GmailFocusedEditableFinder::find(root, browserKind_, pageURL, reader);
        if (!candidate) return std::nullopt;
        return facts(*candidate, revisionId, reader, bodyReadScope);
    }

    template <class Element>
    std::optional<GmailComposeFacts> facts(const GmailFocusedEditableFinder::FocusedEditableCandidate<Element>& candidate,
                                           uint64_t revisionId, const AXReading<Element>& reader,
                                           GmailBodyReadScope bodyReadScope) const {
        using Structure = GmailComposeStructureExtractor;
        const auto selection = reader.textRangeAttributeAsRead("AXSelectedTextRange", candidate.element, bodyReadTimeout);
        if (!selection || selection->length != 0) return std::nullopt;
        const GmailTextRange selectedRange{.location = selection->location, .length = 0};
        auto attempt = bodyReadAttempt(candidate.element, selectedRange, bodyReadScope, reader);
        const auto* body = attempt.success();
        if (!body) return std::nullopt;

        // Read once, shared by the structure, the placement and the prior message.
        std::optional<Structure::ChromeDirectChildrenRead> directChildren;
        if (browserKind_ == GmailBrowserKind::chrome && body->postCaretBoundaryRead != GmailPostCaretBoundaryRead::bodyEnd) {
            directChildren = Structure::chromeDirectChildren(candidate.element, reader);
        }
        std::optional<Structure::ChromeAuthoredStructureRead> authoredStructure;
        const auto structure = Structure::read(candidate.element, browserKind_, selectedRange, body->userDraft,
                                               body->rawPostCaretContext, directChildren, authoredStructure, reader);
        const auto boundaryProof = draftBoundaryProof(structure, body->postCaretBoundaryRead);
        auto extraction = GmailPlacementExtractor::extract(candidate, browserKind_, selectedRange, body->userDraft,
                                                           directChildren, authoredStructure, reader);
        const auto presentation = GmailComposerPresentationResolver::resolve(candidate.composerDOMClasses);

        const bool full = bodyReadScope == GmailBodyReadScope::fullBody;
        GmailComposerStructureExtractor::Read composer;
        if (full) {
            composer = GmailComposerStructureExtractor::read(candidate.element, candidate.webArea,
                                                             presentation.presentation, reader);
        }
        const auto responseMode = structure.hasQuotedBoundary || composer.hasForwardModeControl
                                      ? GmailResponseModeProof::forward
                                      : GmailResponseModeProof::unknown;
        auto ownership = composer.ownershipProof;
        if (ownership == GmailComposerOwnershipProof::unknown && responseMode == GmailResponseModeProof::forward) {
            ownership = GmailComposerOwnershipProof::response;
        }
        auto evidence = full ? GmailPriorMessageContextExtractor::extract(candidate, browserKind_, ownership,
                                                                          responseMode, directChildren, reader)
                                   .evidence
                             : GmailPriorMessageContextExtractor::Evidence::notRead(
                                   GmailPriorMessageContextExtractor::continuityProof(candidate));
        const auto observationRevision =
            surroundingContextObservationRevisionTracker_->revision(evidence.readState().continuityProof());
        return GmailComposeFacts{
            .surfaceID = surfaceFingerprint(candidate),
            .revisionId = revisionId,
            .surroundingContextObservationRevision = observationRevision,
            .browserKind = browserKind_,
            .pageURL = candidate.pageURL,
            .role = candidate.role,
            .bodyDescription = candidate.bodyDescription,
            .windowTitle = candidate.windowTitle,
            .webAreaTitle = candidate.webAreaTitle,
            .subject = full ? composer.subject(ownership) : std::string(),
            .rawBody = body->rawBody,
            .userDraft = body->userDraft,
            .rawPostCaretContext = body->rawPostCaretContext,
            .priorMessageContextEvidence = std::move(evidence),
            .responseModeProof = responseMode,
            .composerPresentation = presentation.presentation,
            .composerOwnershipProof = ownership,
            .composerPresentationProof = presentation.proof,
            .selectedRange = selectedRange,
            .draftBoundaryProof = boundaryProof,
            .placement = extraction ? std::optional(std::move(extraction->placement)) : std::nullopt,
        };
    }

    // The product contract and surface of one read, behind the surface gates.
    static std::optional<Contracts> contracts(const GmailComposeFacts& facts);

    static std::optional<GmailDraftBoundaryProof> draftBoundaryProof(const GmailComposeStructureExtractor::Read& structure,
                                                                     GmailPostCaretBoundaryRead boundary);

    template <class Element>
    std::string surfaceFingerprint(const GmailFocusedEditableFinder::FocusedEditableCandidate<Element>& candidate) const {
        return GmailBrowserSurfaceLeasePolicy::surfaceFingerprint(candidate, browserKind_);
    }

    template <class Element>
    GmailBodyReadAttempt bodyReadAttempt(const Element& body, const GmailTextRange& selectedRange,
                                         GmailBodyReadScope scope, const AXReading<Element>& reader) const {
        if (scope == GmailBodyReadScope::surfaceOnly) return surfaceOnlyBodyReadAttempt(body, selectedRange, reader);
        return fullBodyReadAttempt(body, selectedRange, reader, "fullBody");
    }

    template <class Element>
    GmailBodyReadAttempt fullBodyReadAttempt(const Element& body, const GmailTextRange& selectedRange,
                                             const AXReading<Element>& reader, std::string source) const {
        const auto value = reader.stringAttribute("AXValue", body, bodyReadTimeout);
        if (!value) return rejected("fullBodyValueMissing", {});
        auto split = GmailComposeBodySplitter::split(*value, selectedRange);
        if (!split) {
            return rejected("fullBodySplitRejected", {{"rawBodyUTF16Length", decimal(utf16Length(*value))},
                                                      {"selectedLocation", decimal(selectedRange.location)}});
        }
        auto boundary = GmailPostCaretBoundaryRead::content;
        if (split->rawPostCaretContext.empty()) {
            boundary = GmailPostCaretBoundaryRead::bodyEnd;
        } else if (browserKind_ == GmailBrowserKind::safari && utf16Length(split->rawPostCaretContext) <= 4 &&
                   GmailAXTextEquivalence::isTrailingAXWhitespaceOnly(split->rawPostCaretContext)) {
            boundary = GmailPostCaretBoundaryRead::safariTrailingAXWhitespaceArtifact;
        }
        return GmailBodyReadAttempt{GmailBodyReadResult{.rawBody = *value,
                                                        .userDraft = std::move(split->userDraft),
                                                        .rawPostCaretContext = std::move(split->rawPostCaretContext),
                                                        .postCaretBoundaryRead = boundary,
                                                        .source = std::move(source)}};
    }

    template <class Element>
    GmailBodyReadAttempt surfaceOnlyBodyReadAttempt(const Element& body, const GmailTextRange& selectedRange,
                                                    const AXReading<Element>& reader) const {
        const int64_t location = selectedRange.location;
        const auto prefixMissing = [&] { return rejected("surfacePrefixReadMissing", {{"selectedLocation", decimal(location)}}); };
        if (location < 0) return prefixMissing();
        std::string draft{};
        if (location > 0) {
            auto prefix = rangeText(body, 0, location, reader, true);
            if (!prefix) return prefixMissing();
            draft = std::move(*prefix);
        }
        const auto attempt = postCaretBoundarySample(body, location, reader);
        if (const auto* rejection = attempt.rejection()) return GmailBodyReadAttempt{*rejection};
        const auto& sample = *attempt.sample();
        if (sample.kind == GmailPostCaretBoundaryRead::content) {
            return GmailBodyReadAttempt{GmailBodyReadResult{.userDraft = std::move(draft),
                                                            .rawPostCaretContext = sample.text,
                                                            .postCaretBoundaryRead = GmailPostCaretBoundaryRead::content,
                                                            .source = "surfacePrefixAndBoundarySample"}};
        }
        return GmailBodyReadAttempt{GmailBodyReadResult{
            .userDraft = std::move(draft), .postCaretBoundaryRead = sample.kind, .source = sample.label}};
    }

    template <class Element>
    GmailPostCaretSampleAttempt postCaretBoundarySample(const Element& body, int64_t location,
                                                        const AXReading<Element>& reader) const {
        const auto textLength = reader.intAttribute("AXNumberOfCharacters", body, bodyReadTimeout);
        if (!textLength) {
            const auto text = largestAvailableText(body, location, postCaretSampleLimit, reader);
            if (!text) {
                return sampleRejected("postCaretSampleMissingWithoutTextLength", {{"selectedLocation", decimal(location)}});
            }
            if (text->text.empty()) return labelled(GmailPostCaretBoundaryRead::unresolved, "surfacePrefixAtUnknownBodyEnd");
            return content(text->text);
        }
        if (*textLength < location) {
            return sampleRejected("selectedLocationBeyondTextLength",
                                  {{"selectedLocation", decimal(location)}, {"textLength", decimal(*textLength)}});
        }
        const int64_t remaining = *textLength - location;
        if (remaining == 0) return labelled(GmailPostCaretBoundaryRead::bodyEnd, "surfacePrefixAtBodyEnd");
        const auto text = largestAvailableText(body, location, std::min(remaining, postCaretSampleLimit), reader);
        const auto fallback = trailingAXWhitespaceFallback(body, location, *textLength, remaining, reader);
        if (!text) {
            if (fallback) return GmailPostCaretSampleAttempt{*fallback};
            return sampleRejected("postCaretSampleMissing", {{"remainingLength", decimal(remaining)},
                                                             {"selectedLocation", decimal(location)},
                                                             {"textLength", decimal(*textLength)}});
        }
        std::string pending{};
        if (!text->text.empty()) {
            if (!text::trimmingWhiteSpaceAndNewlines(text->text).empty() || text->length >= remaining) {
                return content(text->text);
            }
            pending = "postCaretWhitespaceSamplePartial";
        } else {
            pending = "postCaretSampleEmpty";
        }
        if (fallback) return GmailPostCaretSampleAttempt{*fallback};
        return sampleRejected(pending, {{"remainingLength", decimal(remaining)}, {"requestedLength", decimal(text->length)}});
    }

    // The longest range after the location that reads, trying the sample lengths in turn.
    template <class Element>
    std::optional<GmailRangeTextSample> largestAvailableText(const Element& body, int64_t location,
                                                             int64_t maximumLength,
                                                             const AXReading<Element>& reader) const {
        if (maximumLength <= 0) return GmailRangeTextSample{};
        if (location < 0) return std::nullopt;
        for (const int64_t length : postCaretSampleLengths(maximumLength)) {
            if (auto text = rangeText(body, location, length, reader)) {
                return GmailRangeTextSample{.text = std::move(*text), .length = length};
            }
        }
        return std::nullopt;
    }

    // Safari reports white space after the last line that is not in the body; only when fewer
    // than five units follow the caret is the whole value read to prove it.
    template <class Element>
    std::optional<GmailPostCaretSample> trailingAXWhitespaceFallback(const Element& body, int64_t location,
                                                                     int64_t textLength, int64_t remainingLength,
                                                                     const AXReading<Element>& reader) const {
        if (browserKind_ != GmailBrowserKind::safari || remainingLength >= safariFallbackRemainingLimit) {
            return std::nullopt;
        }
        const auto value = reader.stringAttribute("AXValue", body, bodyReadTimeout);
        if (!value) return std::nullopt;
        const int64_t valueLength = utf16Length(*value);
        if (valueLength != textLength || location < 0 || location > valueLength ||
            valueLength - location < remainingLength) {
            return std::nullopt;
        }
        const auto rest = text::substringForUTF16Range(*value, static_cast<size_t>(location),
                                                       static_cast<size_t>(remainingLength));
        if (!rest || !GmailAXTextEquivalence::isTrailingAXWhitespaceOnly(*rest)) return std::nullopt;
        return GmailPostCaretSample{.kind = GmailPostCaretBoundaryRead::safariTrailingAXWhitespaceArtifact,
                                    .label = "surfacePrefixAtSafariTrailingAXWhitespaceArtifact"};
    }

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
    template <class Element>
    static std::optional<std::string> rangeText(const Element& body, int64_t location, int64_t length,
                                                const AXReading<Element>& reader, bool exact = false) {
        auto text = reader.stringForTextRange(ax::Range{location, length}, body, bodyReadTimeout);
        if (!text || !text::isValidUTF8(*text)) return std::nullopt;
        const int64_t read = utf16Length(*text);
        if (read > length || (exact && read != length)) return std::nullopt;
        return text;
    }

    GmailBrowserKind browserKind_;
    std::shared_ptr<Lease> retainedSurfaceHandle_;
    std::shared_ptr<GmailSurroundingContextObservationRevisionTracker> surroundingContextObservationRevisionTracker_;
};

}  // namespace corvaline
