#pragma once

// The reading entry of the ChatGPT composer, in the OpenAI desktop app (OpenAIDesktopHost) or in
// a browser. It finds the focused composer, reads its draft, caret and text style, names the
// surface with a stable identifier, reads the visible conversation as transcript evidence, and
// hands back value records. No surface is offered unless the caret is proved to sit at the end
// of the draft.
//
// The adapter is a small value: its one piece of shared state is the candidate lease, which every
// copy sees. On the desktop every read starts from the OpenAI desktop surface router and the
// lease is dropped after each read; in a browser a successful read is remembered and the next one
// re-validates the remembered composer instead of searching again. Before a read counts, a
// terminal check proves once more that process, window, element, identity and surface
// identifier are the ones read. Main thread; reads must not overlap.

#include "Accessibility/AXReading.h"
#include "Accessibility/AXUIElement.h"
#include "Apps/OpenAIDesktop/ChatGPT/Contract/ChatGPTSurfaceProductContract.h"
#include "Apps/OpenAIDesktop/ChatGPT/Extraction/ChatGPTComposeDraftExtractor.h"
#include "Apps/OpenAIDesktop/ChatGPT/Extraction/ChatGPTFocusedEditableFinder.h"
#include "Apps/OpenAIDesktop/ChatGPT/Extraction/ChatGPTPlacementExtractor.h"
#include "Apps/OpenAIDesktop/ChatGPT/Extraction/ChatGPTTranscriptExtractor.h"
#include "Apps/OpenAIDesktop/Extraction/OpenAIDesktopSurfaceRouter.h"
#include "Platform/Core/SharedText.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"
#include "SurfaceAdapters/AgentChat/AgentChatComposerAttributes.h"
#include "SurfaceAdapters/Candidates/LeasedSurfaceReader.h"
#include "SurfaceAdapters/Candidates/SurfaceCandidateLeasePolicies.h"
#include "SurfaceAdapters/Candidates/SurfaceContracts.h"
#include "SurfaceAdapters/Candidates/SurfaceInjectionTarget.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvaline {

enum class ChatGPTNativeMacHost { unifiedDesktop,
                                  browser };

// Where the transcript is looked for.
enum class ChatGPTTranscriptScope {
    candidateRoot,
    candidateRootWithFocusedAncestryFallback,
    focusedUnifiedChatBoundary,
};

// How the composer is found and whether the lease is reused.
enum class ChatGPTCandidatePolicy { unrestricted,
                                    unifiedDesktopChat };

using ChatGPTTranscriptEvidence = SurfaceContextEvidence<std::vector<AgentTranscriptMessageEvidence>>;

// Everything one read proved.
struct ChatGPTComposeFacts {
    std::string surfaceID;
    uint64_t revisionId = 0;
    AgentChatComposerAttributes composer;
    // One read's draft, shared by the records built from it.
    SharedText rawDraft;
    SharedText draft;
    ChatGPTComposeDraftRepresentation draftRepresentation = ChatGPTComposeDraftRepresentation::exactAXValue;
    ChatGPTTextRange selectedRange;
    std::optional<SuggestionPlacement> placement{};
    std::optional<ChatGPTCaretBoundaryProof> caretBoundaryProof{};
    ChatGPTTranscriptEvidence transcriptEvidence;
    bool operator==(const ChatGPTComposeFacts&) const = default;
};

// What the lease remembers of the composer besides its elements. Texts compare by canonical
// equivalence.
struct ChatGPTNativeMacSurfaceSemanticIdentity {
    std::string role;
    std::string subrole;
    std::string description;
    std::string title;
    std::string placeholder;
    std::string identifier;
    std::string domIdentifier;
    std::string help;
    std::vector<std::string> domClasses;

    static ChatGPTNativeMacSurfaceSemanticIdentity of(const FocusedEditableCandidate& candidate);
    bool operator==(const ChatGPTNativeMacSurfaceSemanticIdentity& other) const;
};

struct ChatGPTLiveComposeRead {
    FocusedEditableCandidate candidate;
    ChatGPTComposeFacts facts;
};

struct ChatGPTTranscriptRoots {
    std::optional<AXUIElement> preferred{};
    std::optional<AXUIElement> fallback{};
};

using ChatGPTNativeMacInjectionTarget = SurfaceInjectionTarget;

using ChatGPTNativeMacSurfaceValidationSnapshot =
    AgentChatSurfaceValidationSnapshot<ChatGPTSurfaceProductContract, ChatGPTTranscriptEvidence>;

class ChatGPTNativeMacSurfaceLeasePolicy final {
public:
    ChatGPTNativeMacSurfaceLeasePolicy() = delete;

    using Reader = AXReading<AXUIElement>;

    // Role and subrole must agree; then the first non-empty retained key decides: the DOM
    // identifier, else the identifier, else the ProseMirror class, the non-empty texts and help.
    static bool semanticIdentityMatches(const ChatGPTNativeMacSurfaceSemanticIdentity& current,
                                        const ChatGPTNativeMacSurfaceSemanticIdentity& retained);

    // The retained composer, accepted directly or found again on the focus path.
    static std::optional<FocusedEditableCandidate> renewFocusedCandidate(const AXUIElement& root,
                                                                         const AXUIElement& element,
                                                                         const Reader& reader);
};

// The ChatGPT steps of the leased read. On the desktop every read starts from the router's
// resolution (only the ChatGPT route is read) and hands its lease back at once; in a browser the
// finder searches and the lease keeps the composer between reads. The terminal check finds the
// composer again as the read found it, on the same route, with the same surface identifier.
struct ChatGPTNativeMacSurfaceReadSteps {
    using Candidate = FocusedEditableCandidate;
    using SemanticIdentity = ChatGPTNativeMacSurfaceSemanticIdentity;
    using Fingerprint = std::string;
    // The router's resolution on the desktop, none in a browser.
    using RootRead = std::optional<OpenAIDesktopSurfaceResolution>;
    using Pending = ChatGPTLiveComposeRead;
    using Facts = ChatGPTComposeFacts;
    using Read = ChatGPTLiveComposeRead;
    using Product = ChatGPTSurfaceProductContract;
    using ContextEvidence = ChatGPTTranscriptEvidence;
    using Scope = std::optional<ContextEvidence>;
    using Reader = AXReading<AXUIElement>;

    static constexpr float readTimeout = 0.1f;
    static constexpr float traversalTimeout = readTimeout;
    static constexpr float windowTimeout = readTimeout;
    static constexpr bool searchFailureDropsLease = true;

    ChatGPTNativeMacHost host = ChatGPTNativeMacHost::browser;
    ChatGPTTerminalNewlineRepresentation terminalNewlineRepresentation = ChatGPTTerminalNewlineRepresentation::none;
    ChatGPTTranscriptScope transcriptScope = ChatGPTTranscriptScope::candidateRootWithFocusedAncestryFallback;
    ChatGPTCandidatePolicy candidatePolicy = ChatGPTCandidatePolicy::unrestricted;
    std::optional<std::string> diagnosticBrowser{};
    std::optional<std::string> diagnosticAppBundleId{};

    bool isUnifiedDesktop() const { return candidatePolicy == ChatGPTCandidatePolicy::unifiedDesktopChat; }

    // On the desktop, the router's resolution; none when its route is not ChatGPT.
    std::optional<RootRead> readRoot(const AXUIElement& root, const Reader& reader) const;
    // The composer from scratch: the router's focused editable on the desktop (its resolution
    // already proved the ChatGPT route), else the finder.
    std::optional<Candidate> find(const AXUIElement& root, const RootRead& resolution, const Reader& reader) const;
    std::optional<Candidate> retained(const AXUIElement& root, const AXUIElement& element, const Reader& reader) const;
    static std::optional<SemanticIdentity> semanticIdentity(const Candidate& candidate) {
        return SemanticIdentity::of(candidate);
    }
    static bool identityMatches(const SemanticIdentity& current, const SemanticIdentity& retained);
    static std::optional<AXUIElement> window(const AXUIElement& root, const Candidate& candidate,
                                             const Reader& reader);
    // An override stands for the transcript, which is then not read.
    std::optional<Pending> readSurface(const Candidate& candidate, const AXUIElement& root, const AXUIElement& window,
                                       const RootRead& resolution, uint64_t revisionId, const Reader& reader,
                                       const std::optional<ContextEvidence>& contextEvidenceOverride) const;
    static Fingerprint fingerprint(const Pending& pending) { return pending.facts.surfaceID; }
    std::optional<Candidate> renewedAfterRead(const AXUIElement& root, const AXUIElement& element,
                                              const Pending& pending, const Reader& reader) const;
    static Read read(const Candidate&, Pending pending, uint64_t) { return pending; }
    // The desktop never reuses a composer: every read starts from the router.
    bool keepsLease(const RootRead&) const { return !isUnifiedDesktop(); }

    static const Facts& facts(const Read& read) { return read.facts; }
    // No contracts without a normalized identifier or without a caret boundary proof.
    static std::optional<SurfaceContracts<Product>> contracts(const Facts& facts);
    static std::optional<SuggestionSurfaceState> suggestionSurfaceState(const Facts& facts);
    // Suggestion-only reads never read the transcript.
    static ContextEvidence notReadContext() { return ContextEvidence::notRead(); }
    static Scope surfaceRead() { return notReadContext(); }
    static Scope productRead() { return std::nullopt; }
    std::optional<Facts> leaseFreeFacts(const std::optional<AXUIElement>& root, uint64_t revisionId,
                                        const Reader& reader,
                                        const std::optional<ContextEvidence>& contextEvidenceOverride) const;

    // The facts of one composer; the chat boundary is the router's, when it named one.
    std::optional<Facts> facts(const Candidate& candidate, const AXUIElement& root,
                               const std::optional<AXUIElement>& chatBoundary, uint64_t revisionId,
                               const Reader& reader,
                               const std::optional<ContextEvidence>& contextEvidenceOverride) const;

    struct SurfaceFingerprint {
        std::string surfaceID;
        std::string windowTitle;
    };
    SurfaceFingerprint surfaceFingerprint(const Candidate& candidate, const std::optional<AXUIElement>& transcriptRoot,
                                          const Reader& reader) const;
    // `window`: the composer's "AXWindow", read once by the fingerprint for the title and this.
    std::string surfaceInstanceDiscriminator(const std::optional<AXUIElement>& window,
                                             const std::optional<AXUIElement>& transcriptRoot,
                                             const Reader& reader) const;
    // `resolveFallback` false leaves the fallback out when no transcript will be read.
    ChatGPTTranscriptRoots transcriptRoots(const Candidate& candidate, const AXUIElement& defaultRoot,
                                           const Reader& reader, const std::optional<AXUIElement>& unifiedBoundary,
                                           bool resolveFallback) const;
    static std::optional<AXUIElement> focusedAncestryTranscriptRoot(const AXUIElement& element, const Reader& reader);
    static ChatGPTTranscriptEvidence transcriptEvidence(const ChatGPTTranscriptRoots& roots,
                                                        const AXUIElement& composer, const Reader& reader);
};

class ChatGPTNativeMacSurfaceAdapter final : public LeasedSurfaceReader<ChatGPTNativeMacSurfaceReadSteps> {
public:
    using Steps = ChatGPTNativeMacSurfaceReadSteps;

    static constexpr float readTimeout = Steps::readTimeout;

    // The desktop app (whose runtime passes its host's bundle identifier) or a browser.
    explicit ChatGPTNativeMacSurfaceAdapter(ChatGPTNativeMacHost host,
                                            std::optional<std::string> diagnosticAppBundleId = std::nullopt);
    // Any configuration, for the browser adapters that wrap this one.
    ChatGPTNativeMacSurfaceAdapter(ChatGPTNativeMacHost host,
                                   ChatGPTTerminalNewlineRepresentation terminalNewlineRepresentation,
                                   ChatGPTTranscriptScope transcriptScope, ChatGPTCandidatePolicy candidatePolicy,
                                   std::optional<std::string> diagnosticBrowser,
                                   std::optional<std::string> diagnosticAppBundleId);

    ChatGPTNativeMacHost host() const { return steps().host; }
    ChatGPTTerminalNewlineRepresentation terminalNewlineRepresentation() const {
        return steps().terminalNewlineRepresentation;
    }
    ChatGPTTranscriptScope transcriptScope() const { return steps().transcriptScope; }
    ChatGPTCandidatePolicy candidatePolicy() const { return steps().candidatePolicy; }
    const std::optional<std::string>& diagnosticBrowser() const { return steps().diagnosticBrowser; }
    const std::optional<std::string>& diagnosticAppBundleId() const { return steps().diagnosticAppBundleId; }

    // The surface state with the composer to type into; never reads the transcript.
    std::optional<ChatGPTNativeMacInjectionTarget> injectionTarget(const std::optional<AXUIElement>& root,
                                                                   uint64_t revisionId) const;

    // Over any reader, without the lease; the transcript only when asked for.
    std::optional<ChatGPTComposeFacts> facts(const std::optional<AXUIElement>& root, uint64_t revisionId,
                                             const Reader& reader, bool includeTranscriptContext) const {
        const auto context = includeTranscriptContext ? std::nullopt : std::optional(Steps::notReadContext());
        return steps().leaseFreeFacts(root, revisionId, reader, context);
    }
    std::optional<ChatGPTNativeMacSurfaceValidationSnapshot> surfaceValidationSnapshot(
        const std::optional<AXUIElement>& root, uint64_t revisionId, const Reader& reader) const;
};

extern template class LeaseFreeSurfaceReads<ChatGPTNativeMacSurfaceReadSteps>;
extern template class LeasedSurfaceReader<ChatGPTNativeMacSurfaceReadSteps>;

}  // namespace corvaline
