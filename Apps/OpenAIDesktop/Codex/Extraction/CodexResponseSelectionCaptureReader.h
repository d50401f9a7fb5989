#pragma once

// The reads behind a capture of a selection in a Codex reply: where the task view's web area
// is, and the reply around an element that owns one end of the selection. Every read is bounded
// and every failure is an absent result; an ambiguous answer is no answer. Texts are compared as
// the platform compares strings, by canonical equivalence.

#include "Accessibility/AXReading.h"
#include "Accessibility/AXUIElement.h"
#include "Apps/OpenAIDesktop/Codex/Contract/CodexSurfaceProductContract.h"
#include "Apps/OpenAIDesktop/Codex/Extraction/CodexResponseSelectionCaptureAttemptOutcome.h"
#include "Apps/OpenAIDesktop/Codex/Extraction/CodexResponseSelectionCaptureStore.h"
#include "Apps/OpenAIDesktop/Codex/Extraction/CodexTranscriptExtractor.h"
#include "Platform/Core/UnicodeText.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvaline {

class CodexResponseSelectionCaptureReader final {
public:
    using Reader = AXReading<AXUIElement>;

    CodexResponseSelectionCaptureReader() = delete;

    static constexpr float readTimeout = 0.02f;
    static constexpr int maxAncestry = 24;
    static constexpr int64_t maxScanVisits = 3000;
    static constexpr int maxScanDepth = 23;
    static constexpr size_t maxScanChildren = 240;
    static constexpr int maxScopeLevels = 24;
    static constexpr int64_t scopeWindow = 240;
    static constexpr int64_t scopeWindowBeforeOwner = 160;

    static constexpr size_t maxExcerptUTF16Length = 16384;
    static constexpr size_t maxMessageUTF16Length = 200000;
    static constexpr size_t anchorContextCharacters = 160;

    // Whether a user turn is worth commenting on: a text that is not blank, or at least one
    // response annotation.
    static bool isValid(const CodexUserTurn& turn);

    // --- Capturing a selection ---

    // What the app shows of a selection at one moment: read on the main thread while a drag is
    // delivered, captured later. The elements and markers stay valid while the snapshot lives.
    struct DeliveredDragSnapshot {
        AXUIElement webArea;
        // As the web area gives it, not trimmed.
        std::string selectedExcerpt;
        ax::TextMarker startMarker;
        ax::TextMarker rawEndMarker;
        AXUIElement startOwner;
        // The owner of the marker before the raw end (the raw end's own without one).
        AXUIElement endOwner;
        int32_t processIdentifier = 0;
        std::string windowIdentity;
    };
    struct SnapshotAttempt {
        CodexResponseSelectionCaptureAttemptOutcome outcome;
        std::optional<DeliveredDragSnapshot> snapshot;  // present exactly when captured
    };
    struct CaptureAttempt {
        CodexResponseSelectionCaptureAttemptOutcome outcome;
        std::optional<CodexResponseSelectionCaptureCandidate> candidate;  // present exactly when captured
    };

    // The live selection's text, markers and owners; no scope or transcript work. Without
    // `allowsWindowScan` only the focus leads to the web area.
    static SnapshotAttempt deliveredDragSnapshotAttempt(const std::optional<AXUIElement>& application,
                                                        int32_t processIdentifier, bool allowsWindowScan);
    // Proves the snapshot's selection lies in one reply and anchors it there; with
    // `validatesLiveSelectionAtCompletion` the live selection must still be the snapshot's.
    static CaptureAttempt captureAttempt(const DeliveredDragSnapshot& snapshot,
                                         bool validatesLiveSelectionAtCompletion);
    static CaptureAttempt candidateAttempt(std::string_view selectedExcerpt, std::string_view assistantContextPrefix,
                                           std::string_view assistantContextSuffix, const AXUIElement& startOwner,
                                           const AXUIElement& endOwner, int32_t processIdentifier,
                                           std::string_view windowIdentity, const AXReading<AXUIElement>& reader);
    // The one place of the excerpt in the message, by the context around it when it occurs more
    // than once; UTF-16 offsets into the message, the excerpt's own length long.
    static std::optional<CodexUTF16Range> anchoredSelectionUTF16Range(std::string_view selectedExcerpt,
                                                                      std::string_view markerPrefix,
                                                                      std::string_view markerSuffix,
                                                                      std::string_view message);

    // --- Text-marker reads, each with the read timeout set on the element asked ---

    static std::optional<AXUIElement> elementAttribute(std::string_view attribute, const AXUIElement& element);
    static std::optional<ax::TextMarkerRange> selectedTextMarkerRange(const AXUIElement& webArea);
    static std::optional<std::string> string(const ax::TextMarkerRange& range, const AXUIElement& webArea);
    static std::optional<ax::TextMarker> textMarker(const ax::TextMarker& before, const AXUIElement& webArea);
    static std::optional<AXUIElement> element(const ax::TextMarker& marker, const AXUIElement& webArea);
    static std::optional<ax::TextMarkerRange> textMarkerRange(const AXUIElement& element, const AXUIElement& webArea);
    // The process of an element, when readable and at least 1.
    static std::optional<int32_t> processIdentifier(const std::optional<AXUIElement>& element);

    // --- The task view's web area ---

    // From the application's focus, else from the focused window's focus.
    static std::optional<AXUIElement> focusedCodexWebArea(const AXUIElement& application,
                                                          const AXUIElement& focusedWindow, const Reader& reader);

    // The one Codex web area between `start` and the focused window; none when the walk never
    // meets the window or meets two web areas.
    static std::optional<AXUIElement> codexWebAreaOnWindowAncestry(const AXUIElement& start,
                                                                   const AXUIElement& focusedWindow,
                                                                   const Reader& reader);

    // A bounded depth-first scan of the focused window for exactly one Codex web area.
    static std::optional<AXUIElement> uniqueCodexWebArea(const AXUIElement& focusedWindow, const Reader& reader);

    static bool isCodexWebArea(const AXUIElement& element, const Reader& reader);

    // --- The reply around a selection end ---

    enum class Speaker { user,
                         agent };

    struct ResponseScope {
        AXUIElement container;
        // The window's children from the user heading through the end control.
        std::vector<AXUIElement> elements;
        AXUIElement agentHeading;
        AXUIElement endControl;
        // Positions within the children window that was read.
        int64_t ownerIndex = 0;
        int64_t endIndex = 0;
        // Where that window starts among the container's children: positions of two scopes of
        // one container compare only once this is added.
        int64_t windowOffset = 0;

        int64_t ownerContainerIndex() const { return windowOffset + ownerIndex; }
        int64_t endContainerIndex() const { return windowOffset + endIndex; }
    };

    static std::optional<ResponseScope> responseScope(const AXUIElement& owner, const Reader& reader);

    // The children window read around a child at `index` of `count`: at most 240, normally 160
    // before it, shifted to stay inside the children.
    static AXIndexRange scopeWindowRange(int64_t index, int64_t count);

    static std::optional<Speaker> speakerHeading(const AXUIElement& element, const Reader& reader);

    static std::optional<int64_t> nearestAgentHeadingIndex(int64_t position, const std::vector<AXUIElement>& children,
                                                           const Reader& reader);

    static std::optional<int64_t> nearestUserHeadingIndex(int64_t position, const std::vector<AXUIElement>& children,
                                                          const Reader& reader);

    static std::optional<int64_t> responseEndIndex(int64_t position, const std::vector<AXUIElement>& children,
                                                   const Reader& reader);

    static std::optional<std::string> firstNonEmptyString(std::initializer_list<std::string_view> attributes,
                                                          const AXUIElement& element, const Reader& reader);
};

}  // namespace corvaline
