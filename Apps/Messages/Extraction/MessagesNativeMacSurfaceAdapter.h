#pragma once

// Reads the Messages app: the focused compose field, its draft, selection, window title and caret
// placement, and the conversation transcript. Stateless; every call reads afresh and returns
// nothing unless a collapsed caret at the end of a found compose field is proved. Main thread.

#include "Accessibility/AXReading.h"
#include "Accessibility/AXUIElement.h"
#include "Apps/Messages/Extraction/MessagesContextTextExtractor.h"
#include "Apps/Messages/Extraction/MessagesFocusedEditableFinder.h"
#include "Apps/Messages/Extraction/MessagesTextRange.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"
#include "SurfaceAdapters/Candidates/ContextOverrideReadSteps.h"
#include "SurfaceAdapters/Candidates/StatelessSurfaceReadEntries.h"
#include "SurfaceAdapters/Candidates/SurfaceContracts.h"
#include "SurfaceAdapters/Candidates/SurfaceInjectionTarget.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvaline {

struct MessagesComposeFacts {
    std::string surfaceID;
    uint64_t revisionId = 0;
    std::string role;
    std::string description;
    std::string placeholder;
    std::string identifier;
    std::string help;
    std::string windowTitle;
    std::string rawDraft;
    MessagesTextRange selectedRange;
    std::optional<SuggestionPlacement> placement{};
    SurfaceContextEvidence<MessagesTranscriptContext> transcriptEvidence;
    bool operator==(const MessagesComposeFacts&) const = default;
};

struct MessagesNativeMacContextTextBlockEvidence {
    MessagesTranscriptBlockKind kind = MessagesTranscriptBlockKind::messageContainer;
    std::string rawDescription;
    std::optional<SuggestionRect> frame{};
    int64_t proximityRank = 0;
    bool operator==(const MessagesNativeMacContextTextBlockEvidence&) const = default;
};

struct MessagesNativeMacSurfaceValidationSnapshot {
    MessagesSurfaceProductContract product;
    SuggestionSurfaceState suggestionSurface;
    std::vector<MessagesNativeMacContextTextBlockEvidence> contextText;
    bool operator==(const MessagesNativeMacSurfaceValidationSnapshot&) const = default;
};

using MessagesNativeMacInjectionTarget = SurfaceInjectionTarget;

class MessagesSurfaceIdentity final {
public:
    MessagesSurfaceIdentity() = delete;

    // "messages:" and the stable hash of the five fields joined by U+001F; neither the draft nor
    // the placeholder takes part, so typing keeps the identifier.
    static std::string surfaceID(std::string_view role, std::string_view description, std::string_view identifier,
                                 std::string_view help, std::string_view windowTitle);
};

class MessagesSuggestionSurfaceStateBuilder final {
public:
    MessagesSuggestionSurfaceStateBuilder() = delete;

    // The caret must be collapsed at the end of the draft.
    static std::optional<std::string> offeredSurfaceID(const MessagesComposeFacts& facts);
    static std::optional<SuggestionSurfaceState> build(const MessagesComposeFacts& facts);
};

class MessagesSurfaceProductContractBuilder final {
public:
    MessagesSurfaceProductContractBuilder() = delete;

    static SurfaceContextEvidence<MessagesTranscriptSnapshot> build(
        const SurfaceContextEvidence<MessagesTranscriptContext>& evidence);
};

// The Messages steps of a read that keeps nothing. An override stands for the transcript; a
// surface read never reads it.
struct MessagesNativeMacSurfaceReadSteps
    : ContextOverrideReadSteps<SurfaceContextEvidence<MessagesTranscriptContext>> {
    using Candidate = MessagesFocusedEditableFinder::FocusedEditableCandidate;
    using Facts = MessagesComposeFacts;
    using Product = MessagesSurfaceProductContract;
    using TranscriptEvidence = ContextEvidence;

    static constexpr float factsReadTimeout = 0.05f;

    static std::optional<Facts> leaseFreeFacts(const std::optional<AXUIElement>& root, uint64_t revisionId,
                                               const Reader& reader, const Scope& transcriptOverride);
    // The facts of a found compose field.
    static std::optional<Facts> facts(const Candidate& candidate, const std::optional<AXUIElement>& root,
                                      uint64_t revisionId, const Reader& reader, const Scope& transcriptOverride);
    static std::optional<SurfaceContracts<Product>> contracts(const Facts& facts);
    static std::optional<SuggestionSurfaceState> suggestionSurfaceState(const Facts& facts) {
        return MessagesSuggestionSurfaceStateBuilder::build(facts);
    }
};

// Compiled once, in the adapter's source.
extern template class LeaseFreeSurfaceReads<MessagesNativeMacSurfaceReadSteps>;
extern template class StatelessSurfaceReadEntries<MessagesNativeMacSurfaceReadSteps>;

class MessagesNativeMacSurfaceAdapter final : public StatelessSurfaceReadEntries<MessagesNativeMacSurfaceReadSteps> {
public:
    using Steps = MessagesNativeMacSurfaceReadSteps;
    using TranscriptEvidence = Steps::TranscriptEvidence;
    using Reader = Steps::Reader;

    static constexpr float factsReadTimeout = Steps::factsReadTimeout;

    std::optional<MessagesNativeMacSurfaceValidationSnapshot> surfaceValidationSnapshot(
        const std::optional<AXUIElement>& root, uint64_t revisionId, const Reader& reader) const;

    // MARK: Steps shared with the output executor

    using StatelessSurfaceReadEntries::facts;
    std::optional<MessagesComposeFacts> facts(const Steps::Candidate& candidate, const std::optional<AXUIElement>& root,
                                              uint64_t revisionId, const Reader& reader,
                                              const Steps::Scope& transcriptOverride) const {
        return Steps::facts(candidate, root, revisionId, reader, transcriptOverride);
    }
};

}  // namespace corvaline
