#include "SurfaceAdapters/ChatGPT/NativeMac/Extraction/ChatGPTNativeMacSurfaceAdapter.h"

#include "Accessibility/LiveAXReader.h"
#include "Platform/Core/UnicodeText.h"
#include "SurfaceAdapters/ChatGPT/NativeMac/Extraction/ChatGPTSurfaceIdentity.h"
#include "SurfaceAdapters/Common/Placement/SurfaceAdapterPlacementMetrics.h"

#include <functional>
#include <utility>

namespace corvaline {

namespace {

using Finder = ChatGPTFocusedEditableFinder;
using Identity = ChatGPTNativeMacSurfaceSemanticIdentity;
using LeasePolicy = ChatGPTNativeMacSurfaceLeasePolicy;
using Resolution = OpenAIDesktopSurfaceResolution<AXUIElement>;

constexpr float readTimeout = ChatGPTNativeMacSurfaceAdapter::readTimeout;

bool equivalent(std::string_view first, std::string_view second) { return text::canonicallyEquivalent(first, second); }

bool hasClass(const std::vector<std::string>& classes, std::string_view name) {
    for (const auto& item : classes) {
        if (equivalent(item, name)) return true;
    }
    return false;
}

std::optional<Identity> identityOf(const FocusedEditableCandidate<AXUIElement>& candidate) {
    return Identity::of(candidate);
}

Resolution routerResolution(const AXUIElement& root, const AXReading<AXUIElement>& reader) {
    return OpenAIDesktopSurfaceRouter::resolution<AXUIElement>(std::optional<AXUIElement>(root), reader);
}

}  // namespace

// MARK: Identity and lease policy

Identity Identity::of(const FocusedEditableCandidate<AXUIElement>& candidate) {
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

std::optional<FocusedEditableCandidate<AXUIElement>> LeasePolicy::renewFocusedCandidate(const AXUIElement& root,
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
    : host_(host),
      terminalNewlineRepresentation_(terminalNewlineRepresentation),
      transcriptScope_(transcriptScope),
      candidatePolicy_(candidatePolicy),
      diagnosticBrowser_(std::move(diagnosticBrowser)),
      diagnosticAppBundleId_(std::move(diagnosticAppBundleId)),
      retainedSurfaceHandle_(Lease::make()) {}

// MARK: Live reads

std::optional<ChatGPTNativeMacSurfaceAdapter::Contracts> ChatGPTNativeMacSurfaceAdapter::surfaceContracts(
    const std::optional<AXUIElement>& root, uint64_t revisionId) const {
    const auto read = liveComposeRead(root, revisionId, LiveAXReader{}, true, std::nullopt);
    if (!read) return std::nullopt;
    return contracts(read->facts);
}

std::optional<SuggestionSurfaceState> ChatGPTNativeMacSurfaceAdapter::suggestionSurfaceState(
    const std::optional<AXUIElement>& root, uint64_t revisionId) const {
    const auto read = liveComposeRead(root, revisionId, LiveAXReader{}, false, false);
    if (!read) return std::nullopt;
    auto built = contracts(read->facts);
    if (!built) return std::nullopt;
    return std::move(built->suggestionSurface);
}

std::optional<ChatGPTNativeMacInjectionTarget> ChatGPTNativeMacSurfaceAdapter::injectionTarget(
    const std::optional<AXUIElement>& root, uint64_t revisionId) const {
    const auto read = liveComposeRead(root, revisionId, LiveAXReader{}, false, false);
    if (!read) return std::nullopt;
    auto built = contracts(read->facts);
    if (!built) return std::nullopt;
    return ChatGPTNativeMacInjectionTarget{.surface = std::move(built->suggestionSurface),
                                           .element = read->candidate.element};
}

std::optional<ChatGPTSurfaceProductContract> ChatGPTNativeMacSurfaceAdapter::surfaceProductContract(
    const std::optional<AXUIElement>& root, uint64_t revisionId) const {
    auto built = surfaceContracts(root, revisionId);
    if (!built) return std::nullopt;
    return std::move(built->product);
}

SurfaceCandidateLeaseValidationSnapshot ChatGPTNativeMacSurfaceAdapter::retainedSurfaceCandidateLeaseSnapshot() const {
    return retainedSurfaceHandle_->validationSnapshot();
}

std::optional<ChatGPTLiveComposeRead> ChatGPTNativeMacSurfaceAdapter::liveComposeRead(
    const std::optional<AXUIElement>& root, uint64_t revisionId, const Reader& reader, bool includeTranscriptContext,
    std::optional<bool> useFocusedAncestryFallback) const {
    auto& lease = *retainedSurfaceHandle_;
    if (!root) {
        lease.invalidate();
        return std::nullopt;
    }
    const bool desktop = candidatePolicy_ == ChatGPTCandidatePolicy::unifiedDesktopChat;
    std::optional<Resolution> resolution;
    if (desktop) {
        resolution = routerResolution(*root, reader);
        if (resolution->route != OpenAIDesktopSurfaceRoute::chatGPT) {
            lease.invalidate();
            return std::nullopt;
        }
    }
    const bool useFallback = useFocusedAncestryFallback.value_or(
        transcriptScope_ == ChatGPTTranscriptScope::candidateRootWithFocusedAncestryFallback);

    if (!desktop && lease.lease()) {
        const Lease::RenewCandidate<Candidate> renew = [&](const AXUIElement& element) {
            return LeasePolicy::renewFocusedCandidate(*root, element, reader);
        };
        const auto renewed = lease.candidate<Candidate>(*root, reader, readTimeout, readTimeout, renew, identityOf,
                                                        &LeasePolicy::semanticIdentityMatches);
        if (renewed) {
            if (auto read = validatedRead(*root, *renewed, std::nullopt, revisionId, reader, includeTranscriptContext,
                                          useFallback)) {
                return read;
            }
        }
        lease.invalidate();
    }

    const auto candidate = acquiredComposer(*root, resolution, reader);
    if (!candidate) {
        lease.invalidate();
        return std::nullopt;
    }
    const auto boundary = resolution ? resolution->chatTranscriptBoundary : std::nullopt;
    auto read = validatedRead(*root, *candidate, boundary, revisionId, reader, includeTranscriptContext, useFallback);
    // The desktop never reuses a composer: every read starts from the router.
    if (!read || desktop) lease.invalidate();
    return read;
}

std::optional<ChatGPTLiveComposeRead> ChatGPTNativeMacSurfaceAdapter::validatedRead(
    const AXUIElement& root, const Candidate& candidate, const std::optional<AXUIElement>& chatBoundary,
    uint64_t revisionId, const Reader& reader, bool includeTranscriptContext, bool useFallback) const {
    const auto window = reader.elementAttribute("AXWindow", candidate.element, readTimeout);
    if (!window) return std::nullopt;
    std::optional<ChatGPTComposeFacts> read;
    const Lease::RenewCandidate<Candidate> renew = [&](const AXUIElement& element) -> std::optional<Candidate> {
        if (!read) return std::nullopt;
        return terminalRenewal(root, element, candidate, read->surfaceID, reader);
    };
    const bool committed = retainedSurfaceHandle_->validateAndCommit<Candidate>(
        candidate, root, reader, readTimeout, readTimeout, *window, candidate.element, renew, identityOf,
        [&]() -> std::optional<std::string> {
            read = facts(candidate, root, chatBoundary, revisionId, reader, includeTranscriptContext, useFallback);
            if (!read) return std::nullopt;
            return read->surfaceID;
        },
        &LeasePolicy::semanticIdentityMatches);
    if (!committed) return std::nullopt;
    return ChatGPTLiveComposeRead{.candidate = candidate, .facts = std::move(*read)};
}

std::optional<ChatGPTNativeMacSurfaceAdapter::Candidate> ChatGPTNativeMacSurfaceAdapter::terminalRenewal(
    const AXUIElement& root, const AXUIElement& element, const Candidate& first, const std::string& surfaceID,
    const Reader& reader) const {
    const bool desktop = candidatePolicy_ == ChatGPTCandidatePolicy::unifiedDesktopChat;
    std::optional<Candidate> renewed;
    if (desktop) {
        const auto again = routerResolution(root, reader);
        if (again.route != OpenAIDesktopSurfaceRoute::chatGPT || !again.focusedEditable) return std::nullopt;
        renewed = Finder::candidate(*again.focusedEditable, reader, true, false, again.chatTranscriptBoundary);
    } else {
        renewed = LeasePolicy::renewFocusedCandidate(root, element, reader);
    }
    if (!renewed || !reader.elementsEqual(renewed->element, element)) return std::nullopt;
    if (!LeasePolicy::semanticIdentityMatches(Identity::of(*renewed), Identity::of(first))) return std::nullopt;
    std::optional<AXUIElement> boundary;
    if (desktop) {
        const auto route = routerResolution(root, reader);
        if (route.route != OpenAIDesktopSurfaceRoute::chatGPT) return std::nullopt;
        boundary = route.chatTranscriptBoundary;
    }
    const auto defaultRoot = renewed->transcriptRoot ? *renewed->transcriptRoot : root;
    const auto roots = transcriptRoots(*renewed, defaultRoot, reader, false, boundary, false);
    if (surfaceFingerprint(*renewed, roots.preferred, reader).surfaceID != surfaceID) return std::nullopt;
    return renewed;
}

// MARK: Reads through any reader

std::optional<ChatGPTComposeFacts> ChatGPTNativeMacSurfaceAdapter::facts(const std::optional<AXUIElement>& root,
                                                                         uint64_t revisionId, const Reader& reader,
                                                                         bool includeTranscriptContext) const {
    if (!root) return std::nullopt;
    std::optional<Resolution> resolution;
    if (candidatePolicy_ == ChatGPTCandidatePolicy::unifiedDesktopChat) {
        resolution = routerResolution(*root, reader);
        if (resolution->route != OpenAIDesktopSurfaceRoute::chatGPT) return std::nullopt;
    }
    const auto candidate = acquiredComposer(*root, resolution, reader);
    if (!candidate) return std::nullopt;
    const auto boundary = resolution ? resolution->chatTranscriptBoundary : std::nullopt;
    return facts(*candidate, *root, boundary, revisionId, reader, includeTranscriptContext, false);
}

std::optional<ChatGPTNativeMacSurfaceAdapter::Contracts> ChatGPTNativeMacSurfaceAdapter::surfaceContracts(
    const std::optional<AXUIElement>& root, uint64_t revisionId, const Reader& reader) const {
    const auto read = facts(root, revisionId, reader, true);
    if (!read) return std::nullopt;
    return contracts(*read);
}

std::optional<SuggestionSurfaceState> ChatGPTNativeMacSurfaceAdapter::suggestionSurfaceState(
    const std::optional<AXUIElement>& root, uint64_t revisionId, const Reader& reader) const {
    const auto read = facts(root, revisionId, reader, false);
    if (!read) return std::nullopt;
    auto built = contracts(*read);
    if (!built) return std::nullopt;
    return std::move(built->suggestionSurface);
}

std::optional<ChatGPTSurfaceProductContract> ChatGPTNativeMacSurfaceAdapter::surfaceProductContract(
    const std::optional<AXUIElement>& root, uint64_t revisionId, const Reader& reader) const {
    auto built = surfaceContracts(root, revisionId, reader);
    if (!built) return std::nullopt;
    return std::move(built->product);
}

std::optional<ChatGPTNativeMacSurfaceValidationSnapshot> ChatGPTNativeMacSurfaceAdapter::surfaceValidationSnapshot(
    const std::optional<AXUIElement>& root, uint64_t revisionId, const Reader& reader) const {
    const auto read = facts(root, revisionId, reader, true);
    if (!read) return std::nullopt;
    auto built = contracts(*read);
    if (!built) return std::nullopt;
    return ChatGPTNativeMacSurfaceValidationSnapshot{.product = std::move(built->product),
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

std::optional<ChatGPTNativeMacSurfaceAdapter::Contracts> ChatGPTNativeMacSurfaceAdapter::contracts(
    const ChatGPTComposeFacts& facts) {
    auto surfaceID = SurfaceAdapterSurfaceID::normalized(facts.surfaceID);
    if (!surfaceID) return std::nullopt;
    // A caret not proved at the end of the draft is never offered a suggestion.
    if (!facts.caretBoundaryProof) return std::nullopt;
    SuggestionSurfaceState surface{.surfaceID = *surfaceID,
                                   .revisionId = facts.revisionId,
                                   .surroundingContextObservationRevision = std::nullopt,
                                   .draft = facts.draft,
                                   .placementReadiness = SuggestionPlacementReadiness::forPlacement(facts.placement),
                                   .canInject = true,
                                   .proofKind = SuggestionSurfaceProofKind::live,
                                   .projectionBaseDraft = std::nullopt};
    ChatGPTSurfaceProductContract product{.surfaceID = std::move(*surfaceID),
                                          .revisionId = facts.revisionId,
                                          .compose = ChatGPTComposeSnapshot{.draft = facts.draft},
                                          .transcriptEvidence = facts.transcriptEvidence};
    return Contracts{.product = std::move(product), .suggestionSurface = std::move(surface)};
}

// MARK: Steps

std::optional<ChatGPTNativeMacSurfaceAdapter::Candidate> ChatGPTNativeMacSurfaceAdapter::acquiredComposer(
    const AXUIElement& root, const std::optional<Resolution>& resolution, const Reader& reader) const {
    if (resolution && resolution->focusedEditable) {
        return Finder::candidate(*resolution->focusedEditable, reader, true, false, resolution->chatTranscriptBoundary);
    }
    return Finder::find(std::optional<AXUIElement>(root), reader);
}

std::optional<ChatGPTComposeFacts> ChatGPTNativeMacSurfaceAdapter::facts(
    const Candidate& candidate, const AXUIElement& root, const std::optional<AXUIElement>& chatBoundary,
    uint64_t revisionId, const Reader& reader, bool includeTranscriptContext, bool useFallback) const {
    const auto& element = candidate.element;
    const auto defaultRoot = candidate.transcriptRoot ? *candidate.transcriptRoot : root;
    const auto roots = transcriptRoots(candidate, defaultRoot, reader, useFallback, chatBoundary,
                                       includeTranscriptContext);
    auto rawDraft = reader.stringAttribute("AXValue", element, readTimeout);
    if (!rawDraft) return std::nullopt;
    const auto range = reader.textRangeAttribute("AXSelectedTextRange", element, readTimeout);
    if (!range) return std::nullopt;
    const ChatGPTTextRange selectedRange{range->location, range->length};
    auto draft = ChatGPTComposeDraftExtractor::read(*rawDraft, selectedRange, candidate,
                                                    terminalNewlineRepresentation_, reader);
    if (!draft) return std::nullopt;
    auto fingerprint = surfaceFingerprint(candidate, roots.preferred, reader);
    auto placement = ChatGPTPlacementExtractor::extract(candidate, draft->draft, selectedRange, revisionId,
                                                        diagnosticBrowser_, diagnosticAppBundleId_, reader);
    auto evidence = includeTranscriptContext ? transcriptEvidence(roots, element, reader)
                                             : ChatGPTTranscriptEvidence::notRead();
    return ChatGPTComposeFacts{.surfaceID = std::move(fingerprint.surfaceID),
                               .revisionId = revisionId,
                               .role = candidate.role,
                               .subrole = candidate.subrole,
                               .description = candidate.description,
                               .title = candidate.title,
                               .placeholder = candidate.placeholder,
                               .identifier = candidate.identifier,
                               .help = candidate.help,
                               .windowTitle = std::move(fingerprint.windowTitle),
                               .domClasses = candidate.domClasses,
                               .rawDraft = std::move(*rawDraft),
                               .draft = std::move(draft->draft),
                               .draftRepresentation = draft->representation,
                               .selectedRange = selectedRange,
                               .placement = std::move(placement.placement),
                               .caretBoundaryProof = placement.caretBoundaryProof,
                               .transcriptEvidence = std::move(evidence)};
}

ChatGPTNativeMacSurfaceAdapter::Fingerprint ChatGPTNativeMacSurfaceAdapter::surfaceFingerprint(
    const Candidate& candidate, const std::optional<AXUIElement>& transcriptRoot, const Reader& reader) const {
    std::string windowTitle;
    if (const auto window = reader.elementAttribute("AXWindow", candidate.element, readTimeout)) {
        windowTitle = reader.stringAttribute("AXTitle", *window, readTimeout).value_or("");
    }
    const auto discriminator = surfaceInstanceDiscriminator(candidate, transcriptRoot, reader);
    auto surfaceID = ChatGPTSurfaceIdentity::surfaceID(candidate.role, candidate.subrole, candidate.description,
                                                       candidate.title, candidate.placeholder, candidate.identifier,
                                                       candidate.help, windowTitle, candidate.domClasses,
                                                       discriminator);
    return Fingerprint{.surfaceID = std::move(surfaceID), .windowTitle = std::move(windowTitle)};
}

std::string ChatGPTNativeMacSurfaceAdapter::surfaceInstanceDiscriminator(
    const Candidate& candidate, const std::optional<AXUIElement>& transcriptRoot, const Reader& reader) const {
    if (candidatePolicy_ != ChatGPTCandidatePolicy::unifiedDesktopChat) return {};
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
    if (const auto window = reader.elementAttribute("AXWindow", candidate.element, readTimeout)) {
        if (auto identity = reader.stableIdentity(*window)) windowIdentity = std::move(*identity);
    }
    return boundarySubrole + "|" + boundaryIdentity + "|" + windowIdentity;
}

ChatGPTTranscriptRoots ChatGPTNativeMacSurfaceAdapter::transcriptRoots(
    const Candidate& candidate, const AXUIElement& defaultRoot, const Reader& reader,
    bool forceFocusedAncestryFallback, const std::optional<AXUIElement>& unifiedBoundary, bool resolveFallback) const {
    switch (transcriptScope_) {
    case ChatGPTTranscriptScope::candidateRoot:
        return {.preferred = defaultRoot,
                .fallback = resolveFallback && forceFocusedAncestryFallback
                                ? focusedAncestryTranscriptRoot(candidate.element, reader)
                                : std::nullopt};
    case ChatGPTTranscriptScope::candidateRootWithFocusedAncestryFallback:
        return {.preferred = defaultRoot,
                .fallback = resolveFallback ? focusedAncestryTranscriptRoot(candidate.element, reader) : std::nullopt};
    case ChatGPTTranscriptScope::focusedUnifiedChatBoundary:
        if (unifiedBoundary) return {.preferred = unifiedBoundary, .fallback = std::nullopt};
        return {.preferred = OpenAIDesktopSurfaceRouter::focusedChatTranscriptBoundary<AXUIElement>(candidate.element,
                                                                                                   reader),
                .fallback = std::nullopt};
    }
    return {};
}

std::optional<AXUIElement> ChatGPTNativeMacSurfaceAdapter::focusedAncestryTranscriptRoot(const AXUIElement& element,
                                                                                         const Reader& reader) {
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

ChatGPTTranscriptEvidence ChatGPTNativeMacSurfaceAdapter::transcriptEvidence(const ChatGPTTranscriptRoots& roots,
                                                                             const AXUIElement& composer,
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
