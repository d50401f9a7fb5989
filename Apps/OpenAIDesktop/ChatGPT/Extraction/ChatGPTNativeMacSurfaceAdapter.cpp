#include "Apps/OpenAIDesktop/ChatGPT/Extraction/ChatGPTNativeMacSurfaceAdapter.h"

#include "Accessibility/LiveAXReader.h"
#include "Apps/OpenAIDesktop/ChatGPT/Extraction/ChatGPTSurfaceIdentity.h"
#include "Platform/Core/UnicodeText.h"
#include "SurfaceAdapters/Candidates/LiveSurfaceOffer.h"
#include "SurfaceAdapters/Placement/SurfaceAdapterPlacementMetrics.h"

#include <utility>

namespace corvaline {

namespace {

using Finder = ChatGPTFocusedEditableFinder;
using Identity = ChatGPTNativeMacSurfaceSemanticIdentity;
using LeasePolicy = ChatGPTNativeMacSurfaceLeasePolicy;
using Resolution = OpenAIDesktopSurfaceResolution;
using Steps = ChatGPTNativeMacSurfaceReadSteps;

constexpr float readTimeout = Steps::readTimeout;

bool equivalent(std::string_view first, std::string_view second) { return text::canonicallyEquivalent(first, second); }

bool hasClass(const std::vector<std::string>& classes, std::string_view name) {
    for (const auto& item : classes) {
        if (equivalent(item, name)) return true;
    }
    return false;
}

Resolution routerResolution(const AXUIElement& root, const AXReading<AXUIElement>& reader) {
    return OpenAIDesktopSurfaceRouter::resolution(std::optional<AXUIElement>(root), reader);
}

}  // namespace

// MARK: Identity and lease policy

Identity Identity::of(const FocusedEditableCandidate& candidate) {
    return Identity{.role = candidate.role,
                    .subrole = candidate.subrole,
                    .description = candidate.description,
                    .title = candidate.title,
                    .placeholder = candidate.placeholder,
                    .identifier = candidate.identifier,
                    .domIdentifier = candidate.domIdentifier,
                    .help = candidate.help,
                    .domClasses = candidate.domClasses};
}

bool Identity::operator==(const Identity& other) const {
    if (domClasses.size() != other.domClasses.size()) return false;
    for (size_t position = 0; position < domClasses.size(); ++position) {
        if (!equivalent(domClasses[position], other.domClasses[position])) return false;
    }
    return equivalent(role, other.role) && equivalent(subrole, other.subrole) &&
           equivalent(description, other.description) && equivalent(title, other.title) &&
           equivalent(placeholder, other.placeholder) && equivalent(identifier, other.identifier) &&
           equivalent(domIdentifier, other.domIdentifier) && equivalent(help, other.help);
}

bool LeasePolicy::semanticIdentityMatches(const Identity& current, const Identity& retained) {
    if (!equivalent(current.role, retained.role) || !equivalent(current.subrole, retained.subrole)) return false;
    if (!retained.domIdentifier.empty()) return equivalent(current.domIdentifier, retained.domIdentifier);
    if (!retained.identifier.empty()) return equivalent(current.identifier, retained.identifier);
    if (hasClass(retained.domClasses, "ProseMirror") && !hasClass(current.domClasses, "ProseMirror") &&
        !hasClass(current.domClasses, "ProseMirror-focused")) {
        return false;
    }
    const std::pair<const std::string&, const std::string&> texts[] = {
        {current.description, retained.description},
        {current.title, retained.title},
        {current.placeholder, retained.placeholder}};
    for (const auto& [now, then] : texts) {
        if (!then.empty() && !equivalent(now, then)) return false;
    }
    if (!retained.help.empty()) return equivalent(current.help, retained.help);
    return true;
}

std::optional<FocusedEditableCandidate> LeasePolicy::renewFocusedCandidate(const AXUIElement& root,
                                                                           const AXUIElement& element,
                                                                           const Reader& reader) {
    const auto firstWindow = reader.elementAttribute("AXFocusedWindow", root, readTimeout);
    if (auto direct = Finder::candidate(element, reader, false, false, firstWindow)) return direct;
    const auto secondWindow = reader.elementAttribute("AXFocusedWindow", root, readTimeout);
    const auto applicationFocused = reader.elementAttribute("AXFocusedUIElement", root, readTimeout);
    const auto windowFocused =
        secondWindow ? reader.elementAttribute("AXFocusedUIElement", *secondWindow, readTimeout) : std::nullopt;
    const auto transcriptRoot = firstWindow ? firstWindow : secondWindow;
    if (applicationFocused) {
        if (auto found = Finder::retainedCandidateViaFocusPath(*applicationFocused, element, reader, 0, true, false,
                                                               transcriptRoot)) {
            return found;
        }
    }
    if (!secondWindow || !windowFocused) return std::nullopt;
    return Finder::retainedCandidateViaFocusPath(*windowFocused, element, reader, 0, true, false, transcriptRoot);
}

// MARK: Configuration

ChatGPTNativeMacSurfaceAdapter::ChatGPTNativeMacSurfaceAdapter(ChatGPTNativeMacHost host,
                                                               std::optional<std::string> diagnosticAppBundleId)
    : ChatGPTNativeMacSurfaceAdapter(
          host, ChatGPTTerminalNewlineRepresentation::none,
          host == ChatGPTNativeMacHost::unifiedDesktop ? ChatGPTTranscriptScope::focusedUnifiedChatBoundary
                                                       : ChatGPTTranscriptScope::candidateRootWithFocusedAncestryFallback,
          host == ChatGPTNativeMacHost::unifiedDesktop ? ChatGPTCandidatePolicy::unifiedDesktopChat
                                                       : ChatGPTCandidatePolicy::unrestricted,
          std::nullopt, std::move(diagnosticAppBundleId)) {}

ChatGPTNativeMacSurfaceAdapter::ChatGPTNativeMacSurfaceAdapter(
    ChatGPTNativeMacHost host, ChatGPTTerminalNewlineRepresentation terminalNewlineRepresentation,
    ChatGPTTranscriptScope transcriptScope, ChatGPTCandidatePolicy candidatePolicy,
    std::optional<std::string> diagnosticBrowser, std::optional<std::string> diagnosticAppBundleId)
    : LeasedSurfaceReader(Steps{.host = host,
                                .terminalNewlineRepresentation = terminalNewlineRepresentation,
                                .transcriptScope = transcriptScope,
                                .candidatePolicy = candidatePolicy,
                                .diagnosticBrowser = std::move(diagnosticBrowser),
                                .diagnosticAppBundleId = std::move(diagnosticAppBundleId)}) {}

// MARK: The adapter

std::optional<ChatGPTNativeMacInjectionTarget> ChatGPTNativeMacSurfaceAdapter::injectionTarget(
    const std::optional<AXUIElement>& root, uint64_t revisionId) const {
    const auto read = liveComposeRead(root, revisionId, LiveAXReader{}, Steps::notReadContext());
    if (!read) return std::nullopt;
    auto built = contracts(read->facts);
    if (!built) return std::nullopt;
    return ChatGPTNativeMacInjectionTarget{.surface = std::move(built->suggestionSurface),
                                           .element = read->candidate.element};
}

std::optional<ChatGPTNativeMacSurfaceValidationSnapshot> ChatGPTNativeMacSurfaceAdapter::surfaceValidationSnapshot(
    const std::optional<AXUIElement>& root, uint64_t revisionId, const Reader& reader) const {
    const auto read = facts(root, revisionId, reader, true);
    if (!read) return std::nullopt;
    return ChatGPTNativeMacSurfaceValidationSnapshot::of(*read, contracts(*read));
}

template class LeaseFreeSurfaceReads<ChatGPTNativeMacSurfaceReadSteps>;
template class LeasedSurfaceReader<ChatGPTNativeMacSurfaceReadSteps>;

// MARK: Steps

std::optional<Steps::RootRead> Steps::readRoot(const AXUIElement& root, const Reader& reader) const {
    if (!isUnifiedDesktop()) return RootRead{};
    auto resolution = routerResolution(root, reader);
    if (resolution.route != OpenAIDesktopSurfaceRoute::chatGPT) return std::nullopt;
    return RootRead{std::move(resolution)};
}

std::optional<Steps::Candidate> Steps::find(const AXUIElement& root, const RootRead& resolution,
                                            const Reader& reader) const {
    if (resolution && resolution->focusedEditable) {
        return Finder::candidate(*resolution->focusedEditable, reader, true, false, resolution->chatTranscriptBoundary);
    }
    return Finder::find(std::optional<AXUIElement>(root), reader);
}

std::optional<Steps::Candidate> Steps::retained(const AXUIElement& root, const AXUIElement& element,
                                                const Reader& reader) const {
    return LeasePolicy::renewFocusedCandidate(root, element, reader);
}

bool Steps::identityMatches(const SemanticIdentity& current, const SemanticIdentity& retained) {
    return LeasePolicy::semanticIdentityMatches(current, retained);
}

std::optional<AXUIElement> Steps::window(const AXUIElement&, const Candidate& candidate, const Reader& reader) {
    return reader.elementAttribute("AXWindow", candidate.element, readTimeout);
}

std::optional<Steps::Pending> Steps::readSurface(const Candidate& candidate, const AXUIElement& root,
                                                 const AXUIElement&, const RootRead& resolution, uint64_t revisionId,
                                                 const Reader& reader,
                                                 const std::optional<ContextEvidence>& contextEvidenceOverride) const {
    const auto boundary = resolution ? resolution->chatTranscriptBoundary : std::nullopt;
    auto read = facts(candidate, root, boundary, revisionId, reader, contextEvidenceOverride);
    if (!read) return std::nullopt;
    return Pending{.candidate = candidate, .facts = std::move(*read)};
}

std::optional<Steps::Candidate> Steps::renewedAfterRead(const AXUIElement& root, const AXUIElement& element,
                                                        const Pending& pending, const Reader& reader) const {
    std::optional<Candidate> renewed;
    if (isUnifiedDesktop()) {
        const auto again = routerResolution(root, reader);
        if (again.route != OpenAIDesktopSurfaceRoute::chatGPT || !again.focusedEditable) return std::nullopt;
        renewed = Finder::candidate(*again.focusedEditable, reader, true, false, again.chatTranscriptBoundary);
    } else {
        renewed = LeasePolicy::renewFocusedCandidate(root, element, reader);
    }
    if (!renewed || !reader.elementsEqual(renewed->element, element)) return std::nullopt;
    if (!LeasePolicy::semanticIdentityMatches(Identity::of(*renewed), Identity::of(pending.candidate))) {
        return std::nullopt;
    }
    std::optional<AXUIElement> boundary;
    if (isUnifiedDesktop()) {
        const auto route = routerResolution(root, reader);
        if (route.route != OpenAIDesktopSurfaceRoute::chatGPT) return std::nullopt;
        boundary = route.chatTranscriptBoundary;
    }
    const auto defaultRoot = renewed->transcriptRoot ? *renewed->transcriptRoot : root;
    const auto roots = transcriptRoots(*renewed, defaultRoot, reader, boundary, false);
    if (surfaceFingerprint(*renewed, roots.preferred, reader).surfaceID != pending.facts.surfaceID) {
        return std::nullopt;
    }
    return renewed;
}

std::optional<SurfaceContracts<ChatGPTSurfaceProductContract>> Steps::contracts(const ChatGPTComposeFacts& facts) {
    auto surfaceID = SurfaceAdapterSurfaceID::normalized(facts.surfaceID);
    if (!surfaceID) return std::nullopt;
    // A caret not proved at the end of the draft is never offered a suggestion.
    if (!facts.caretBoundaryProof) return std::nullopt;
    auto surface = LiveSurfaceOffer::state(*surfaceID, facts.revisionId, facts.draft, facts.placement);
    ChatGPTSurfaceProductContract product{.surfaceID = std::move(*surfaceID),
                                          .revisionId = facts.revisionId,
                                          .compose = ChatGPTComposeSnapshot{.draft = facts.draft},
                                          .transcriptEvidence = facts.transcriptEvidence};
    return SurfaceContracts<ChatGPTSurfaceProductContract>{.product = std::move(product),
                                                           .suggestionSurface = std::move(surface)};
}

std::optional<SuggestionSurfaceState> Steps::suggestionSurfaceState(const ChatGPTComposeFacts& facts) {
    auto built = contracts(facts);
    if (!built) return std::nullopt;
    return std::move(built->suggestionSurface);
}

std::optional<ChatGPTComposeFacts> Steps::leaseFreeFacts(
    const std::optional<AXUIElement>& root, uint64_t revisionId, const Reader& reader,
    const std::optional<ContextEvidence>& contextEvidenceOverride) const {
    if (!root) return std::nullopt;
    const auto resolution = readRoot(*root, reader);
    if (!resolution) return std::nullopt;
    const auto candidate = find(*root, *resolution, reader);
    if (!candidate) return std::nullopt;
    const auto boundary = *resolution ? (*resolution)->chatTranscriptBoundary : std::nullopt;
    return facts(*candidate, *root, boundary, revisionId, reader, contextEvidenceOverride);
}

std::optional<ChatGPTComposeFacts> Steps::facts(const Candidate& candidate, const AXUIElement& root,
                                                const std::optional<AXUIElement>& chatBoundary, uint64_t revisionId,
                                                const Reader& reader,
                                                const std::optional<ContextEvidence>& contextEvidenceOverride) const {
    const auto& element = candidate.element;
    const bool includeTranscriptContext = !contextEvidenceOverride;
    const auto defaultRoot = candidate.transcriptRoot ? *candidate.transcriptRoot : root;
    const auto roots = transcriptRoots(candidate, defaultRoot, reader, chatBoundary, includeTranscriptContext);
    auto value = reader.stringAttribute("AXValue", element, readTimeout);
    if (!value) return std::nullopt;
    // The draft read last on this thread (the main one): the reads of one key find the same bytes.
    thread_local SharedText lastRawDraft;
    SharedText rawDraft = SharedText::reusing(lastRawDraft, std::move(*value));
    const auto range = reader.textRangeAttribute("AXSelectedTextRange", element, readTimeout);
    if (!range) return std::nullopt;
    const ChatGPTTextRange selectedRange{range->location, range->length};
    auto draft = ChatGPTComposeDraftExtractor::read(rawDraft, selectedRange, candidate, terminalNewlineRepresentation,
                                                    reader);
    if (!draft) return std::nullopt;
    auto fingerprint = surfaceFingerprint(candidate, roots.preferred, reader);
    auto placement = ChatGPTPlacementExtractor::extract(candidate, draft->draft, selectedRange, revisionId,
                                                        diagnosticBrowser, diagnosticAppBundleId, reader);
    auto evidence = includeTranscriptContext ? transcriptEvidence(roots, element, reader) : *contextEvidenceOverride;
    return ChatGPTComposeFacts{.surfaceID = std::move(fingerprint.surfaceID),
                               .revisionId = revisionId,
                               .composer =
                                   AgentChatComposerAttributes::of(candidate, std::move(fingerprint.windowTitle)),
                               .rawDraft = std::move(rawDraft),
                               .draft = std::move(draft->draft),
                               .draftRepresentation = draft->representation,
                               .selectedRange = selectedRange,
                               .placement = std::move(placement.placement),
                               .caretBoundaryProof = placement.caretBoundaryProof,
                               .transcriptEvidence = std::move(evidence)};
}

Steps::SurfaceFingerprint Steps::surfaceFingerprint(const Candidate& candidate,
                                                    const std::optional<AXUIElement>& transcriptRoot,
                                                    const Reader& reader) const {
    std::string windowTitle;
    const auto window = reader.elementAttribute("AXWindow", candidate.element, readTimeout);
    if (window) windowTitle = reader.stringAttribute("AXTitle", *window, readTimeout).value_or("");
    const auto discriminator = surfaceInstanceDiscriminator(window, transcriptRoot, reader);
    auto surfaceID = ChatGPTSurfaceIdentity::surfaceID(candidate.role, candidate.subrole, candidate.description,
                                                       candidate.title, candidate.placeholder, candidate.identifier,
                                                       candidate.help, windowTitle, candidate.domClasses,
                                                       discriminator);
    return SurfaceFingerprint{.surfaceID = std::move(surfaceID), .windowTitle = std::move(windowTitle)};
}

std::string Steps::surfaceInstanceDiscriminator(const std::optional<AXUIElement>& window,
                                                const std::optional<AXUIElement>& transcriptRoot,
                                                const Reader& reader) const {
    if (!isUnifiedDesktop()) return {};
    // Two desktop chats whose composers look alike differ by their boundary and window.
    constexpr std::string_view unresolvedBoundary = "unresolved-boundary";
    std::string boundarySubrole(unresolvedBoundary);
    std::string boundaryIdentity(unresolvedBoundary);
    if (transcriptRoot) {
        if (auto subrole = reader.stringAttribute("AXSubrole", *transcriptRoot, readTimeout)) {
            boundarySubrole = std::move(*subrole);
        }
        if (auto identity = reader.stableIdentity(*transcriptRoot)) boundaryIdentity = std::move(*identity);
    }
    std::string windowIdentity = "unresolved-window";
    if (window) {
        if (auto identity = reader.stableIdentity(*window)) windowIdentity = std::move(*identity);
    }
    return boundarySubrole + "|" + boundaryIdentity + "|" + windowIdentity;
}

ChatGPTTranscriptRoots Steps::transcriptRoots(const Candidate& candidate, const AXUIElement& defaultRoot,
                                              const Reader& reader, const std::optional<AXUIElement>& unifiedBoundary,
                                              bool resolveFallback) const {
    switch (transcriptScope) {
        // Every read leaves this scope's fallback flag off: the candidate's root alone.
        case ChatGPTTranscriptScope::candidateRoot: return {.preferred = defaultRoot, .fallback = std::nullopt};
        case ChatGPTTranscriptScope::candidateRootWithFocusedAncestryFallback:
            return {.preferred = defaultRoot,
                    .fallback = resolveFallback ? focusedAncestryTranscriptRoot(candidate.element, reader) : std::nullopt};
        case ChatGPTTranscriptScope::focusedUnifiedChatBoundary:
            if (unifiedBoundary) return {.preferred = unifiedBoundary, .fallback = std::nullopt};
            return {.preferred = OpenAIDesktopSurfaceRouter::focusedChatTranscriptBoundary(candidate.element, reader),
                    .fallback = std::nullopt};
    }
    return {};
}

std::optional<AXUIElement> Steps::focusedAncestryTranscriptRoot(const AXUIElement& element, const Reader& reader) {
    std::optional<AXUIElement> outermostWebArea;
    auto current = reader.elementAttribute("AXParent", element, readTimeout);
    for (int ancestors = 0; ancestors < 11 && current; ++ancestors) {
        const auto role = reader.stringAttribute("AXRole", *current, readTimeout).value_or("");
        const auto subrole = reader.stringAttribute("AXSubrole", *current, readTimeout).value_or("");
        if (role == "AXGroup" && subrole == "AXLandmarkMain") return current;
        if (role == "AXWebArea") outermostWebArea = current;
        current = reader.elementAttribute("AXParent", *current, readTimeout);
    }
    return outermostWebArea;
}

ChatGPTTranscriptEvidence Steps::transcriptEvidence(const ChatGPTTranscriptRoots& roots, const AXUIElement& composer,
                                                    const Reader& reader) {
    using Read = ChatGPTTranscriptValidationRead;
    const auto established = [](const Read& read) -> std::optional<ChatGPTTranscriptEvidence> {
        if (const auto* proven = read.as<Read::Proven>()) {
            return ChatGPTTranscriptEvidence::proven(proven->messages, SurfaceContextReadProof{});
        }
        if (read.is<Read::ProvenEmpty>()) return ChatGPTTranscriptEvidence::provenEmpty(SurfaceContextReadProof{});
        return std::nullopt;
    };
    const auto first = ChatGPTTranscriptExtractor::read(roots.preferred, composer, reader);
    if (auto evidence = established(first)) return std::move(*evidence);
    auto reason = first.as<Read::Unavailable>()->reason;
    if (roots.fallback) {
        const auto second = ChatGPTTranscriptExtractor::read(roots.fallback, composer, reader);
        if (auto evidence = established(second)) return std::move(*evidence);
        // The fallback's reason says more only when the preferred root was simply missing.
        if (reason == SurfaceContextUnavailableReason::sourceMissing) reason = second.as<Read::Unavailable>()->reason;
    }
    return ChatGPTTranscriptEvidence::unavailable(SurfaceContextUnavailability{reason});
}

}  // namespace corvaline
