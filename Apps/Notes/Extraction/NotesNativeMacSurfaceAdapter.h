#pragma once

// Reads the Notes body. Unlike the other native adapters this one keeps state: the observation
// of the body it last read in full, which is the draft truth that the runtime and the output
// executor carry typed and injected text into. While the user keeps typing at the end of the
// same note, a read checks only the note's end (at most 512 UTF-16 units) against what the
// observation predicts; anything it cannot prove drops the observation, so that the next read
// is a full one again. Notes is served only with a collapsed caret at the very end of the note.
//
// One object per Notes runtime, shared by reference with its executor. Main thread only.

#include "Accessibility/AXReading.h"
#include "Accessibility/AXUIElement.h"
#include "Platform/Core/UnicodeText.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"
#include "SurfaceAdapters/Candidates/SurfaceIdentityHash.h"
#include "SurfaceAdapters/Candidates/LeaseFreeSurfaceReads.h"
#include "SurfaceAdapters/Candidates/SurfaceContracts.h"
#include "SurfaceAdapters/Candidates/SurfaceInjectionTarget.h"
#include "Apps/Notes/Extraction/NotesFocusedEditableFinder.h"
#include "Apps/Notes/Extraction/NotesSuggestionSurfaceStateBuilder.h"
#include "SurfaceProductContracts/RawValueEnumeration.h"
#include "Apps/Notes/Contract/NotesSurfaceProductContract.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace corvaline {

enum class NotesDraftTruthReadKind { authoritative,
                                     projected };

std::string_view name(NotesDraftTruthReadKind kind);

template <> struct RawValueCases<NotesDraftTruthReadKind> {
    static constexpr std::array all{NotesDraftTruthReadKind::authoritative, NotesDraftTruthReadKind::projected};
};

struct NotesNativeMacSurfaceValidationSnapshot {
    NotesSurfaceProductContract product;
    SuggestionSurfaceState suggestionSurface;
    std::string role;
    std::string subrole;
    std::string editorIdentifier;
    std::string bodyContainerIdentifier;
    NotesDraftTruthReadKind readKind = NotesDraftTruthReadKind::authoritative;
    bool operator==(const NotesNativeMacSurfaceValidationSnapshot&) const = default;
};

// The surface the executor may type into and the body element it belongs to.
using NotesNativeMacInjectionTarget = SurfaceInjectionTarget;

class NotesSurfaceIdentity final {
public:
    NotesSurfaceIdentity() = delete;

    // "notes:" and the stable hash of the process, window, body and scroll-area identities and
    // the two Notes identifiers, joined by U+001F: a new window, body or scroll area is a new surface.
    static std::string surfaceID(int32_t processIdentifier, std::string_view windowIdentity,
                                 std::string_view elementIdentity, std::string_view containerIdentity) {
        return surfaceID(std::string_view(std::to_string(processIdentifier)), windowIdentity, elementIdentity,
                         containerIdentity);
    }
    // The same with the application element's stable identity in place of the process.
    static std::string surfaceID(std::string_view hostIdentity, std::string_view windowIdentity,
                                 std::string_view elementIdentity, std::string_view containerIdentity) {
        std::string joined;
        for (const auto part : {hostIdentity, windowIdentity, elementIdentity, containerIdentity,
                                NotesFocusedEditableFinder::bodyIdentifier}) {
            joined.append(part);
            joined.push_back('\x1F');
        }
        joined.append(NotesFocusedEditableFinder::bodyContainerIdentifier);
        return "notes:" + SurfaceIdentityHash::stableHash(joined);
    }
};

// The Notes steps of the reads that keep no observation: a single read, no binding, no focus
// proof beyond the finder's, the selection as it is.
struct NotesNativeMacSurfaceReadSteps {
    using Candidate = NotesFocusedEditableFinder::FocusedEditableCandidate;
    using Facts = NotesComposeFacts;
    using Product = NotesSurfaceProductContract;
    // A note has nothing around its body to read: every read is the same.
    using Scope = std::monostate;
    using Reader = AXReading<AXUIElement>;

    static constexpr float factsReadTimeout = 0.05f;

    static Scope surfaceRead() { return {}; }
    static Scope productRead() { return {}; }

    static std::optional<Facts> leaseFreeFacts(const std::optional<AXUIElement>& root, uint64_t revisionId,
                                               const Reader& reader, Scope = {});
    static std::optional<Facts> facts(const AXUIElement& root, const Candidate& candidate, uint64_t revisionId,
                                      const Reader& reader);
    static std::optional<SurfaceContracts<Product>> contracts(const Facts& facts);
    static std::optional<SuggestionSurfaceState> suggestionSurfaceState(const Facts& facts) {
        return NotesSuggestionSurfaceStateBuilder::build(facts);
    }
};

// Compiled once, in the adapter's source.
extern template class LeaseFreeSurfaceReads<NotesNativeMacSurfaceReadSteps>;

class NotesNativeMacSurfaceAdapter final : public LeaseFreeSurfaceReads<NotesNativeMacSurfaceReadSteps> {
public:
    using Steps = NotesNativeMacSurfaceReadSteps;
    using Reader = Steps::Reader;

    static constexpr float factsReadTimeout = Steps::factsReadTimeout;
    // What a tail proof keeps of the note's end.
    static constexpr size_t tailCharacterLimit = 160;
    static constexpr size_t tailUTF16Limit = 512;
    static constexpr size_t anchorCharacterCount = 32;

    using Candidate = Steps::Candidate;

    // What the next projected read must find at the end of the note.
    struct TailProof {
        int64_t rangeStartUTF16 = 0;
        std::string stableAnchor;  // the first characters of previousTail; empty when the tail starts the note
        std::string previousTail;
        std::string expectedTail;
        int64_t previousUTF16Length = 0;
        int64_t expectedUTF16Length = 0;
        bool operator==(const TailProof&) const = default;
    };

    // The body as last proven. The first nine fields never change; the last five move together.
    // Invariant: selectedRange is (draftUTF16Length, 0), tailProof.expectedUTF16Length is
    // draftUTF16Length and tailProof.expectedTail is the end of draft from tailProof.rangeStartUTF16.
    struct LiveObservation {
        AXUIElement root;
        int32_t processIdentifier = 0;
        AXUIElement window;
        AXUIElement element;
        AXUIElement bodyContainer;
        std::string elementIdentity;
        std::string containerIdentity;
        std::string windowIdentity;
        std::string surfaceID;
        std::string draft;
        int64_t draftUTF16Length = 0;
        NotesTextRange selectedRange;
        std::optional<SuggestionPlacement> placement;
        TailProof tailProof;
    };

    // Over the live accessibility interface.
    NotesNativeMacSurfaceAdapter();
    // Over another reader of the live elements.
    explicit NotesNativeMacSurfaceAdapter(std::shared_ptr<const AXReading<AXUIElement>> reader);

    const std::optional<LiveObservation>& liveObservation() const { return liveObservation_; }

    // MARK: Entries of the runtime and the executor

    // Always a full read; a failed one drops the observation.
    std::optional<SurfaceContracts<NotesSurfaceProductContract>> surfaceContracts(
        const std::optional<AXUIElement>& root, uint64_t revisionId);
    std::optional<NotesSurfaceProductContract> surfaceProductContract(const std::optional<AXUIElement>& root,
                                                                      uint64_t revisionId);
    // The projected read while an observation is held, else (or once it dropped the observation)
    // the full read. None, with the observation kept, while the app still shows the text from
    // before the projected change.
    std::optional<SuggestionSurfaceState> suggestionSurfaceState(const std::optional<AXUIElement>& root,
                                                                 uint64_t revisionId);
    // The same read; a target only while the observation it leaves is of the surface it proved.
    std::optional<NotesNativeMacInjectionTarget> injectionTarget(const std::optional<AXUIElement>& root,
                                                                 uint64_t revisionId);
    // A keystroke's change projected onto the visible surface moves the observation along, or
    // drops it when the change is not one the tail proof can follow.
    void applyRuntimeDraftProjection(int32_t processIdentifier, const SuggestionSurfaceState& previous,
                                     const SuggestionSurfaceState& projected);
    void invalidateDraftTruth();
    // Text typed into the surface moves the observation along, or drops it.
    void projectAuthorizedInsertion(std::string_view text, std::string_view surfaceID);

    // One change at the end of the note (an append or a deletion without line breaks) and what
    // the note's end must read afterwards; absent for any other change or a tail past the limits.
    static std::optional<TailProof> tailProof(std::string_view previousDraft, std::string_view projectedDraft,
                                              int64_t previousUTF16Length);

    // MARK: Over any reader, without the observation

    using LeaseFreeSurfaceReads::suggestionSurfaceState;
    using LeaseFreeSurfaceReads::surfaceContracts;
    using LeaseFreeSurfaceReads::surfaceProductContract;

    static std::optional<NotesNativeMacSurfaceValidationSnapshot> surfaceValidationSnapshot(
        const std::optional<AXUIElement>& root, uint64_t revisionId, const Reader& reader);

private:
    struct LiveCandidateBinding {
        Candidate candidate;
        int32_t processIdentifier = 0;
        AXUIElement window;
        std::string windowIdentity;
    };

    std::optional<LiveCandidateBinding> bind(const AXUIElement& root, const AXUIElement& candidateElement,
                                             const LiveObservation* expectedObservation) const;
    std::optional<NotesComposeFacts> authoritativeFacts(const std::optional<AXUIElement>& root, uint64_t revisionId);
    std::optional<NotesComposeFacts> projectedFacts(const std::optional<AXUIElement>& root, uint64_t revisionId);
    // The observation-aware read every state entry shares.
    std::optional<NotesComposeFacts> observedFacts(const std::optional<AXUIElement>& root, uint64_t revisionId);
    // Drops the observation; gives none.
    std::optional<NotesComposeFacts> dropObservation();
    void moveObservation(std::string draft, TailProof proof);

    std::shared_ptr<const AXReading<AXUIElement>> reader_;
    std::optional<LiveObservation> liveObservation_;
};

}  // namespace corvaline
