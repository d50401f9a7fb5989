#include "SurfaceAdapters/Claude/NativeMac/Extraction/ClaudeNativeMacSurfaceAdapter.h"

#include "Accessibility/LiveAXReader.h"
#include "Platform/Core/UnicodeText.h"
#include "SurfaceAdapters/ChatGPT/NativeMac/Extraction/ChatGPTSurfaceIdentity.h"
#include "SurfaceAdapters/Common/Placement/SurfaceAdapterPlacementMetrics.h"

#include <algorithm>
#include <utility>

namespace corvaline {

namespace {

using Finder = ClaudeFocusedEditableFinder;
using Identity = ClaudeNativeMacSurfaceSemanticIdentity;
using LeasePolicy = ClaudeNativeMacSurfaceLeasePolicy;
using Candidate = ClaudeNativeMacSurfaceAdapter::Candidate;

constexpr float readTimeout = ClaudeNativeMacSurfaceAdapter::readTimeout;

std::optional<Identity> identityOf(const Candidate& candidate) { return Identity::of(candidate); }

bool hasClass(const std::vector<std::string>& classes, std::string_view name) {
    return std::find(classes.begin(), classes.end(), name) != classes.end();
}

bool caretCollapsedAtDraftEnd(const ClaudeComposeFacts& facts) {
    return facts.selectedRange.length == 0 &&
           facts.selectedRange.location == static_cast<int64_t>(text::utf16Length(facts.draft));
}

}  // namespace

// MARK: Identity, builder and lease policy

Identity Identity::of(const Candidate& candidate) {
    return Identity{.role = candidate.role,
                    .subrole = candidate.subrole,
                    .description = candidate.description,
                    .title = candidate.title,
                    .placeholder = candidate.placeholder,
                    .identifier = candidate.identifier,
                    .help = candidate.help,
                    .domClasses = candidate.domClasses};
}

std::string ClaudeSurfaceIdentity::surfaceID(std::string_view role, std::string_view subrole,
                                             std::string_view description, std::string_view title,
                                             std::string_view placeholder, std::string_view identifier,
                                             std::string_view help, std::string_view windowTitle,
                                             const std::vector<std::string>& domClasses) {
    auto classes = domClasses;
    std::sort(classes.begin(), classes.end());
    std::string joined;
    for (const auto field : {role, subrole, description, title, placeholder, identifier, help, windowTitle}) {
        joined.append(field);
        joined.push_back('\x1F');
    }
    for (size_t position = 0; position < classes.size(); ++position) {
        if (position > 0) joined.push_back(' ');
        joined += classes[position];
    }
    return "claude:" + ChatGPTSurfaceIdentity::stableHash(joined);
}

std::optional<SuggestionSurfaceState> ClaudeSuggestionSurfaceStateBuilder::build(const ClaudeComposeFacts& facts) {
    auto surfaceID = SurfaceAdapterSurfaceID::normalized(facts.surfaceID);
    if (!surfaceID || !caretCollapsedAtDraftEnd(facts)) return std::nullopt;
    return SuggestionSurfaceState{.surfaceID = std::move(*surfaceID),
                                  .revisionId = facts.revisionId,
                                  .surroundingContextObservationRevision = std::nullopt,
                                  .draft = facts.draft,
                                  .placementReadiness = SuggestionPlacementReadiness::forPlacement(facts.placement),
                                  .canInject = true,
                                  .proofKind = SuggestionSurfaceProofKind::live,
                                  .projectionBaseDraft = std::nullopt};
}

bool LeasePolicy::semanticIdentityMatches(const Identity& current, const Identity& retained) {
    if (current.role != retained.role || current.subrole != retained.subrole) return false;
    if (current.description != ClaudeFocusedEditableFinder::composerDescription) return false;
    if (!hasClass(current.domClasses, "ProseMirror") || !hasClass(current.domClasses, "tiptap")) return false;
    if (!current.identifier.empty() && !retained.identifier.empty()) return current.identifier == retained.identifier;
    const auto differ = [](const std::string& first, const std::string& second) {
        return !first.empty() && !second.empty() && first != second;
    };
    if (differ(current.description, retained.description) || differ(current.title, retained.title) ||
        differ(current.placeholder, retained.placeholder)) {
        return false;
    }
    return retained.help.empty() || current.help.empty() || current.help == retained.help;
}

bool LeasePolicy::isAncestor(const AXUIElement& ancestor, const AXUIElement& element, const Reader& reader) {
    return ChatGPTFocusedEditableFinder::isAncestor(ancestor, element, reader);
}

bool LeasePolicy::chainConfirms(std::optional<AXUIElement> current, const AXUIElement& target, const Reader& reader,
                                int counter, int limit, int childDepthOffset) {
    for (; current && counter < limit; ++counter) {
        if (reader.elementsEqual(*current, target) || isAncestor(*current, target, reader) ||
            isAncestor(target, *current, reader) ||
            focusedChildRouteConfirms(*current, target, reader, counter + childDepthOffset)) {
            return true;
        }
        current = reader.elementAttribute("AXFocusedUIElement", *current, readTimeout);
    }
    return false;
}

bool LeasePolicy::focusedRouteConfirms(const AXUIElement& root, const AXUIElement& target, const Reader& reader) {
    // The chains of the application's and of its focused window's focused element: at most 11
    // elements each, the focused children of an element searched at the element's position.
    if (chainConfirms(reader.elementAttribute("AXFocusedUIElement", root, readTimeout), target, reader, 1, 12, 0)) {
        return true;
    }
    const auto window = reader.elementAttribute("AXFocusedWindow", root, readTimeout);
    if (!window) return false;
    return chainConfirms(reader.elementAttribute("AXFocusedUIElement", *window, readTimeout), target, reader, 1, 12, 0);
}

bool LeasePolicy::focusedChildRouteConfirms(const AXUIElement& element, const AXUIElement& target,
                                            const Reader& reader, int depth) {
    if (depth > 10) return false;
    const auto children = reader.childrenResult(element, readTimeout).availableValue();
    if (!children) return false;
    const size_t count = std::min<size_t>(children->size(), 48);
    for (size_t position = 0; position < count; ++position) {
        const auto& child = (*children)[position];
        if (reader.boolAttribute("AXFocused", child, readTimeout) != true) continue;
        if (chainConfirms(child, target, reader, depth, 11, 1)) return true;
    }
    return false;
}

// MARK: Live reads

ClaudeNativeMacSurfaceAdapter::ClaudeNativeMacSurfaceAdapter() : retainedSurfaceHandle_(Lease::make()) {}

std::optional<ClaudeNativeMacSurfaceAdapter::Contracts> ClaudeNativeMacSurfaceAdapter::surfaceContracts(
    const std::optional<AXUIElement>& root, uint64_t revisionId) const {
    const auto read = liveComposeRead(root, revisionId, LiveAXReader{}, true);
    if (!read) return std::nullopt;
    return contracts(read->facts);
}

std::optional<SuggestionSurfaceState> ClaudeNativeMacSurfaceAdapter::suggestionSurfaceState(
    const std::optional<AXUIElement>& root, uint64_t revisionId) const {
    const auto read = liveComposeRead(root, revisionId, LiveAXReader{}, false);
    if (!read) return std::nullopt;
    return ClaudeSuggestionSurfaceStateBuilder::build(read->facts);
}

std::optional<ClaudeNativeMacInjectionTarget> ClaudeNativeMacSurfaceAdapter::injectionTarget(
    const std::optional<AXUIElement>& root, uint64_t revisionId) const {
    const auto read = liveComposeRead(root, revisionId, LiveAXReader{}, false);
    if (!read) return std::nullopt;
    auto surface = ClaudeSuggestionSurfaceStateBuilder::build(read->facts);
    if (!surface) return std::nullopt;
    return ClaudeNativeMacInjectionTarget{.surface = std::move(*surface), .element = read->candidate.element};
}

std::optional<ClaudeSurfaceProductContract> ClaudeNativeMacSurfaceAdapter::surfaceProductContract(
    const std::optional<AXUIElement>& root, uint64_t revisionId) const {
    auto built = surfaceContracts(root, revisionId);
    if (!built) return std::nullopt;
    return std::move(built->product);
}

SurfaceCandidateLeaseValidationSnapshot ClaudeNativeMacSurfaceAdapter::retainedSurfaceCandidateLeaseSnapshot() const {
    return retainedSurfaceHandle_->validationSnapshot();
}

std::optional<ClaudeNativeMacSurfaceAdapter::LiveComposeRead> ClaudeNativeMacSurfaceAdapter::liveComposeRead(
    const std::optional<AXUIElement>& root, uint64_t revisionId, const Reader& reader,
    bool includeTranscriptContext) const {
    auto& lease = *retainedSurfaceHandle_;
    if (!root) {
        lease.invalidate();
        return std::nullopt;
    }
    if (lease.lease()) {
        const Lease::RenewCandidate<Candidate> renew = [&](const AXUIElement& element) {
            return confirmedCandidate(*root, element, reader);
        };
        const auto retained = lease.candidate<Candidate>(*root, reader, readTimeout, readTimeout, renew, identityOf,
                                                         &LeasePolicy::semanticIdentityMatches);
        if (retained) {
            if (auto read = validatedRead(*root, *retained, revisionId, reader, includeTranscriptContext)) return read;
        }
        lease.invalidate();
    }
    const auto candidate = Finder::find(root, reader);
    if (!candidate) {
        lease.invalidate();
        return std::nullopt;
    }
    auto read = validatedRead(*root, *candidate, revisionId, reader, includeTranscriptContext);
    if (!read) lease.invalidate();
    return read;
}

std::optional<ClaudeNativeMacSurfaceAdapter::LiveComposeRead> ClaudeNativeMacSurfaceAdapter::validatedRead(
    const AXUIElement& root, const Candidate& candidate, uint64_t revisionId, const Reader& reader,
    bool includeTranscriptContext) const {
    const auto window = reader.elementAttribute("AXWindow", candidate.element, readTimeout);
    if (!window) return std::nullopt;
    std::optional<ClaudeComposeFacts> read;
    // The terminal check: the composer found again through the focus, with the identifier read.
    const Lease::RenewCandidate<Candidate> renew = [&](const AXUIElement& element) -> std::optional<Candidate> {
        if (!read) return std::nullopt;
        auto again = confirmedCandidate(root, element, reader);
        if (!again || !reader.elementsEqual(again->element, element)) return std::nullopt;
        if (surfaceID(*again, windowTitle(element, reader)) != read->surfaceID) return std::nullopt;
        return again;
    };
    const bool committed = retainedSurfaceHandle_->validateAndCommit<Candidate>(
        candidate, root, reader, readTimeout, readTimeout, *window, candidate.element, renew, identityOf,
        [&]() -> std::optional<std::string> {
            read = facts(candidate, root, revisionId, reader, includeTranscriptContext);
            if (!read) return std::nullopt;
            return read->surfaceID;
        },
        &LeasePolicy::semanticIdentityMatches);
    if (!committed) return std::nullopt;
    return LiveComposeRead{.candidate = candidate, .facts = std::move(*read)};
}

std::optional<Candidate> ClaudeNativeMacSurfaceAdapter::confirmedCandidate(const AXUIElement& root,
                                                                           const AXUIElement& element,
                                                                           const Reader& reader) {
    const bool confirmed = LeasePolicy::focusedRouteConfirms(root, element, reader);
    return Finder::candidate(element, reader, confirmed, reader.elementAttribute("AXWindow", element, readTimeout));
}

// MARK: Reads through any reader

std::optional<ClaudeComposeFacts> ClaudeNativeMacSurfaceAdapter::facts(const std::optional<AXUIElement>& root,
                                                                       uint64_t revisionId, const Reader& reader,
                                                                       bool includeTranscriptContext) const {
    if (!root) return std::nullopt;
    const auto candidate = Finder::find(root, reader);
    if (!candidate) return std::nullopt;
    return facts(*candidate, *root, revisionId, reader, includeTranscriptContext);
}

std::optional<ClaudeNativeMacSurfaceAdapter::Contracts> ClaudeNativeMacSurfaceAdapter::surfaceContracts(
    const std::optional<AXUIElement>& root, uint64_t revisionId, const Reader& reader) const {
    const auto read = facts(root, revisionId, reader, true);
    if (!read) return std::nullopt;
    return contracts(*read);
}

std::optional<SuggestionSurfaceState> ClaudeNativeMacSurfaceAdapter::suggestionSurfaceState(
    const std::optional<AXUIElement>& root, uint64_t revisionId, const Reader& reader) const {
    const auto read = facts(root, revisionId, reader, false);
    if (!read) return std::nullopt;
    return ClaudeSuggestionSurfaceStateBuilder::build(*read);
}

std::optional<ClaudeSurfaceProductContract> ClaudeNativeMacSurfaceAdapter::surfaceProductContract(
    const std::optional<AXUIElement>& root, uint64_t revisionId, const Reader& reader) const {
    auto built = surfaceContracts(root, revisionId, reader);
    if (!built) return std::nullopt;
    return std::move(built->product);
}

std::optional<ClaudeNativeMacSurfaceValidationSnapshot> ClaudeNativeMacSurfaceAdapter::surfaceValidationSnapshot(
    const std::optional<AXUIElement>& root, uint64_t revisionId, const Reader& reader) const {
    const auto read = facts(root, revisionId, reader, true);
    if (!read) return std::nullopt;
    auto built = contracts(*read);
    if (!built) return std::nullopt;
    return ClaudeNativeMacSurfaceValidationSnapshot{.product = std::move(built->product),
                                                    .suggestionSurface = std::move(built->suggestionSurface),
                                                    .role = read->role,
                                                    .subrole = read->subrole,
                                                    .description = read->description,
                                                    .title = read->title,
                                                    .placeholder = read->placeholder,
                                                    .identifier = read->identifier,
                                                    .help = read->help,
                                                    .windowTitle = read->windowTitle,
                                                    .domClasses = read->domClasses,
                                                    .transcriptEvidence = read->transcriptEvidence};
}

std::optional<ClaudeNativeMacSurfaceAdapter::Contracts> ClaudeNativeMacSurfaceAdapter::contracts(
    const ClaudeComposeFacts& facts) {
    auto surfaceID = SurfaceAdapterSurfaceID::normalized(facts.surfaceID);
    if (!surfaceID || !caretCollapsedAtDraftEnd(facts)) return std::nullopt;
    auto surface = ClaudeSuggestionSurfaceStateBuilder::build(facts);
    if (!surface) return std::nullopt;
    ClaudeSurfaceProductContract product{.surfaceID = std::move(*surfaceID),
                                         .revisionId = facts.revisionId,
                                         .compose = ClaudeComposeSnapshot{.draft = facts.draft},
                                         .transcriptEvidence = facts.transcriptEvidence};
    return Contracts{.product = std::move(product), .suggestionSurface = std::move(*surface)};
}

// MARK: Steps

std::optional<ClaudeComposeFacts> ClaudeNativeMacSurfaceAdapter::facts(const Candidate& candidate,
                                                                       const AXUIElement& root, uint64_t revisionId,
                                                                       const Reader& reader,
                                                                       bool includeTranscriptContext) {
    const auto& element = candidate.element;
    const auto transcriptRoot = candidate.transcriptRoot ? *candidate.transcriptRoot : root;
    auto rawDraft = reader.stringAttribute("AXValue", element, readTimeout);
    if (!rawDraft) return std::nullopt;
    const auto range = reader.nonNegativeTextRangeAttribute("AXSelectedTextRange", element, readTimeout);
    if (!range) return std::nullopt;
    const ClaudeTextRange selectedRange{range->location, range->length};
    auto draft = ClaudeComposeDraftExtractor::read(*rawDraft, selectedRange, candidate, reader);
    if (!draft) return std::nullopt;
    auto title = windowTitle(element, reader);
    auto identifier = surfaceID(candidate, title);
    ClaudeTranscriptEvidence evidence = ClaudeTranscriptEvidence::notRead();
    if (includeTranscriptContext) {
        const auto transcript = ClaudeTranscriptExtractor::read(std::optional<AXUIElement>(transcriptRoot), element, reader);
        if (const auto* messages = transcript.as<ClaudeTranscriptRead::Messages>()) {
            evidence = ClaudeTranscriptEvidence::proven(messages->messages, SurfaceContextReadProof{});
        } else if (transcript.is<ClaudeTranscriptRead::Empty>()) {
            evidence = ClaudeTranscriptEvidence::provenEmpty(SurfaceContextReadProof{});
        } else {
            evidence = ClaudeTranscriptEvidence::unavailable(
                SurfaceContextUnavailability{transcript.as<ClaudeTranscriptRead::Unavailable>()->reason});
        }
    }
    auto placement = ClaudePlacementExtractor::extract(candidate, draft->draft, selectedRange, reader);
    return ClaudeComposeFacts{.surfaceID = std::move(identifier),
                              .revisionId = revisionId,
                              .role = candidate.role,
                              .subrole = candidate.subrole,
                              .description = candidate.description,
                              .title = candidate.title,
                              .placeholder = candidate.placeholder,
                              .identifier = candidate.identifier,
                              .help = candidate.help,
                              .windowTitle = std::move(title),
                              .domClasses = candidate.domClasses,
                              .rawDraft = std::move(*rawDraft),
                              .draft = std::move(draft->draft),
                              .draftRepresentation = draft->representation,
                              .selectedRange = selectedRange,
                              .placement = std::move(placement),
                              .transcriptEvidence = std::move(evidence)};
}

std::string ClaudeNativeMacSurfaceAdapter::surfaceID(const Candidate& candidate, std::string_view windowTitle) {
    return ClaudeSurfaceIdentity::surfaceID(candidate.role, candidate.subrole, candidate.description, candidate.title,
                                            candidate.placeholder, candidate.identifier, candidate.help, windowTitle,
                                            candidate.domClasses);
}

std::string ClaudeNativeMacSurfaceAdapter::windowTitle(const AXUIElement& element, const Reader& reader) {
    const auto window = reader.elementAttribute("AXWindow", element, readTimeout);
    if (!window) return {};
    return reader.stringAttribute("AXTitle", *window, readTimeout).value_or("");
}

}  // namespace corvaline
