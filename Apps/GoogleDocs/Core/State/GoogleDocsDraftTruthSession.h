#pragma once

// The journal of the user's Docs draft between two authoritative reads. Docs shows typed text
// to accessibility late, so the journal keeps the last draft a verified read proved, what was
// typed or injected since, and the capture-fence generations that say whether the browser has
// been handed, and the runtime has resolved, every captured keystroke. Its snapshot goes with
// every read that continues the user's typing; a fresh read is offered back through
// `reconcile`.
//
// Main-thread only, without a lock of its own: the one shared state it reads is the process-wide
// text-mutation capture fence, and it adopts a read inside that fence's stable section.

#include "Apps/GoogleDocs/Contract/GoogleDocsSurfaceProductContract.h"
#include "Apps/GoogleDocs/Core/GoogleDocsScopedInputBuffer.h"
#include "Apps/GoogleDocs/Core/GoogleDocsSelectionProjectionAnchor.h"
#include "Platform/Core/CaseVariant.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace corvaline {

// What a keystroke or an acceptance did to the draft. Insert texts compare as bytes.
struct GoogleDocsDraftMutation {
    struct Insert {
        std::string text;
        bool operator==(const Insert& other) const;
    };
    struct DeleteBackward {
        bool operator==(const DeleteBackward&) const = default;
    };
    // Anything the journal cannot project: the next read must be authoritative.
    struct Invalidate {
        bool operator==(const Invalidate&) const = default;
    };
    CaseVariant<Insert, DeleteBackward, Invalidate> value{Invalidate{}};

    static GoogleDocsDraftMutation insert(std::string text);
    static GoogleDocsDraftMutation deleteBackward();
    static GoogleDocsDraftMutation invalidate();

    template <class Case> bool is() const { return std::holds_alternative<Case>(value); }
    template <class Case> const Case* as() const { return std::get_if<Case>(&value); }
    bool operator==(const GoogleDocsDraftMutation&) const = default;
};
extern template class CaseVariant<
    GoogleDocsDraftMutation::Insert, GoogleDocsDraftMutation::DeleteBackward,
    GoogleDocsDraftMutation::Invalidate>;

// The document, tab and process a journal is about. The caller composes `opaqueID`; the
// journal never parses it. Fields compare byte for byte, so that equal scopes hash alike.
struct GoogleDocsDraftTruthScope {
    std::string opaqueID;
    std::string expectedDocumentID;
    std::string expectedDocumentTabID;
    GoogleDocsBrowserKind browserKind = GoogleDocsBrowserKind::chrome;
    int32_t processIdentifier = 0;
    bool operator==(const GoogleDocsDraftTruthScope&) const = default;
};

struct GoogleDocsDraftReadRequirement {
    // A read may replace the journal only once the host has settled every keystroke through
    // the pending mutation `mutationFence`.
    struct AuthoritativeAfterHostSettlement {
        uint64_t mutationFence = 0;
        bool operator==(const AuthoritativeAfterHostSettlement&) const = default;
    };
    struct Immediate {
        bool operator==(const Immediate&) const = default;
    };
    CaseVariant<AuthoritativeAfterHostSettlement, Immediate> value{Immediate{}};

    static GoogleDocsDraftReadRequirement authoritativeAfterHostSettlement(uint64_t mutationFence);
    static GoogleDocsDraftReadRequirement immediate();

    template <class Case> bool is() const { return std::holds_alternative<Case>(value); }
    template <class Case> const Case* as() const { return std::get_if<Case>(&value); }
    bool operator==(const GoogleDocsDraftReadRequirement&) const = default;
};
extern template class CaseVariant<
    GoogleDocsDraftReadRequirement::AuthoritativeAfterHostSettlement,
    GoogleDocsDraftReadRequirement::Immediate>;

// The journal state a recovery was decided in, so that the caller can check later that the
// journal is still in it.
struct GoogleDocsDraftTruthRecoveryFence {
    int32_t processIdentifier = 0;
    std::string truthScopeID;
    std::string surfaceID;
    GoogleDocsDraftReadRequirement readRequirement;
    bool operator==(const GoogleDocsDraftTruthRecoveryFence&) const = default;
};

struct GoogleDocsInjectedTextRollbackOutcome {
    // The segment left the journal, which still projects over its authoritative draft.
    struct Removed {
        GoogleDocsDraftTruthRecoveryFence fence;
        bool operator==(const Removed&) const = default;
    };
    // The journal could not project without the segment and was cleared.
    struct Invalidated {
        GoogleDocsDraftTruthRecoveryFence fence;
        bool operator==(const Invalidated&) const = default;
    };
    struct Ignored {
        bool operator==(const Ignored&) const = default;
    };
    CaseVariant<Removed, Invalidated, Ignored> value{Ignored{}};

    static GoogleDocsInjectedTextRollbackOutcome removed(GoogleDocsDraftTruthRecoveryFence fence);
    static GoogleDocsInjectedTextRollbackOutcome invalidated(GoogleDocsDraftTruthRecoveryFence fence);
    static GoogleDocsInjectedTextRollbackOutcome ignored();

    template <class Case> bool is() const { return std::holds_alternative<Case>(value); }
    template <class Case> const Case* as() const { return std::get_if<Case>(&value); }
    bool operator==(const GoogleDocsInjectedTextRollbackOutcome&) const = default;
};
extern template class CaseVariant<
    GoogleDocsInjectedTextRollbackOutcome::Removed, GoogleDocsInjectedTextRollbackOutcome::Invalidated,
    GoogleDocsInjectedTextRollbackOutcome::Ignored>;

class GoogleDocsDraftTruthSession final {
public:
    // Inactive; both id counters start at 1.
    explicit GoogleDocsDraftTruthSession(GoogleDocsBrowserKind browserKind);
    // Counters resumed from given values (0 counts as 1), so that their wrap can be exercised.
    GoogleDocsDraftTruthSession(GoogleDocsBrowserKind browserKind, uint64_t nextMutationID,
                                uint64_t nextInjectedSegmentID);

    GoogleDocsBrowserKind browserKind() const { return browserKind_; }

    // Whether the next read must wait until the host has settled the last pending mutation.
    GoogleDocsDraftReadRequirement draftReadRequirement() const;

    // A keystroke begins with the fences of its own generation and no baseline acquisition; a
    // surface-proof refresh with its fences and baseline acquisition allowed. A new scope
    // restarts the journal; the same scope changes only an empty journal, and only for a
    // refresh.
    void begin(const GoogleDocsDraftTruthScope& scope, std::optional<uint64_t> hostTextMutationGenerationFence,
               std::optional<uint64_t> hostTextMutationResolutionFence, bool allowsUnmutatedBaselineAcquisition);

    // A keystroke's effect, with its host text-mutation generation when it has one.
    void record(const GoogleDocsDraftMutation& mutation, std::optional<uint64_t> hostTextMutationGeneration);

    // Text the system injected into `surfaceID`; the segment id, or nothing when nothing was
    // journaled.
    std::optional<uint64_t> recordInjectedText(std::string_view text, std::string_view surfaceID);
    bool markInjectedTextHostConsumed(uint64_t id, std::string_view surfaceID);
    GoogleDocsInjectedTextRollbackOutcome rollbackInjectedText(uint64_t id, std::string_view surfaceID);

    // Inactive again; the id counters keep running.
    void clear();

    // Whether a read under `requirement` may go ahead; records the host settlement when a
    // fenced one may.
    bool authorizeDraftRead(const GoogleDocsDraftReadRequirement& requirement);

    GoogleDocsScopedInputBuffer snapshot() const;

    // Offers a read taken with `snapshot` back to the journal. True when the read agrees with
    // the journal; a verified document-text read is then adopted as the new authoritative
    // draft. A read that leaned on the journal is only checked, never adopted. False when the
    // read must be discarded.
    bool reconcile(const GoogleDocsScopedInputBuffer& snapshot, const SuggestionSurfaceState& surface,
                   GoogleDocsDraftSource draftSource,
                   const std::optional<GoogleDocsSelectionProjectionAnchor>& selectionProjectionAnchor);

    // Where the selection must be if `projectedDraft` is the document's text before the caret:
    // the stored anchor moved by the draft's growth since the anchored read. Nothing without a
    // surface or an anchor, on overflow, or for positions the proof cannot hold.
    std::optional<GoogleDocsProjectedSelectionProof> makeProjectedSelectionProof(std::string_view projectedDraft) const;

private:
    enum class InjectedTextProofState { posted,
                                        hostConsumed };

    struct PendingMutation {
        uint64_t id = 0;
        GoogleDocsDraftMutation mutation;
        std::optional<uint64_t> injectedSegmentID;
        std::optional<InjectedTextProofState> injectedTextProofState;
        std::optional<uint64_t> hostTextMutationGeneration;
        bool operator==(const PendingMutation&) const = default;
    };

    // The base with every mutation applied; nothing when a mutation cannot be projected.
    static std::optional<std::string> projectedDraft(std::string_view base, const std::vector<PendingMutation>& mutations);
    // The pending inserts concatenated; nothing once anything else is pending.
    std::optional<std::string> appendOnlyTextThroughFence() const;
    std::optional<std::string> projectionOverAuthoritativeDraftOrEmpty() const;
    bool shouldIgnoreCollapsedTrailingSpaceInsert(std::string_view text) const;
    bool canRepresentDeleteBackward() const;

    void append(GoogleDocsDraftMutation mutation, std::optional<uint64_t> generation);
    void dropHostSettlement();
    // Keeps the scope, the journaled generation, the baseline fences and flag, and the counters.
    void clearDraftState();
    bool storedSurfaceIs(std::string_view surfaceID) const;

    const GoogleDocsBrowserKind browserKind_;
    std::optional<GoogleDocsDraftTruthScope> scope_;
    std::optional<std::string> surfaceID_;
    std::optional<std::string> authoritativeDraft_;
    std::optional<GoogleDocsSelectionProjectionAnchor> selectionProjectionAnchor_;
    std::optional<uint64_t> journaledHostTextMutationGeneration_;
    std::optional<uint64_t> baselineCaptureGenerationFence_;
    std::optional<uint64_t> baselineRuntimeResolutionFence_;
    bool allowsUnmutatedBaselineAcquisition_ = false;
    std::vector<PendingMutation> pendingMutations_;
    std::optional<uint64_t> hostSettledMutationFence_;
    std::optional<uint64_t> hostSettledCaptureGeneration_;
    uint64_t nextMutationID_ = 1;
    uint64_t nextInjectedSegmentID_ = 1;
};

}  // namespace corvaline

template <> struct std::hash<corvaline::GoogleDocsDraftTruthScope> {
    std::size_t operator()(const corvaline::GoogleDocsDraftTruthScope& scope) const noexcept;
};
