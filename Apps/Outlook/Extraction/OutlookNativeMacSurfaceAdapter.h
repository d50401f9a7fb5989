#pragma once

// Reads the Outlook desktop app: the focused message body, the user's draft up to the caret, the
// proof that the draft ends where the body's first paragraph ends, the caret's placement and, for
// a full read, which message is being written (a new one or an answer, its subject and the quoted
// message) with an opaque continuity identity. Stateless; every call reads afresh and returns
// nothing unless a collapsed caret at the end of a proven draft is found. Main thread.

#include "Accessibility/AXReading.h"
#include "Accessibility/AXUIElement.h"
#include "Apps/Outlook/Extraction/OutlookComposeReading.h"
#include "Apps/Outlook/Extraction/OutlookSubjectFieldExtractor.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"
#include "SurfaceAdapters/Candidates/StatelessSurfaceReadEntries.h"
#include "SurfaceAdapters/Candidates/SurfaceContracts.h"
#include "SurfaceAdapters/Candidates/SurfaceInjectionTarget.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvaline {

// How much of the body a read takes: the whole value with the subject and the quoted message
// (what the product reads), or only the text before the caret (every render and
// injection: it never touches the subject or the quote).
enum class OutlookBodyReadScope { fullBody,
                                  surfacePrefix };

struct OutlookNativeMacSurfaceValidationSnapshot {
    OutlookSurfaceProductContract product;
    SuggestionSurfaceState suggestionSurface;
    bool operator==(const OutlookNativeMacSurfaceValidationSnapshot&) const = default;
};

using OutlookNativeMacInjectionTarget = SurfaceInjectionTarget;

class OutlookSurfaceIdentity final {
public:
    OutlookSurfaceIdentity() = delete;

    // "outlook:" and the stable hash of role, DOM identifier, window title and the window and
    // compose frames' x, y and width, joined by U+001F. The height does not take part: the body
    // grows as the user writes.
    static std::string surfaceID(std::string_view role, std::string_view domIdentifier, std::string_view windowTitle,
                                 const std::optional<SuggestionRect>& windowFrame, const SuggestionRect& composeFrame);

    // x, y and width rounded half away from zero and joined by ","; empty without a frame. A
    // coordinate that is not finite is written as 0, one beyond the signed 64-bit range as its
    // nearest end, so no coordinate stops a read.
    static std::string frameComponent(const std::optional<SuggestionRect>& frame);
};

class OutlookContextContinuityIdentity final {
public:
    OutlookContextContinuityIdentity() = delete;

    // "outlook-compose:" and the stable hash of the ownership, the subject and the quoted blocks'
    // texts (joined by U+001E), joined by U+001F: the same message keeps it across reads.
    static std::string identity(const OutlookSubjectFieldEvidence& subject, OutlookComposerOwnershipProof ownership,
                                const std::vector<ContextTextBlock>& blocks);
};

class OutlookSuggestionSurfaceStateBuilder final {
public:
    OutlookSuggestionSurfaceStateBuilder() = delete;

    // A normalized identifier, a proven draft boundary and a collapsed caret at the draft's end.
    static std::optional<SuggestionSurfaceState> build(const OutlookComposeFacts& facts);
};

// The Outlook steps of a read that keeps nothing.
struct OutlookNativeMacSurfaceReadSteps {
    using Candidate = OutlookFocusedEditableFinder::FocusedEditableCandidate;
    using Facts = OutlookComposeFacts;
    using Product = OutlookSurfaceProductContract;
    using Scope = OutlookBodyReadScope;
    using Reader = AXReading<AXUIElement>;

    static constexpr float factsReadTimeout = 0.05f;

    // A surface read never reads the subject field or the quoted message; a full-body one proves
    // them too.
    static constexpr Scope surfaceRead() { return OutlookBodyReadScope::surfacePrefix; }
    static constexpr Scope productRead() { return OutlookBodyReadScope::fullBody; }

    static std::optional<Facts> leaseFreeFacts(const std::optional<AXUIElement>& root, uint64_t revisionId,
                                               const Reader& reader, Scope scope);
    // The facts of a body the finder found.
    static std::optional<Facts> facts(const Candidate& candidate, uint64_t revisionId, const Reader& reader,
                                      Scope scope);
    // Only full-body facts, which carry product evidence, make contracts.
    static std::optional<SurfaceContracts<Product>> contracts(const Facts& facts);
    static std::optional<SuggestionSurfaceState> suggestionSurfaceState(const Facts& facts) {
        return OutlookSuggestionSurfaceStateBuilder::build(facts);
    }
};

// Compiled once, in the adapter's source.
extern template class LeaseFreeSurfaceReads<OutlookNativeMacSurfaceReadSteps>;
extern template class StatelessSurfaceReadEntries<OutlookNativeMacSurfaceReadSteps>;

class OutlookNativeMacSurfaceAdapter final : public StatelessSurfaceReadEntries<OutlookNativeMacSurfaceReadSteps> {
public:
    using Steps = OutlookNativeMacSurfaceReadSteps;
    using Candidate = Steps::Candidate;
    using Reader = Steps::Reader;

    static constexpr float factsReadTimeout = Steps::factsReadTimeout;

    std::optional<OutlookNativeMacSurfaceValidationSnapshot> surfaceValidationSnapshot(
        const std::optional<AXUIElement>& root, uint64_t revisionId, const Reader& reader) const;

    // The text before a UTF-16 caret offset; absent past the end or inside a character.
    static std::optional<std::string> draftBeforeCaret(std::string_view value, int64_t location);

    // MARK: Steps shared with the output executor

    using StatelessSurfaceReadEntries::facts;
    std::optional<OutlookComposeFacts> facts(const Candidate& candidate, uint64_t revisionId, const Reader& reader,
                                             OutlookBodyReadScope scope) const {
        return Steps::facts(candidate, revisionId, reader, scope);
    }
};

}  // namespace corvaline
