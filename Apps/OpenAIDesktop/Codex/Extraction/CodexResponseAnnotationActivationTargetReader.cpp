#include "Apps/OpenAIDesktop/Codex/Extraction/CodexResponseAnnotationActivationTargetReader.h"

#include "Accessibility/LiveAXReader.h"
#include "Apps/OpenAIDesktop/Codex/Extraction/CodexResponseSelectionCaptureReader.h"
#include "Apps/OpenAIDesktop/Codex/Extraction/CodexResponseSelectionCaptureStore.h"
#include "Platform/Accessibility/AXRequests.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

namespace corvaline {

namespace {

using TargetReader = CodexResponseAnnotationActivationTargetReader;
constexpr std::string_view addToChat = "Add to chat";

// The process matches and the focused window can be read: the window.
std::optional<AXUIElement> commonStart(const std::optional<AXUIElement>& root, int32_t processIdentifier) {
    if (processIdentifier < 1 || !root) return std::nullopt;
    if (CodexResponseSelectionCaptureReader::processIdentifier(root) != processIdentifier) return std::nullopt;
    return LiveAXReader().elementAttribute("AXFocusedWindow", *root, TargetReader::readTimeout);
}

bool hasAction(const AXUIElement& element, std::string_view action) {
    ax::setMessagingTimeout(element, TargetReader::readTimeout);
    const auto answer = ax::copyActionNames(element);
    const auto* names = answer.error == ax::success && answer.value ? answer.value->asList() : nullptr;
    if (!names) return false;
    return std::any_of(names->begin(), names->end(), [&](const ax::Value& name) {
        const auto* text = name.asString();
        return text && *text == action;
    });
}

}  // namespace

bool CodexResponseAnnotationActivationTargetReader::hasButtonSize(double width, double height) {
    return width >= 30 && width <= 240 && height >= 20 && height <= 60;
}

bool CodexResponseAnnotationActivationTargetReader::isExactAddToChatButton(const AXUIElement& element,
                                                                           const AXReading<AXUIElement>& reader) {
    if (reader.stringAttribute("AXRole", element, readTimeout) != "AXButton") return false;
    if (reader.boolAttribute("AXEnabled", element, readTimeout) == false) return false;
    const auto title = reader.stringAttribute("AXTitle", element, readTimeout).value_or("");
    const auto description = reader.stringAttribute("AXDescription", element, readTimeout).value_or("");
    const bool labelled = (title == addToChat && description.empty()) || (description == addToChat && title.empty());
    return labelled && hasAction(element, "AXPress");
}

bool CodexResponseAnnotationActivationTargetReader::isSelectedTextOverlay(const AXUIElement& element,
                                                                          const AXReading<AXUIElement>& reader) {
    static constexpr std::array<std::string_view, 3> overlayClasses{"pointer-events-none", "fixed", "z-50"};
    const auto classes = reader.stringListAttribute("AXDOMClassList", element, readTimeout).value_or(std::vector<std::string>{});
    return std::all_of(overlayClasses.begin(), overlayClasses.end(), [&](std::string_view wanted) {
        return std::find(classes.begin(), classes.end(), wanted) != classes.end();
    });
}

std::optional<AXUIElement> CodexResponseAnnotationActivationTargetReader::addToChatButton(
    const AXUIElement& hit, const AXReading<AXUIElement>& reader) {
    std::optional<AXUIElement> current = hit;
    for (int step = 0; step <= buttonAncestors && current; ++step) {
        if (isExactAddToChatButton(*current, reader)) return current;
        if (step == buttonAncestors) break;
        current = reader.elementAttribute("AXParent", *current, readTimeout);
    }
    return std::nullopt;
}

std::optional<AXUIElement> CodexResponseAnnotationActivationTargetReader::selectedTextOverlayAncestor(
    const AXUIElement& button, const AXReading<AXUIElement>& reader) {
    auto current = reader.elementAttribute("AXParent", button, readTimeout);
    for (int step = 0; step < overlayAncestors && current; ++step) {
        if (isSelectedTextOverlay(*current, reader)) return current;
        current = reader.elementAttribute("AXParent", *current, readTimeout);
    }
    return std::nullopt;
}

std::optional<std::vector<AXUIElement>> CodexResponseAnnotationActivationTargetReader::exactAddToChatButtons(
    const AXUIElement& overlay, const AXReading<AXUIElement>& reader) {
    const auto children = reader.childrenResult(overlay, readTimeout);
    const auto* available = children.as<AXChildrenReadResult<AXUIElement>::Available>();
    if (!available || available->value.size() > maxChildren) return std::nullopt;
    std::vector<AXUIElement> buttons;
    for (const auto& child : available->value) {
        if (isExactAddToChatButton(child, reader)) buttons.push_back(child);
    }
    return buttons;
}

std::optional<AXUIElement> CodexResponseAnnotationActivationTargetReader::uniqueSelectedTextOverlay(
    const AXUIElement& parent, const AXReading<AXUIElement>& reader) {
    const auto children = reader.childrenResult(parent, readTimeout);
    const auto* available = children.as<AXChildrenReadResult<AXUIElement>::Available>();
    if (!available || available->value.size() > maxChildren) return std::nullopt;
    std::optional<AXUIElement> found;
    for (const auto& child : available->value) {
        if (!isSelectedTextOverlay(child, reader)) continue;
        if (found) return std::nullopt;
        found = child;
    }
    return found;
}

std::optional<CodexResponseAnnotationActivationTargetProof> CodexResponseAnnotationActivationTargetReader::currentProof(
    const std::optional<AXUIElement>& root, int32_t processIdentifier) {
    const auto window = commonStart(root, processIdentifier);
    if (!window) return std::nullopt;
    const LiveAXReader reader;
    const auto webArea = CodexResponseSelectionCaptureReader::focusedCodexWebArea(*root, *window, reader);
    if (!webArea) return std::nullopt;
    const auto children = reader.childrenResult(*webArea, readTimeout);
    const auto* available = children.as<AXChildrenReadResult<AXUIElement>::Available>();
    if (!available || available->value.size() != 1) return std::nullopt;
    const auto overlay = uniqueSelectedTextOverlay(available->value.front(), reader);
    if (!overlay) return std::nullopt;
    const auto buttons = exactAddToChatButtons(*overlay, reader);
    if (!buttons || buttons->size() != 1) return std::nullopt;
    const auto frame = reader.frame(buttons->front(), readTimeout);
    if (!frame || !hasButtonSize(frame->size.width, frame->size.height)) return std::nullopt;
    return CodexResponseAnnotationActivationTargetProof{
        .processIdentifier = processIdentifier,
        .focusedWindowIdentity = CodexResponseSelectionCaptureStore::windowIdentity(*window),
        .minX = frame->origin.x,
        .minY = frame->origin.y,
        .maxX = frame->origin.x + frame->size.width,
        .maxY = frame->origin.y + frame->size.height,
    };
}

bool CodexResponseAnnotationActivationTargetReader::isProvenAddToChatTarget(const std::optional<AXUIElement>& root,
                                                                            int32_t processIdentifier, double screenX,
                                                                            double screenY) {
    if (!std::isfinite(screenX) || !std::isfinite(screenY)) return false;
    const auto window = commonStart(root, processIdentifier);
    if (!window) return false;
    ax::setMessagingTimeout(*root, readTimeout);
    const auto hit = ax::copyElementAtPosition(*root, static_cast<float>(screenX), static_cast<float>(screenY));
    const auto* hitElement = hit.error == ax::success && hit.value ? hit.value->asElement() : nullptr;
    if (!hitElement) return false;
    const LiveAXReader reader;
    const auto button = addToChatButton(*hitElement, reader);
    if (!button) return false;
    const auto buttonWindow = reader.elementAttribute("AXWindow", *button, readTimeout);
    if (!buttonWindow || !reader.elementsEqual(*buttonWindow, *window)) return false;
    const auto frame = reader.frame(*button, readTimeout);
    if (!frame || !hasButtonSize(frame->size.width, frame->size.height)) return false;
    const double minX = frame->origin.x - 1;
    const double minY = frame->origin.y - 1;
    const double maxX = frame->origin.x + frame->size.width + 1;
    const double maxY = frame->origin.y + frame->size.height + 1;
    if (screenX < minX || screenX >= maxX || screenY < minY || screenY >= maxY) return false;
    const auto overlay = selectedTextOverlayAncestor(*button, reader);
    if (!overlay) return false;
    const auto buttons = exactAddToChatButtons(*overlay, reader);
    return buttons && buttons->size() == 1 && reader.elementsEqual(buttons->front(), *button);
}

bool CodexResponseAnnotationActivationTargetReader::matches(const CodexResponseAnnotationActivationTargetProof& proof,
                                                            const std::optional<AXUIElement>& root,
                                                            int32_t processIdentifier, double screenX, double screenY) {
    if (processIdentifier != proof.processIdentifier || !std::isfinite(screenX) || !std::isfinite(screenY)) {
        return false;
    }
    if (screenX < proof.minX - 1 || screenX > proof.maxX + 1 || screenY < proof.minY - 1 || screenY > proof.maxY + 1) {
        return false;
    }
    const auto window = commonStart(root, processIdentifier);
    return window && CodexResponseSelectionCaptureStore::windowIdentity(*window) == proof.focusedWindowIdentity;
}

}  // namespace corvaline
