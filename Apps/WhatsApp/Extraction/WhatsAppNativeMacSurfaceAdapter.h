#pragma once

// The reading entry of the WhatsApp desktop app. It keeps nothing between reads: every call
// finds the composer, reads its draft, selection and window title, proves which chat is open
// from the message table next to it, and, for contract reads, the visible messages of that chat.
// Main thread.

#include "Accessibility/AXReading.h"
#include "Accessibility/AXUIElement.h"
#include "Apps/WhatsApp/Contract/WhatsAppSurfaceProductContract.h"
#include "Apps/WhatsApp/Extraction/WhatsAppContextTextExtractor.h"
#include "Apps/WhatsApp/Extraction/WhatsAppFocusedEditableFinder.h"
#include "Apps/WhatsApp/Extraction/WhatsAppPlacementExtractor.h"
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

struct WhatsAppComposeFacts {
    std::string surfaceID;
    uint64_t revisionId = 0;
    // Always "AXTextArea".
    std::string role;
    // Empty when unreadable.
    std::string description;
    // Always "ChatBar_ComposerTextView".
    std::string identifier;
    // Empty when unreadable.
    std::string windowTitle;
    // Empty when the composer has no value.
    std::string rawDraft;
    WhatsAppTextRange selectedRange;
    WhatsAppTranscriptIdentityEvidence transcriptIdentityEvidence;
    std::optional<SuggestionPlacement> placement{};
    SurfaceContextEvidence<std::vector<WhatsAppContextTextBlock>> contextEvidence;
    bool operator==(const WhatsAppComposeFacts&) const = default;
};

struct WhatsAppNativeMacContextTextBlockEvidence {
    std::string rawText;
    std::optional<SuggestionRect> frame{};
    int64_t proximityRank = 0;
    bool operator==(const WhatsAppNativeMacContextTextBlockEvidence&) const = default;
};

struct WhatsAppNativeMacSurfaceValidationSnapshot {
    WhatsAppSurfaceProductContract product;
    SuggestionSurfaceState suggestionSurface;
    std::vector<WhatsAppNativeMacContextTextBlockEvidence> contextText;
    bool operator==(const WhatsAppNativeMacSurfaceValidationSnapshot&) const = default;
};

// What the output executor types into: the composer as it reads at the moment of the call.
using WhatsAppNativeMacInjectionTarget = SurfaceInjectionTarget;

class WhatsAppSurfaceIdentity final {
public:
    WhatsAppSurfaceIdentity() = delete;

    // "whatsapp:" and the stable hash of the five texts joined by U+001F: another chat, window
    // title or composer description is another surface.
    static std::string surfaceID(std::string_view role, std::string_view description, std::string_view identifier,
                                 std::string_view transcriptDescription, std::string_view windowTitle);
};

class WhatsAppSuggestionSurfaceStateBuilder final {
public:
    WhatsAppSuggestionSurfaceStateBuilder() = delete;

    // Needs an identifier and a caret collapsed at the end of the draft.
    static std::optional<SuggestionSurfaceState> build(const WhatsAppComposeFacts& facts);
};

class WhatsAppSurfaceProductContractBuilder final {
public:
    WhatsAppSurfaceProductContractBuilder() = delete;

    // The bubbles without their frames, under the chat's identity.
    static WhatsAppSurfaceProductContract build(const WhatsAppComposeFacts& facts, std::string normalizedSurfaceID);
};

// The WhatsApp steps of a read that keeps nothing. An override stands for the message context;
// without one the context is read from the root, and a surface read never reads the message table.
struct WhatsAppNativeMacSurfaceReadSteps
    : ContextOverrideReadSteps<SurfaceContextEvidence<std::vector<WhatsAppContextTextBlock>>> {
    using Candidate = WhatsAppFocusedEditableFinder::FocusedEditableCandidate;
    using Facts = WhatsAppComposeFacts;
    using Product = WhatsAppSurfaceProductContract;
    using BlockEvidence = ContextEvidence;

    static constexpr float readTimeout = 0.05f;

    static std::optional<Facts> leaseFreeFacts(const std::optional<AXUIElement>& root, uint64_t revisionId,
                                               const Reader& reader, const Scope& contextEvidenceOverride);
    // The facts of a found composer.
    static std::optional<Facts> facts(const Candidate& candidate, const std::optional<AXUIElement>& root,
                                      uint64_t revisionId, const Reader& reader, const Scope& contextEvidenceOverride);
    static std::optional<SurfaceContracts<Product>> contracts(const Facts& facts);
    static std::optional<SuggestionSurfaceState> suggestionSurfaceState(const Facts& facts) {
        return WhatsAppSuggestionSurfaceStateBuilder::build(facts);
    }
};

// Compiled once, in the adapter's source.
extern template class LeaseFreeSurfaceReads<WhatsAppNativeMacSurfaceReadSteps>;
extern template class StatelessSurfaceReadEntries<WhatsAppNativeMacSurfaceReadSteps>;

class WhatsAppNativeMacSurfaceAdapter final : public StatelessSurfaceReadEntries<WhatsAppNativeMacSurfaceReadSteps> {
public:
    using Steps = WhatsAppNativeMacSurfaceReadSteps;
    using BlockEvidence = Steps::BlockEvidence;
    using Reader = Steps::Reader;

    static constexpr float readTimeout = Steps::readTimeout;

    std::optional<WhatsAppNativeMacInjectionTarget> injectionTarget(const std::optional<AXUIElement>& root,
                                                                    uint64_t revisionId) const;

    std::optional<WhatsAppNativeMacSurfaceValidationSnapshot> surfaceValidationSnapshot(
        const std::optional<AXUIElement>& root, uint64_t revisionId, const Reader& reader) const;
    using StatelessSurfaceReadEntries::facts;
    static std::optional<WhatsAppComposeFacts> facts(const Steps::Candidate& candidate,
                                                     const std::optional<AXUIElement>& root, uint64_t revisionId,
                                                     const Reader& reader, const Steps::Scope& contextEvidenceOverride) {
        return Steps::facts(candidate, root, revisionId, reader, contextEvidenceOverride);
    }
};

}  // namespace corvaline
