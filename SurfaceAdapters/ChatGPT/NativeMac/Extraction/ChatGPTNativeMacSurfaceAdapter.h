#pragma once

// The reading entry of the ChatGPT composer, in the OpenAI desktop app ("com.openai.codex") or in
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
#include "SuggestionHandoff/SuggestionSurfaceState.h"
#include "SurfaceAdapters/ChatGPT/NativeMac/Extraction/ChatGPTComposeDraftExtractor.h"
#include "SurfaceAdapters/ChatGPT/NativeMac/Extraction/ChatGPTFocusedEditableFinder.h"
#include "SurfaceAdapters/ChatGPT/NativeMac/Extraction/ChatGPTPlacementExtractor.h"
#include "SurfaceAdapters/ChatGPT/NativeMac/Extraction/ChatGPTTranscriptExtractor.h"
#include "SurfaceAdapters/Common/Candidates/SurfaceCandidateLeasePolicies.h"
#include "SurfaceAdapters/Common/Candidates/SurfaceContracts.h"
#include "SurfaceAdapters/Common/Candidates/ValidatedAXSurfaceCandidateLease.h"
#include "SurfaceAdapters/Common/OpenAIDesktop/NativeMac/Extraction/OpenAIDesktopSurfaceRouter.h"
#include "SurfaceProductContracts/ChatGPT/ChatGPTSurfaceProductContract.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvaline {

enum class ChatGPTNativeMacHost { unifiedDesktop, browser };

// Where the transcript is looked for.
enum class ChatGPTTranscriptScope {
    candidateRoot,
    candidateRootWithFocusedAncestryFallback,
    focusedUnifiedChatBoundary,
};

// How the composer is found and whether the lease is reused.
enum class ChatGPTCandidatePolicy { unrestricted, unifiedDesktopChat };

using ChatGPTTranscriptEvidence = SurfaceContextEvidence<std::vector<AgentTranscriptMessageEvidence>>;

// Everything one read proved.
struct ChatGPTComposeFacts {
    std::string surfaceID;
    uint64_t revisionId = 0;
    std::string role;
    std::string subrole;
    std::string description;
    std::string title;
    std::string placeholder;
    std::string identifier;
    std::string help;
    std::string windowTitle;
    std::vector<std::string> domClasses;
    std::string rawDraft;
    std::string draft;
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

    static ChatGPTNativeMacSurfaceSemanticIdentity of(const FocusedEditableCandidate<AXUIElement>& candidate);
    bool operator==(const ChatGPTNativeMacSurfaceSemanticIdentity& other) const;
};

struct ChatGPTLiveComposeRead {
    FocusedEditableCandidate<AXUIElement> candidate;
    ChatGPTComposeFacts facts;
};

struct ChatGPTTranscriptRoots {
    std::optional<AXUIElement> preferred{};
    std::optional<AXUIElement> fallback{};
};

struct ChatGPTNativeMacInjectionTarget {
    SuggestionSurfaceState surface;
    AXUIElement element;
    bool operator==(const ChatGPTNativeMacInjectionTarget&) const = default;
};

struct ChatGPTNativeMacSurfaceValidationSnapshot {
    ChatGPTSurfaceProductContract product;
    SuggestionSurfaceState suggestionSurface;
    std::string role;
    std::string subrole;
    std::string description;
    std::string title;
    std::string placeholder;
    std::string identifier;
    std::string help;
    std::string windowTitle;
    std::vector<std::string> domClasses;
    ChatGPTTranscriptEvidence transcriptEvidence;
    bool operator==(const ChatGPTNativeMacSurfaceValidationSnapshot&) const = default;
};

class ChatGPTNativeMacSurfaceLeasePolicy final {
public:
    ChatGPTNativeMacSurfaceLeasePolicy() = delete;

    using Reader = AXReading<AXUIElement>;

    // Role and subrole must agree; then the first non-empty retained key decides: the DOM
    // identifier, else the identifier, else the ProseMirror class, the non-empty texts and help.
    static bool semanticIdentityMatches(const ChatGPTNativeMacSurfaceSemanticIdentity& current,
                                        const ChatGPTNativeMacSurfaceSemanticIdentity& retained);

    // The retained composer, accepted directly or found again on the focus path.
    static std::optional<FocusedEditableCandidate<AXUIElement>> renewFocusedCandidate(const AXUIElement& root,
                                                                                      const AXUIElement& element,
                                                                                      const Reader& reader);
};

class ChatGPTNativeMacSurfaceAdapter final {
public:
    using Reader = AXReading<AXUIElement>;
    using Candidate = FocusedEditableCandidate<AXUIElement>;
    using Contracts = SurfaceContracts<ChatGPTSurfaceProductContract>;
    using Lease = ValidatedAXSurfaceCandidateLease<ChatGPTNativeMacSurfaceSemanticIdentity, std::string>;

    static constexpr float readTimeout = 0.1f;

    // The desktop app (whose runtime passes "com.openai.codex") or a browser.
    explicit ChatGPTNativeMacSurfaceAdapter(ChatGPTNativeMacHost host,
                                            std::optional<std::string> diagnosticAppBundleId = std::nullopt);
    // Any configuration, for the browser adapters that wrap this one.
    ChatGPTNativeMacSurfaceAdapter(ChatGPTNativeMacHost host,
                                   ChatGPTTerminalNewlineRepresentation terminalNewlineRepresentation,
                                   ChatGPTTranscriptScope transcriptScope, ChatGPTCandidatePolicy candidatePolicy,
                                   std::optional<std::string> diagnosticBrowser,
                                   std::optional<std::string> diagnosticAppBundleId);

    ChatGPTNativeMacHost host() const { return host_; }
    ChatGPTTerminalNewlineRepresentation terminalNewlineRepresentation() const { return terminalNewlineRepresentation_; }
    ChatGPTTranscriptScope transcriptScope() const { return transcriptScope_; }
    ChatGPTCandidatePolicy candidatePolicy() const { return candidatePolicy_; }
    const std::optional<std::string>& diagnosticBrowser() const { return diagnosticBrowser_; }
    const std::optional<std::string>& diagnosticAppBundleId() const { return diagnosticAppBundleId_; }

    // MARK: Live reads, through the lease

    std::optional<Contracts> surfaceContracts(const std::optional<AXUIElement>& root, uint64_t revisionId) const;
    // Never reads the transcript.
    std::optional<SuggestionSurfaceState> suggestionSurfaceState(const std::optional<AXUIElement>& root,
                                                                 uint64_t revisionId) const;
    // The surface state with the composer to type into; never reads the transcript.
    std::optional<ChatGPTNativeMacInjectionTarget> injectionTarget(const std::optional<AXUIElement>& root,
                                                                   uint64_t revisionId) const;
    std::optional<ChatGPTSurfaceProductContract> surfaceProductContract(const std::optional<AXUIElement>& root,
                                                                        uint64_t revisionId) const;
    SurfaceCandidateLeaseValidationSnapshot retainedSurfaceCandidateLeaseSnapshot() const;

    // MARK: Reads through any reader; they never touch the lease

    std::optional<ChatGPTComposeFacts> facts(const std::optional<AXUIElement>& root, uint64_t revisionId,
                                             const Reader& reader, bool includeTranscriptContext) const;
    std::optional<Contracts> surfaceContracts(const std::optional<AXUIElement>& root, uint64_t revisionId,
                                              const Reader& reader) const;
    std::optional<SuggestionSurfaceState> suggestionSurfaceState(const std::optional<AXUIElement>& root,
                                                                 uint64_t revisionId, const Reader& reader) const;
    std::optional<ChatGPTSurfaceProductContract> surfaceProductContract(const std::optional<AXUIElement>& root,
                                                                        uint64_t revisionId,
                                                                        const Reader& reader) const;
    std::optional<ChatGPTNativeMacSurfaceValidationSnapshot> surfaceValidationSnapshot(
        const std::optional<AXUIElement>& root, uint64_t revisionId, const Reader& reader) const;

    // No contracts without a normalized identifier or without a caret boundary proof.
    static std::optional<Contracts> contracts(const ChatGPTComposeFacts& facts);

private:
    struct Fingerprint {
        std::string surfaceID;
        std::string windowTitle;
    };

    std::optional<ChatGPTLiveComposeRead> liveComposeRead(const std::optional<AXUIElement>& root, uint64_t revisionId,
                                                          const Reader& reader, bool includeTranscriptContext,
                                                          std::optional<bool> useFocusedAncestryFallback) const;
    // Reads the facts of one candidate and commits them to the lease after the terminal check.
    std::optional<ChatGPTLiveComposeRead> validatedRead(const AXUIElement& root, const Candidate& candidate,
                                                        const std::optional<AXUIElement>& chatBoundary,
                                                        uint64_t revisionId, const Reader& reader,
                                                        bool includeTranscriptContext, bool useFallback) const;
    // The terminal check's renewal: the composer found again as the read found it, on the same
    // route, with the same surface identifier.
    std::optional<Candidate> terminalRenewal(const AXUIElement& root, const AXUIElement& element,
                                             const Candidate& first, const std::string& surfaceID,
                                             const Reader& reader) const;

    // The composer from scratch: the router's focused editable on the desktop (its resolution
    // already proved the ChatGPT route), else the finder.
    std::optional<Candidate> acquiredComposer(
        const AXUIElement& root, const std::optional<OpenAIDesktopSurfaceResolution<AXUIElement>>& resolution,
        const Reader& reader) const;
    std::optional<ChatGPTComposeFacts> facts(const Candidate& candidate, const AXUIElement& root,
                                             const std::optional<AXUIElement>& chatBoundary, uint64_t revisionId,
                                             const Reader& reader, bool includeTranscriptContext,
                                             bool useFallback) const;

    Fingerprint surfaceFingerprint(const Candidate& candidate, const std::optional<AXUIElement>& transcriptRoot,
                                   const Reader& reader) const;
    std::string surfaceInstanceDiscriminator(const Candidate& candidate,
                                             const std::optional<AXUIElement>& transcriptRoot,
                                             const Reader& reader) const;
    // `resolveFallback` false leaves the fallback out when no transcript will be read.
    ChatGPTTranscriptRoots transcriptRoots(const Candidate& candidate, const AXUIElement& defaultRoot,
                                           const Reader& reader, bool forceFocusedAncestryFallback,
                                           const std::optional<AXUIElement>& unifiedBoundary,
                                           bool resolveFallback) const;
    static std::optional<AXUIElement> focusedAncestryTranscriptRoot(const AXUIElement& element, const Reader& reader);
    static ChatGPTTranscriptEvidence transcriptEvidence(const ChatGPTTranscriptRoots& roots,
                                                        const AXUIElement& composer, const Reader& reader);

    ChatGPTNativeMacHost host_;
    ChatGPTTerminalNewlineRepresentation terminalNewlineRepresentation_;
    ChatGPTTranscriptScope transcriptScope_;
    ChatGPTCandidatePolicy candidatePolicy_;
    std::optional<std::string> diagnosticBrowser_;
    std::optional<std::string> diagnosticAppBundleId_;
    std::shared_ptr<Lease> retainedSurfaceHandle_;
};

}  // namespace corvaline
