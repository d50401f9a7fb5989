#pragma once

// The reads behind a capture of a selection in a Codex reply: where the task view's web area
// is, and the reply around an element that owns one end of the selection. Every read is bounded
// and every failure is an absent result; an ambiguous answer is no answer. Texts are compared as
// the platform compares strings, by canonical equivalence.

#include "Accessibility/AXReading.h"
#include "Accessibility/AXUIElement.h"
#include "Platform/Core/UnicodeText.h"
#include "SurfaceAdapters/Codex/NativeMac/Extraction/CodexResponseSelectionCaptureAttemptOutcome.h"
#include "SurfaceAdapters/Codex/NativeMac/Extraction/CodexResponseSelectionCaptureStore.h"
#include "SurfaceAdapters/Codex/NativeMac/Extraction/CodexTranscriptExtractor.h"
#include "SurfaceProductContracts/Codex/CodexSurfaceProductContract.h"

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
    template <class Element>
    static std::optional<Element> focusedCodexWebArea(const Element& application, const Element& focusedWindow,
                                                      const AXReading<Element>& reader) {
        if (const auto focused = reader.elementAttribute("AXFocusedUIElement", application, readTimeout)) {
            if (auto found = codexWebAreaOnWindowAncestry(*focused, focusedWindow, reader)) return found;
        }
        const auto focused = reader.elementAttribute("AXFocusedUIElement", focusedWindow, readTimeout);
        if (!focused) return std::nullopt;
        return codexWebAreaOnWindowAncestry(*focused, focusedWindow, reader);
    }

    // The one Codex web area between `start` and the focused window; none when the walk never
    // meets the window or meets two web areas.
    template <class Element>
    static std::optional<Element> codexWebAreaOnWindowAncestry(const Element& start, const Element& focusedWindow,
                                                               const AXReading<Element>& reader) {
        std::optional<Element> current = start;
        std::optional<Element> found;
        for (int examined = 0; examined < maxAncestry && current; ++examined) {
            if (isCodexWebArea(*current, reader)) {
                if (found) return std::nullopt;
                found = current;
            }
            if (reader.elementsEqual(*current, focusedWindow)) return found;
            current = reader.elementAttribute("AXParent", *current, readTimeout);
        }
        return std::nullopt;
    }

    // A bounded depth-first scan of the focused window for exactly one Codex web area.
    template <class Element>
    static std::optional<Element> uniqueCodexWebArea(const Element& focusedWindow, const AXReading<Element>& reader) {
        std::vector<std::pair<Element, int>> stack{{focusedWindow, 0}};
        int64_t visited = 0;
        std::optional<Element> found;
        while (!stack.empty()) {
            auto [element, depth] = std::move(stack.back());
            stack.pop_back();
            if (visited >= maxScanVisits) return std::nullopt;
            ++visited;
            if (isCodexWebArea(element, reader)) {
                if (found) return std::nullopt;
                found = std::move(element);
                continue;
            }
            if (depth > maxScanDepth) continue;
            const auto read = reader.childrenResult(element, readTimeout);
            const auto* children = read.template as<typename AXChildrenReadResult<Element>::Available>();
            if (!children || children->value.size() > maxScanChildren) continue;
            for (auto child = children->value.rbegin(); child != children->value.rend(); ++child) {
                stack.emplace_back(*child, depth + 1);
            }
        }
        return found;
    }

    template <class Element>
    static bool isCodexWebArea(const Element& element, const AXReading<Element>& reader) {
        const auto role = reader.stringAttribute("AXRole", element, readTimeout);
        if (!role || !text::canonicallyEquivalent(*role, "AXWebArea")) return false;
        const auto title = reader.stringAttribute("AXTitle", element, readTimeout).value_or("");
        return text::canonicallyEquivalent(CodexTranscriptExtractor::normalizedText(title), "codex");
    }

    // --- The reply around a selection end ---

    enum class Speaker { user, agent };

    template <class Element>
    struct ResponseScope {
        Element container;
        // The window's children from the user heading through the end control.
        std::vector<Element> elements;
        Element agentHeading;
        Element endControl;
        // Positions within the children window that was read.
        int64_t ownerIndex = 0;
        int64_t endIndex = 0;
        // Where that window starts among the container's children: positions of two scopes of
        // one container compare only once this is added.
        int64_t windowOffset = 0;

        int64_t ownerContainerIndex() const { return windowOffset + ownerIndex; }
        int64_t endContainerIndex() const { return windowOffset + endIndex; }
    };

    template <class Element>
    static std::optional<ResponseScope<Element>> responseScope(const Element& owner, const AXReading<Element>& reader) {
        Element current = owner;
        for (int level = 0; level < maxScopeLevels; ++level) {
            const auto parent = reader.elementAttribute("AXParent", current, readTimeout);
            if (!parent) return std::nullopt;
            const auto count = reader.childCount(*parent, readTimeout);
            const auto index = reader.childIndex(current, *parent, readTimeout);
            if (!count || !index || *index < 0 || *index >= *count) return std::nullopt;
            const auto window = scopeWindowRange(*index, *count);
            const auto children = reader.children(*parent, window, readTimeout);
            if (!children) return std::nullopt;
            const int64_t position = *index - window.lowerBound;
            if (position < 0 || position >= static_cast<int64_t>(children->size()) ||
                !reader.elementsEqual((*children)[static_cast<size_t>(position)], current)) {
                return std::nullopt;
            }
            const auto agent = nearestAgentHeadingIndex(position, *children, reader);
            const auto user = agent ? nearestUserHeadingIndex(*agent, *children, reader) : std::nullopt;
            const auto end = user ? responseEndIndex(position, *children, reader) : std::nullopt;
            if (agent && user && end) {
                const auto begin = children->begin();
                return ResponseScope<Element>{
                    .container = *parent,
                    .elements = std::vector<Element>(begin + *user, begin + *end + 1),
                    .agentHeading = (*children)[static_cast<size_t>(*agent)],
                    .endControl = (*children)[static_cast<size_t>(*end)],
                    .ownerIndex = position,
                    .endIndex = *end,
                    .windowOffset = window.lowerBound,
                };
            }
            current = *parent;
        }
        return std::nullopt;
    }

    // The children window read around a child at `index` of `count`: at most 240, normally 160
    // before it, shifted to stay inside the children.
    static AXIndexRange scopeWindowRange(int64_t index, int64_t count) {
        const int64_t upper = std::min(std::max(index - scopeWindowBeforeOwner, int64_t{0}) + scopeWindow, count);
        const int64_t lower = std::max(upper - scopeWindow, int64_t{0});
        return {.lowerBound = lower, .upperBound = upper};
    }

    template <class Element>
    static std::optional<Speaker> speakerHeading(const Element& element, const AXReading<Element>& reader) {
        const auto role = reader.stringAttribute("AXRole", element, readTimeout);
        if (!role || !text::canonicallyEquivalent(*role, "AXHeading")) return std::nullopt;
        const auto heading = firstNonEmptyString({"AXTitle", "AXValue", "AXDescription"}, element, reader);
        if (!heading) return std::nullopt;
        const auto normalized = CodexTranscriptExtractor::normalizedText(*heading);
        if (text::canonicallyEquivalent(normalized, "you said:")) return Speaker::user;
        if (text::canonicallyEquivalent(normalized, "chatgpt said:")) return Speaker::agent;
        return std::nullopt;
    }

    template <class Element>
    static std::optional<int64_t> nearestAgentHeadingIndex(int64_t position, const std::vector<Element>& children,
                                                           const AXReading<Element>& reader) {
        for (int64_t index = std::min(position, static_cast<int64_t>(children.size()) - 1); index >= 0; --index) {
            const auto speaker = speakerHeading(children[static_cast<size_t>(index)], reader);
            if (speaker == Speaker::agent) return index;
            if (speaker == Speaker::user) return std::nullopt;
        }
        return std::nullopt;
    }

    template <class Element>
    static std::optional<int64_t> nearestUserHeadingIndex(int64_t position, const std::vector<Element>& children,
                                                          const AXReading<Element>& reader) {
        if (position < 1) return std::nullopt;
        for (int64_t index = std::min(position, static_cast<int64_t>(children.size())) - 1; index >= 0; --index) {
            if (speakerHeading(children[static_cast<size_t>(index)], reader) == Speaker::user) return index;
        }
        return std::nullopt;
    }

    template <class Element>
    static std::optional<int64_t> responseEndIndex(int64_t position, const std::vector<Element>& children,
                                                   const AXReading<Element>& reader) {
        static constexpr std::array<std::string_view, 3> endControlRoles{"AXButton", "AXCheckBox", "AXPopUpButton"};
        for (int64_t index = std::max(position, int64_t{0}); index < static_cast<int64_t>(children.size()); ++index) {
            const auto& child = children[static_cast<size_t>(index)];
            const auto role = reader.stringAttribute("AXRole", child, readTimeout);
            const bool controlRole = role && std::any_of(endControlRoles.begin(), endControlRoles.end(),
                                                         [&](std::string_view wanted) {
                                                             return text::canonicallyEquivalent(*role, wanted);
                                                         });
            if (controlRole) {
                if (const auto label = firstNonEmptyString({"AXDescription", "AXTitle", "AXValue"}, child, reader)) {
                    const auto normalized = CodexTranscriptExtractor::normalizedText(*label);
                    for (const auto end : CodexTranscriptPageIdentifiers::agentEndControlLabels) {
                        if (text::canonicallyEquivalent(normalized, end)) return index;
                    }
                }
            }
            if (index > position && speakerHeading(child, reader) == Speaker::user) return std::nullopt;
        }
        return std::nullopt;
    }

    template <class Element>
    static std::optional<std::string> firstNonEmptyString(std::initializer_list<std::string_view> attributes,
                                                          const Element& element, const AXReading<Element>& reader) {
        for (const auto attribute : attributes) {
            const auto value = reader.stringAttributeResult(attribute, element, readTimeout).availableValue();
            if (!value) continue;
            const auto trimmed = text::trimmingWhiteSpaceAndNewlines(*value);
            if (!trimmed.empty()) return std::string(trimmed);
        }
        return std::nullopt;
    }
};

}  // namespace corvaline
