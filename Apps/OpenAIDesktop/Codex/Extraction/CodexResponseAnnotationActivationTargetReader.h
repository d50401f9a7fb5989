#pragma once

// Where the "Add to chat" button of Codex's selected-text overlay is, and whether a point of the
// screen is on it. Only the exact shape counts: one overlay, one enabled button that can be
// pressed, titled or described (not both) exactly "Add to chat", of a plausible size. Every read
// has a 0.02 s timeout and every failure is a refusal.

#include "Accessibility/AXReading.h"
#include "Accessibility/AXUIElement.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvaline {

struct CodexResponseAnnotationActivationTargetProof {
    int32_t processIdentifier = 0;
    // The focused window's hash in lower-case hexadecimal when the proof was taken.
    std::string focusedWindowIdentity;
    // The button's frame, screen coordinates with y growing downwards.
    double minX = 0;
    double minY = 0;
    double maxX = 0;
    double maxY = 0;
    bool operator==(const CodexResponseAnnotationActivationTargetProof&) const = default;
};

class CodexResponseAnnotationActivationTargetReader final {
public:
    CodexResponseAnnotationActivationTargetReader() = delete;

    static constexpr float readTimeout = 0.02f;
    static constexpr size_t maxChildren = 64;
    static constexpr int buttonAncestors = 11;
    static constexpr int overlayAncestors = 12;

    // From the proof alone, then the process and the focused window: no tree walk.
    static bool matches(const CodexResponseAnnotationActivationTargetProof& proof,
                        const std::optional<AXUIElement>& root, int32_t processIdentifier, double screenX,
                        double screenY);
    // A hit test at the point and a proof of the button found there.
    static bool isProvenAddToChatTarget(const std::optional<AXUIElement>& root, int32_t processIdentifier,
                                        double screenX, double screenY);
    static std::optional<CodexResponseAnnotationActivationTargetProof> currentProof(
        const std::optional<AXUIElement>& root, int32_t processIdentifier);

    static bool isExactAddToChatButton(const AXUIElement& element, const AXReading<AXUIElement>& reader);
    static bool isSelectedTextOverlay(const AXUIElement& element, const AXReading<AXUIElement>& reader);
    static std::optional<AXUIElement> addToChatButton(const AXUIElement& hit, const AXReading<AXUIElement>& reader);
    static std::optional<AXUIElement> selectedTextOverlayAncestor(const AXUIElement& button,
                                                                  const AXReading<AXUIElement>& reader);
    // Absent when the children cannot be read or are more than 64.
    static std::optional<std::vector<AXUIElement>> exactAddToChatButtons(const AXUIElement& overlay,
                                                                         const AXReading<AXUIElement>& reader);
    static std::optional<AXUIElement> uniqueSelectedTextOverlay(const AXUIElement& parent,
                                                                const AXReading<AXUIElement>& reader);
    // A frame 30 to 240 points wide and 20 to 60 high, bounds included.
    static bool hasButtonSize(double width, double height);
};

}  // namespace corvaline
