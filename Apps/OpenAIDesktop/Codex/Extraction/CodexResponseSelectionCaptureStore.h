#pragma once

// The one reply selection the user captured in a Codex thread, from the gesture that made it to
// the comment popup it is bound to. It holds at most one capture, hands it to the Codex surface
// adapter as the context of the comment, and fails closed: every seal or binding it cannot prove
// and every expiry an operation notices empties it.
//
// Any thread: one mutex guards everything. The clock and the processes of elements are read
// before the mutex is taken, element equality runs under it, and nothing is called back under it.
// Texts are compared byte for byte.

#include "Accessibility/AXUIElement.h"
#include "Apps/OpenAIDesktop/Codex/Contract/CodexSurfaceProductContract.h"
#include "Apps/OpenAIDesktop/Codex/Extraction/CodexResponseSelectionCaptureAttemptOutcome.h"
#include "Platform/Core/Concurrency/ThreadSafety.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace corvaline {

// One capture attempt as the capture reader made it.
struct CodexResponseSelectionCaptureCandidate {
    int32_t processIdentifier = 0;
    // The window's identity: the lower-case hexadecimal hash of its element.
    std::string windowIdentity;
    std::string responseAnchorIdentity;
    std::string selectedExcerpt;
    CodexUTF16Range selectedExcerptUTF16Range;
    CodexUserTurn originatingUserTurn;
    std::string originatingAssistantMessage;
    // Corroborated by the reader: stable at once.
    bool isSelectionCorroborated = false;

    bool operator==(const CodexResponseSelectionCaptureCandidate& other) const;
};

struct CodexCapturedResponseSelection {
    int32_t processIdentifier = 0;
    std::string selectedExcerpt;
    CodexUTF16Range selectedExcerptUTF16Range;
    CodexUserTurn originatingUserTurn;
    std::string originatingAssistantMessage;
    // "codex-selection-" and the selection identifier.
    std::string sourceSelectionIdentity;

    bool operator==(const CodexCapturedResponseSelection& other) const;
};

struct CodexResponseSelectionCaptureIdentity {
    uint64_t selectionIdentifier = 0;
    int32_t processIdentifier = 0;
    uint64_t latestObservationSequence = 0;
    bool operator==(const CodexResponseSelectionCaptureIdentity&) const = default;
};

struct CodexResponseSelectionSettlementFacts {
    std::optional<uint64_t> latestObservationSequence{};
    bool selectionIdentifierMatched = false;
    bool processIdentifierMatched = false;
    bool sequenceMatchedLatest = false;
    bool hasCorroboratedWindow = false;
    bool isStableSuccessfulProof = false;
    bool operator==(const CodexResponseSelectionSettlementFacts&) const = default;
};

enum class CodexResponseAnnotationPopupBindingOutcome {
    bound,
    alreadyBound,
    missingCapture,
    expired,
    unsealed,
    processMismatch,
    windowMismatch,
    popupIdentityMismatch,
};
std::string_view name(CodexResponseAnnotationPopupBindingOutcome outcome);
// The case whose raw value is exactly `rawValue`; absent for any other string.
std::optional<CodexResponseAnnotationPopupBindingOutcome> codexResponseAnnotationPopupBindingOutcome(
    std::string_view rawValue);

struct CodexResponseAnnotationPopupBindingResult {
    CodexResponseAnnotationPopupBindingOutcome outcome = CodexResponseAnnotationPopupBindingOutcome::missingCapture;
    std::optional<uint64_t> latestObservationSequence{};
    bool captureProcessMatched = false;
    bool focusedWindowProcessMatched = false;
    bool windowMatched = false;

    bool isBound() const {
        return outcome == CodexResponseAnnotationPopupBindingOutcome::bound ||
               outcome == CodexResponseAnnotationPopupBindingOutcome::alreadyBound;
    }
    bool operator==(const CodexResponseAnnotationPopupBindingResult&) const = default;
};

class CodexResponseSelectionCaptureStore final {
public:
    static constexpr uint64_t defaultTimeoutNanoseconds = 60'000'000'000;

    // A 60 s time-out and the system uptime clock.
    CodexResponseSelectionCaptureStore();
    // The time-out is at least 1 ns.
    CodexResponseSelectionCaptureStore(uint64_t timeoutNanoseconds, std::function<uint64_t()> uptimeNanoseconds);

    CodexResponseSelectionCaptureStore(const CodexResponseSelectionCaptureStore&) = delete;
    CodexResponseSelectionCaptureStore& operator=(const CodexResponseSelectionCaptureStore&) = delete;

    // The window identity of an element: its hash in lower-case hexadecimal.
    static std::string windowIdentity(const AXUIElement& window);
    // The selection identifier issued after `identifier`; 0 is skipped when the counter wraps.
    static uint64_t identifierAfter(uint64_t identifier) {
        return identifier == UINT64_MAX ? 1 : identifier + 1;
    }

    // --- Gestures and captures ---

    std::optional<uint64_t> beginSelectionGesture(int32_t processIdentifier, uint64_t physicalGestureIdentifier);
    CodexResponseSelectionCaptureAttemptOutcome recordOutcome(const CodexResponseSelectionCaptureCandidate& candidate,
                                                              uint64_t selectionIdentifier,
                                                              uint64_t physicalGestureIdentifier,
                                                              uint64_t observationSequence);
    bool record(const CodexResponseSelectionCaptureCandidate& candidate, uint64_t selectionIdentifier,
                uint64_t physicalGestureIdentifier, uint64_t observationSequence);
    // Reads the live selection (scanning the window for the web area when the focus does not lead
    // there), captures it with a re-validation, and records the candidate. Blocks on
    // accessibility reads: never on the main thread. Defined with the capture reader.
    CodexResponseSelectionCaptureAttemptOutcome captureCurrentSelection(const std::optional<AXUIElement>& application,
                                                                        int32_t processIdentifier,
                                                                        uint64_t selectionIdentifier,
                                                                        uint64_t physicalGestureIdentifier,
                                                                        uint64_t observationSequence);
    bool confirmFinalDeliveredDrag(uint64_t selectionIdentifier, uint64_t physicalGestureIdentifier,
                                   int32_t processIdentifier, uint64_t observationSequence);
    bool sealCompletedSelection(std::optional<int32_t> processIdentifier);
    CodexResponseSelectionSettlementFacts settlementFacts(uint64_t selectionIdentifier, int32_t processIdentifier,
                                                          uint64_t observationSequence) const;

    // --- Queries ---

    std::optional<CodexResponseSelectionCaptureIdentity> stablePendingCaptureIdentity(int32_t processIdentifier);
    bool hasStablePendingCapture();
    std::optional<int32_t> protectedTargetProcessIdentifier();
    bool ownsPhysicalGesture(uint64_t physicalGestureIdentifier) const;
    std::optional<int32_t> processIdentifier(uint64_t physicalGestureIdentifier) const;
    bool hasCapture() const;
    bool hasPendingCapture() const;
    bool hasBoundPopupCapture() const;

    // --- Clearing ---

    bool clearIfOwned(uint64_t selectionIdentifier, int32_t processIdentifier, uint64_t physicalGestureIdentifier);
    bool clearIfOwnedAtObservation(uint64_t selectionIdentifier, int32_t processIdentifier,
                                   uint64_t observationSequence);
    void clear();

    // --- The comment popup ---

    CodexResponseAnnotationPopupBindingResult bindToResponseAnnotationPopup(
        int32_t processIdentifier, const std::optional<AXUIElement>& focusedWindow,
        const std::optional<AXUIElement>& annotationEditor, std::string_view annotationIdentity);
    CodexResponseAnnotationPopupBindingResult bindToResponseAnnotationPopup(int32_t processIdentifier,
                                                                            bool focusedWindowProcessMatched,
                                                                            std::string_view windowIdentity,
                                                                            std::string_view annotationIdentity,
                                                                            std::string_view annotationEditorIdentity);
    bool boundPopupCaptureMatches(int32_t processIdentifier, const std::optional<AXUIElement>& focusedWindow,
                                  const std::optional<AXUIElement>& annotationEditor,
                                  const std::optional<std::string>& annotationIdentity) const;
    bool boundPopupCaptureMatches(int32_t processIdentifier, std::string_view windowIdentity,
                                  std::string_view annotationIdentity, std::string_view annotationEditorIdentity) const;

    std::optional<CodexCapturedResponseSelection> currentSelection(int32_t processIdentifier,
                                                                   const std::optional<AXUIElement>& focusedWindow,
                                                                   const std::optional<AXUIElement>& annotationEditor,
                                                                   std::string_view annotationIdentity);
    std::optional<CodexCapturedResponseSelection> currentSelection(int32_t processIdentifier,
                                                                   std::string_view windowIdentity);
    std::optional<CodexCapturedResponseSelection> currentSelection(int32_t processIdentifier,
                                                                   std::string_view windowIdentity,
                                                                   std::string_view annotationIdentity,
                                                                   std::string_view annotationEditorIdentity);

private:
    struct GestureState {
        uint64_t identifier = 0;
        uint64_t physicalGestureIdentifier = 0;
        int32_t processIdentifier = 0;
        uint64_t latestCompletedSequence = 0;
        std::optional<std::string> responseAnchorIdentity{};
        std::optional<CodexCapturedResponseSelection> capture{};
        std::optional<std::string> windowIdentity{};
        std::optional<uint64_t> expiresAtUptimeNanoseconds{};
        std::optional<uint64_t> stableSuccessfulObservationSequence{};
        bool isAmbiguous = false;
        bool isSealed = false;
        bool isBoundToAnnotationPopup = false;
        std::optional<std::string> boundAnnotationIdentity{};
        std::optional<AXUIElement> boundAnnotationEditor{};
        std::optional<std::string> boundAnnotationEditorValidationIdentity{};
    };

    // How the popup is named: by its editor element, or by an identity the caller derived.
    struct PopupEditor {
        const AXUIElement* element = nullptr;
        std::string_view validationIdentity{};
    };

    uint64_t deadlineFrom(uint64_t now) const;
    static bool pastDeadline(const GestureState& gesture, uint64_t now);
    static bool expired(const GestureState& gesture, uint64_t now);
    static bool boundTo(const GestureState& gesture, std::string_view annotationIdentity, const PopupEditor& editor);

    CodexResponseAnnotationPopupBindingResult bindLocked(int32_t processIdentifier, bool focusedWindowProcessMatched,
                                                         std::string_view windowIdentity,
                                                         std::optional<bool> editorProcessMatched,
                                                         std::string_view annotationIdentity,
                                                         const PopupEditor& editor, uint64_t now) REQUIRES(lock_);
    std::optional<CodexCapturedResponseSelection> currentSelectionLocked(int32_t processIdentifier,
                                                                         std::string_view windowIdentity,
                                                                         const std::optional<std::string_view>&
                                                                             annotationIdentity,
                                                                         const std::optional<PopupEditor>& editor,
                                                                         uint64_t now) REQUIRES(lock_);

    mutable Mutex lock_;
    const uint64_t timeoutNanoseconds_;
    const std::function<uint64_t()> uptimeNanoseconds_;
    uint64_t nextSelectionIdentifier_ GUARDED_BY(lock_) = 1;
    std::optional<GestureState> gesture_ GUARDED_BY(lock_){};
};

}  // namespace corvaline
