#include "Apps/Gmail/Extraction/GmailBrowserSurfaceAdapter.h"

#include "Accessibility/LiveAXReader.h"
#include "SurfaceAdapters/Candidates/LeasedSurfaceReader.h"
#include "SurfaceAdapters/Browser/BrowserHostURLExtractor.h"
#include "Apps/Gmail/Extraction/GmailAXTextEquivalence.h"
#include "Apps/Gmail/Extraction/GmailPlacementExtractor.h"

#include <algorithm>
#include <limits>
#include <set>
#include <utility>

namespace corvaline {

std::string_view name(GmailPostCaretBoundaryRead boundary) {
    switch (boundary) {
        case GmailPostCaretBoundaryRead::bodyEnd: return "bodyEnd";
        case GmailPostCaretBoundaryRead::safariTrailingAXWhitespaceArtifact: return "safariTrailingAXWhitespaceArtifact";
        case GmailPostCaretBoundaryRead::content: return "content";
        case GmailPostCaretBoundaryRead::unresolved: return "unresolved";
    }
    return "unresolved";
}

std::vector<int64_t> GmailBrowserSurfaceAdapter::postCaretSampleLengths(int64_t upTo) {
    std::vector<int64_t> lengths;
    std::set<int64_t> seen;
    const auto offer = [&](int64_t length) {
        if (length >= 1 && length <= upTo && seen.insert(length).second) lengths.push_back(length);
    };
    for (const int64_t length : {upTo, int64_t{96}, int64_t{64}, int64_t{48}, int64_t{32}}) offer(length);
    for (int64_t length = std::min<int64_t>(upTo, 32); length >= 1; --length) offer(length);
    return lengths;
}

std::optional<uint64_t> GmailSurroundingContextObservationRevisionTracker::revision(
    const std::optional<SurfaceContextContinuityProof>& proof) {
    if (!proof) return std::nullopt;
    const MutexLock guard(lock_);
    if (retainedProof_ && *retainedProof_ == *proof && retainedRevision_ != 0) return retainedRevision_;
    retainedRevision_ =
        retainedRevision_ == std::numeric_limits<uint64_t>::max() || retainedRevision_ == 0 ? 1 : retainedRevision_ + 1;
    retainedProof_ = proof;
    return retainedRevision_;
}

GmailBrowserSurfaceAdapter::GmailBrowserSurfaceAdapter(GmailBrowserKind browserKind)
    : browserKind_(browserKind),
      retainedSurfaceHandle_(Lease::make()),
      surroundingContextObservationRevisionTracker_(std::make_shared<GmailSurroundingContextObservationRevisionTracker>()) {}

std::optional<GmailDraftBoundaryProof> GmailBrowserSurfaceAdapter::draftBoundaryProof(
    const GmailComposeStructureExtractor::Read& structure, GmailPostCaretBoundaryRead boundary) {
    if (structure.isStructurallyEmpty) return GmailDraftBoundaryProof::structurallyEmpty;
    if (structure.draftMatchesAuthoredText) return GmailDraftBoundaryProof::chromeDirectChildrenBoundary;
    switch (boundary) {
        case GmailPostCaretBoundaryRead::bodyEnd: return GmailDraftBoundaryProof::bodyValueEnd;
        case GmailPostCaretBoundaryRead::safariTrailingAXWhitespaceArtifact:
            return GmailDraftBoundaryProof::safariTrailingAXWhitespaceArtifact;
        case GmailPostCaretBoundaryRead::content:
        case GmailPostCaretBoundaryRead::unresolved: return std::nullopt;
    }
    return std::nullopt;
}

std::optional<GmailBrowserSurfaceAdapter::Contracts> GmailBrowserSurfaceAdapter::contracts(const GmailComposeFacts& facts) {
    if (!GmailSuggestionSurfaceStateBuilder::passesSurfaceGates(facts)) return std::nullopt;
    auto surface = GmailSuggestionSurfaceStateBuilder::build(facts);
    if (!surface) return std::nullopt;
    return Contracts{.product = GmailSurfaceProductContract{.surfaceID = surface->surfaceID,
                                                            .revisionId = facts.revisionId,
                                                            .surroundingContextObservationRevision =
                                                                facts.surroundingContextObservationRevision,
                                                            .subject = facts.subject,
                                                            .userDraft = facts.userDraft,
                                                            .priorMessageContextEvidence = facts.priorMessageContextEvidence,
                                                            .responseModeProof = facts.responseModeProof,
                                                            .composerPresentation = facts.composerPresentation,
                                                            .composerOwnershipProof = facts.composerOwnershipProof},
                     .suggestionSurface = std::move(*surface)};
}

std::optional<std::string> GmailBrowserSurfaceAdapter::acceptedPageURL(const std::optional<std::string>& pageURL) {
    if (!pageURL) return std::nullopt;
    auto normalized = BrowserHostURLExtractor::normalizedURLString(std::string_view(*pageURL));
    if (!normalized || !GmailBrowserURLExtractor::isGmailURL(*normalized)) return std::nullopt;
    return normalized;
}

std::optional<SuggestionSurfaceState> GmailBrowserSurfaceAdapter::suggestionSurfaceState(
    const std::optional<AXUIElement>& root, const std::optional<std::string>& pageURL, uint64_t revisionId) const {
    const LiveAXReader reader;
    const auto read = liveComposeRead(root, pageURL, revisionId, reader, GmailBodyReadScope::surfaceOnly);
    if (!read) return std::nullopt;
    return GmailSuggestionSurfaceStateBuilder::build(read->facts);
}

std::optional<GmailBrowserSurfaceAdapter::Contracts> GmailBrowserSurfaceAdapter::surfaceContracts(
    const std::optional<AXUIElement>& root, const std::optional<std::string>& pageURL, uint64_t revisionId) const {
    const LiveAXReader reader;
    const auto read = liveComposeRead(root, pageURL, revisionId, reader, GmailBodyReadScope::fullBody);
    if (!read) return std::nullopt;
    return contracts(read->facts);
}

std::optional<GmailSurfaceProductContract> GmailBrowserSurfaceAdapter::surfaceProductContract(
    const std::optional<AXUIElement>& root, const std::optional<std::string>& pageURL, uint64_t revisionId) const {
    auto read = surfaceContracts(root, pageURL, revisionId);
    if (!read) return std::nullopt;
    return std::move(read->product);
}

SurfaceCandidateLeaseValidationSnapshot GmailBrowserSurfaceAdapter::retainedSurfaceCandidateLeaseSnapshot() const {
    return retainedSurfaceHandle_->validationSnapshot();
}

std::optional<GmailLiveComposeRead> GmailBrowserSurfaceAdapter::liveComposeRead(
    const std::optional<AXUIElement>& root, const std::optional<std::string>& pageURL, uint64_t revisionId,
    const AXReading<AXUIElement>& reader, GmailBodyReadScope bodyReadScope) const {
    auto& lease = *retainedSurfaceHandle_;
    auto accepted = acceptedPageURL(pageURL);
    if (!accepted) {
        lease.invalidate();
        return std::nullopt;
    }
    const GmailBrowserSurfaceReadSteps steps{.adapter = *this, .lease = lease, .pageURL = std::move(*accepted)};
    return LeasedSurfaceRead<GmailBrowserSurfaceReadSteps>(lease, steps)(root, revisionId, reader, bodyReadScope);
}

// MARK: Reads through any reader

using Adapter = GmailBrowserSurfaceAdapter;

std::optional<Adapter::Contracts> Adapter::surfaceContracts(const std::optional<AXUIElement>& root,
                                                            const std::optional<std::string>& pageURL,
                                                            uint64_t revisionId, const Reader& reader) const {
    const auto read = facts(root, pageURL, revisionId, reader, GmailBodyReadScope::fullBody);
    if (!read) return std::nullopt;
    return contracts(*read);
}

std::optional<GmailBrowserSurfaceValidationSnapshot> Adapter::surfaceValidationSnapshot(
    const std::optional<AXUIElement>& root, const std::optional<std::string>& pageURL, uint64_t revisionId,
    const Reader& reader) const {
    auto read = surfaceContracts(root, pageURL, revisionId, reader);
    if (!read) return std::nullopt;
    return GmailBrowserSurfaceValidationSnapshot{.product = std::move(read->product),
                                                 .suggestionSurface = std::move(read->suggestionSurface)};
}

std::optional<SuggestionSurfaceState> Adapter::suggestionSurfaceState(const std::optional<AXUIElement>& root,
                                                                      const std::optional<std::string>& pageURL,
                                                                      uint64_t revisionId, const Reader& reader) const {
    const auto read = facts(root, pageURL, revisionId, reader, GmailBodyReadScope::surfaceOnly);
    if (!read) return std::nullopt;
    return GmailSuggestionSurfaceStateBuilder::build(*read);
}

std::optional<GmailComposeFacts> Adapter::facts(const std::optional<AXUIElement>& root,
                                                const std::optional<std::string>& pageURL, uint64_t revisionId,
                                                const Reader& reader, GmailBodyReadScope bodyReadScope) const {
    const auto candidate = GmailFocusedEditableFinder::find(root, browserKind_, pageURL, reader);
    if (!candidate) return std::nullopt;
    return facts(*candidate, revisionId, reader, bodyReadScope);
}

std::optional<GmailComposeFacts> Adapter::facts(const Candidate& candidate, uint64_t revisionId, const Reader& reader,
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

std::string Adapter::surfaceFingerprint(const Candidate& candidate) const {
    return GmailBrowserSurfaceLeasePolicy::surfaceFingerprint(candidate, browserKind_);
}

GmailBodyReadAttempt Adapter::bodyReadAttempt(const AXUIElement& body, const GmailTextRange& selectedRange,
                                              GmailBodyReadScope scope, const Reader& reader) const {
    if (scope == GmailBodyReadScope::surfaceOnly) return surfaceOnlyBodyReadAttempt(body, selectedRange, reader);
    return fullBodyReadAttempt(body, selectedRange, reader, "fullBody");
}

GmailBodyReadAttempt Adapter::fullBodyReadAttempt(const AXUIElement& body, const GmailTextRange& selectedRange,
                                                  const Reader& reader, std::string source) const {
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

GmailBodyReadAttempt Adapter::surfaceOnlyBodyReadAttempt(const AXUIElement& body,
                                                         const GmailTextRange& selectedRange,
                                                         const Reader& reader) const {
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

GmailPostCaretSampleAttempt Adapter::postCaretBoundarySample(const AXUIElement& body, int64_t location,
                                                             const Reader& reader) const {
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

std::optional<GmailRangeTextSample> Adapter::largestAvailableText(const AXUIElement& body, int64_t location,
                                                                  int64_t maximumLength, const Reader& reader) const {
    if (maximumLength <= 0) return GmailRangeTextSample{};
    if (location < 0) return std::nullopt;
    for (const int64_t length : postCaretSampleLengths(maximumLength)) {
        if (auto text = rangeText(body, location, length, reader)) {
            return GmailRangeTextSample{.text = std::move(*text), .length = length};
        }
    }
    return std::nullopt;
}

std::optional<GmailPostCaretSample> Adapter::trailingAXWhitespaceFallback(const AXUIElement& body, int64_t location,
                                                                          int64_t textLength, int64_t remainingLength,
                                                                          const Reader& reader) const {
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

std::optional<std::string> Adapter::rangeText(const AXUIElement& body, int64_t location, int64_t length,
                                              const Reader& reader, bool exact) {
    auto text = reader.stringForTextRange(ax::Range{location, length}, body, bodyReadTimeout);
    if (!text || !text::isValidUTF8(*text)) return std::nullopt;
    const int64_t read = utf16Length(*text);
    if (read > length || (exact && read != length)) return std::nullopt;
    return text;
}

// MARK: Steps of the leased read

using Steps = GmailBrowserSurfaceReadSteps;

std::optional<Steps::Candidate> Steps::find(const AXUIElement& root, const Reader& reader) const {
    return GmailFocusedEditableFinder::find(std::optional<AXUIElement>(root), adapter.browserKind(),
                                            std::optional<std::string>(pageURL), reader);
}

// The held lease's window: the lease has just read it as the root's focused window and the body's
// window when it renews the body, before the read and again after it.
std::optional<AXUIElement> Steps::provenWindow() const {
    if (const auto& held = lease.lease()) return held->window;
    return std::nullopt;
}

std::optional<Steps::Candidate> Steps::retained(const AXUIElement& root, const AXUIElement& element,
                                                const Reader& reader) const {
    if (reader.boolAttribute("AXFocused", element, traversalTimeout) != std::optional<bool>(true)) return std::nullopt;
    return GmailFocusedEditableFinder::candidateFromRetainedElement(element, std::optional<AXUIElement>(root),
                                                                    std::optional<std::string>(pageURL), reader,
                                                                    provenWindow());
}

std::optional<Steps::SemanticIdentity> Steps::semanticIdentity(const Candidate& candidate) const {
    return GmailBrowserSurfaceLeasePolicy::semanticIdentity(candidate, adapter.browserKind());
}

std::optional<AXUIElement> Steps::window(const AXUIElement&, const Candidate& candidate, const Reader& reader) const {
    // A lease is held here only while its body is the candidate: a failed renewal drops it.
    if (const auto& held = lease.lease()) return held->window;
    return reader.elementAttribute("AXWindow", candidate.element, windowTimeout);
}

std::optional<Steps::Pending> Steps::readSurface(const Candidate& candidate, const AXUIElement&, const AXUIElement&,
                                                 uint64_t revisionId, const Reader& reader, Scope scope) const {
    return adapter.facts(candidate, revisionId, reader, scope);
}

std::optional<Steps::Candidate> Steps::renewedAfterRead(const AXUIElement& root, const AXUIElement& element,
                                                        const Pending& pending, const Reader& reader) const {
    if (reader.boolAttribute("AXFocused", element, traversalTimeout) != std::optional<bool>(true)) return std::nullopt;
    auto again = GmailFocusedEditableFinder::candidateFromRetainedElement(
        element, std::optional<AXUIElement>(root), std::optional<std::string>(pending.pageURL), reader, provenWindow());
    if (!again || !reader.elementsEqual(again->element, element)) return std::nullopt;
    if (adapter.surfaceFingerprint(*again) != pending.surfaceID) return std::nullopt;
    return again;
}

Steps::Read Steps::read(const Candidate& candidate, Pending pending, uint64_t) {
    return Read{.candidate = candidate, .facts = std::move(pending)};
}

template class CaseVariant<GmailBodyReadResult, GmailBodyReadRejection>;
template class CaseVariant<GmailPostCaretSample, GmailBodyReadRejection>;

}  // namespace corvaline
