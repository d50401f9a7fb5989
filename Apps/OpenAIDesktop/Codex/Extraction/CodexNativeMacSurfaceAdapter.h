#pragma once

// The reading entry of the Codex writing fields of the OpenAI desktop app (OpenAIDesktopHost):
// the task composer, whose context is the thread's transcript (or proven empty on the new-task
// page), and the comment editor on a passage of a reply, whose context is the selection the
// capture store holds. One read becomes the contracts (draft, writing target, transcript
// evidence) or the surface state alone. Only focus that the OpenAI desktop surface router
// attributes to Codex is read, and no surface is offered unless the caret is collapsed at the
// end of the draft.
//
// The adapter is a small value: besides the shared capture store it keeps nothing between reads.
// The synchronous reads run on the caller's thread (the main thread); the contracts read the
// runtime uses runs off the main thread, one at a time for the whole process, and hands its
// result back on the main thread. The capture store is the only state the two threads share.

#include "Accessibility/AXReading.h"
#include "Accessibility/AXUIElement.h"
#include "Apps/OpenAIDesktop/Codex/Contract/CodexSurfaceProductContract.h"
#include "Apps/OpenAIDesktop/Codex/Extraction/CodexDraftNormalizer.h"
#include "Apps/OpenAIDesktop/Codex/Extraction/CodexFocusedEditableFinder.h"
#include "Apps/OpenAIDesktop/Codex/Extraction/CodexResponseSelectionCaptureStore.h"
#include "Apps/OpenAIDesktop/Codex/Extraction/CodexTranscriptRead.h"
#include "Platform/Core/Concurrency/Async.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"
#include "SurfaceAdapters/AgentChat/AgentChatComposerAttributes.h"
#include "SurfaceAdapters/Candidates/SurfaceContracts.h"
#include "SurfaceAdapters/Candidates/SurfaceInjectionTarget.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvaline {

using CodexTranscriptEvidence = SurfaceContextEvidence<std::vector<CodexTranscriptExchange>>;

// Everything one read learned about the field.
struct CodexComposeFacts {
    std::string surfaceID;  // before normalization
    uint64_t revisionId = 0;
    AgentChatComposerAttributes composer;
    std::string rawDraft;  // "AXValue" as read
    std::string draft;     // normalized
    CodexTextRange selectedRange;
    std::optional<SuggestionPlacement> placement{};
    CodexWritingTarget writingTarget;
    CodexTranscriptEvidence transcriptEvidence;
    bool operator==(const CodexComposeFacts&) const = default;
};

using CodexNativeMacSurfaceValidationSnapshot =
    AgentChatSurfaceValidationSnapshot<CodexSurfaceProductContract, CodexTranscriptEvidence>;

using CodexNativeMacInjectionTarget = SurfaceInjectionTarget;

class CodexSurfaceIdentity final {
public:
    CodexSurfaceIdentity() = delete;

    // "codex:task-composer:" or "codex:response-annotation-comment:" and the stable hash of the
    // texts, the sorted classes without "ProseMirror-focused" and, for a comment, its annotation
    // and source selection identities. Neither draft, frame, selection nor DOM identifier takes
    // part: typing and resizing keep the identifier, a comment on another selection changes it.
    static std::string surfaceID(std::string_view role, std::string_view subrole, std::string_view description,
                                 std::string_view title, std::string_view placeholder, std::string_view identifier,
                                 std::string_view help, std::string_view windowTitle,
                                 const std::vector<std::string>& domClasses, const CodexWritingTarget& writingTarget);
};

class CodexSuggestionSurfaceStateBuilder final {
public:
    CodexSuggestionSurfaceStateBuilder() = delete;

    // Only for a normalized identifier and a caret collapsed at the end of the draft. No
    // placement is retryable, never definitive.
    static std::optional<SuggestionSurfaceState> build(const CodexComposeFacts& facts);
};

class CodexNativeMacSurfaceAdapter final {
public:
    using Reader = AXReading<AXUIElement>;
    using Candidate = CodexFocusedEditableFinder::FocusedEditableCandidate;
    using Contracts = SurfaceContracts<CodexSurfaceProductContract>;

    static constexpr float readTimeout = 0.1f;
    static constexpr std::string_view commentPlaceholderText = "Add an optional comment\u2026";

    explicit CodexNativeMacSurfaceAdapter(std::shared_ptr<CodexResponseSelectionCaptureStore> responseSelectionStore);

    const std::shared_ptr<CodexResponseSelectionCaptureStore>& responseSelectionStore() const {
        return responseSelectionStore_;
    }
    CodexNativeMacSurfaceAdapter withResponseSelectionStore(
        std::shared_ptr<CodexResponseSelectionCaptureStore> store) const;

    // MARK: Live reads: the live reader, the comment context from the store

    // Never searches the transcript scope nor reads the transcript.
    std::optional<SuggestionSurfaceState> suggestionSurfaceState(const std::optional<AXUIElement>& root,
                                                                 uint64_t revisionId) const;
    std::optional<Contracts> surfaceContracts(const std::optional<AXUIElement>& root, uint64_t revisionId) const;
    std::optional<CodexSurfaceProductContract> surfaceProductContract(const std::optional<AXUIElement>& root,
                                                                      uint64_t revisionId) const;
    // The surface state with the field to type into; never reads the transcript.
    std::optional<CodexNativeMacInjectionTarget> injectionTarget(const std::optional<AXUIElement>& root,
                                                                 uint64_t revisionId) const;

    // The contracts read on the process's Codex read executor. Entered on the main thread, it
    // resumes there; a task cancelled before, during or after the read gets nothing.
    Async<std::optional<Contracts>> surfaceContractsOffMain(std::optional<AXUIElement> root,
                                                            uint64_t revisionId) const;
    // The same through another reader, which the read keeps alive until it ends.
    Async<std::optional<Contracts>> surfaceContractsOffMain(std::optional<AXUIElement> root, uint64_t revisionId,
                                                            std::shared_ptr<const Reader> reader) const;

    // MARK: Reads through any reader; the caller passes the comment context

    std::optional<Contracts> surfaceContracts(
        const std::optional<AXUIElement>& root, uint64_t revisionId, const Reader& reader,
        const std::optional<CodexResponseAnnotationCommentContext>& responseAnnotationContext) const;
    std::optional<CodexSurfaceProductContract> surfaceProductContract(
        const std::optional<AXUIElement>& root, uint64_t revisionId, const Reader& reader,
        const std::optional<CodexResponseAnnotationCommentContext>& responseAnnotationContext) const;
    std::optional<CodexNativeMacSurfaceValidationSnapshot> surfaceValidationSnapshot(
        const std::optional<AXUIElement>& root, uint64_t revisionId, const Reader& reader,
        const std::optional<CodexResponseAnnotationCommentContext>& responseAnnotationContext) const;
    // No transcript and no context: a comment editor gives nothing.
    std::optional<SuggestionSurfaceState> suggestionSurfaceState(const std::optional<AXUIElement>& root,
                                                                 uint64_t revisionId, const Reader& reader) const;

    // MARK: Steps

    // The comment context for a comment candidate, from the store; absent for anything else.
    std::optional<CodexResponseAnnotationCommentContext> liveResponseAnnotationContext(const Candidate& candidate,
                                                                                       const Reader& reader) const;

    static std::optional<CodexComposeFacts> facts(
        const std::optional<AXUIElement>& root, uint64_t revisionId, const Reader& reader,
        bool includeTranscriptContext,
        const std::optional<CodexResponseAnnotationCommentContext>& responseAnnotationContext);
    static std::optional<CodexComposeFacts> facts(
        const Candidate& candidate, const std::optional<AXUIElement>& transcriptRoot, uint64_t revisionId,
        const Reader& reader, bool includeTranscriptContext,
        const std::optional<CodexResponseAnnotationCommentContext>& responseAnnotationContext);
    static std::optional<Contracts> contracts(const CodexComposeFacts& facts);

    // MARK: Pure rules

    static std::optional<CodexWritingTarget> writingTarget(
        const Candidate& candidate, const std::optional<CodexResponseAnnotationCommentContext>& context);
    static bool hasMeaningfulOriginatingUserTurn(const CodexUserTurn& turn);
    // Whether the range lies on character boundaries inside the reply and covers the excerpt.
    static bool excerptMatchesRange(const CodexResponseAnnotationCommentContext& context);
    static CodexTranscriptEvidence transcriptEvidence(const std::optional<AXUIElement>& transcriptRoot,
                                                      const Reader& reader, bool includeTranscriptContext,
                                                      bool taskTranscriptIsProvenEmpty);
    static CodexTranscriptEvidence transcriptEvidence(const CodexTranscriptRead& read);
    static std::string windowTitle(const AXUIElement& element, const Reader& reader);

    // The placeholder decoration: the field's one child, classed "placeholder" (for a comment
    // editor exactly that, wrapping the expected text as its sole static text).
    static bool hasEmptyPlaceholderDecoration(const AXUIElement& element, const Reader& reader,
                                              const std::optional<std::string_view>& expectedPlaceholderText);
    // The value of the static text at the end of a chain of single children, at most
    // `remainingWrapperDepth` + 1 levels below `element`.
    static std::optional<std::string> exactSoleStaticText(const AXUIElement& element, const Reader& reader,
                                                          int remainingWrapperDepth);

private:
    struct LiveComposeRead {
        Candidate candidate;
        CodexComposeFacts facts;
    };

    std::optional<LiveComposeRead> liveComposeRead(const std::optional<AXUIElement>& root, uint64_t revisionId,
                                                   const Reader& reader, bool includeTranscriptContext) const;
    std::optional<Contracts> liveContracts(const std::optional<AXUIElement>& root, uint64_t revisionId,
                                           const Reader& reader) const;
    static Async<std::optional<Contracts>> contractsOffMain(CodexNativeMacSurfaceAdapter adapter,
                                                            std::optional<AXUIElement> root, uint64_t revisionId,
                                                            std::shared_ptr<const Reader> reader);

    std::shared_ptr<CodexResponseSelectionCaptureStore> responseSelectionStore_;
};

}  // namespace corvaline
