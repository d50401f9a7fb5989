#include "Apps/Claude/Extraction/ClaudeFocusedEditableFinder.h"

namespace corvaline {

std::optional<ClaudeFocusedEditableFinder::FocusedEditableCandidate> ClaudeFocusedEditableFinder::find(
    const std::optional<AXUIElement>& root, const Reader& reader) {
    if (!root) return std::nullopt;
    const auto window = reader.elementAttribute("AXFocusedWindow", *root, readTimeout);
    if (const auto focused = reader.elementAttribute("AXFocusedUIElement", *root, readTimeout)) {
        if (auto hit = findViaFocusPath(*focused, reader, 0, true, window)) return hit;
    }
    const SearchLimits application{14, 80, 900, false};
    int visited = 0;
    if (!window) return findByBoundedFallback(*root, reader, 0, visited, false, root, application);
    if (const auto focused = reader.elementAttribute("AXFocusedUIElement", *window, readTimeout)) {
        if (auto hit = findViaFocusPath(*focused, reader, 0, true, window)) return hit;
    }
    if (auto hit =
            findByBoundedFallback(*window, reader, 0, visited, false, window, SearchLimits{40, 160, 2400, true})) {
        return hit;
    }
    visited = 0;
    return findByBoundedFallback(*root, reader, 0, visited, false, window, application);
}

std::optional<ClaudeFocusedEditableFinder::FocusedEditableCandidate> ClaudeFocusedEditableFinder::candidate(
    const AXUIElement& element, const Reader& reader, bool focusConfirmed,
    const std::optional<AXUIElement>& transcriptRoot) {
    const auto text = [&](std::string_view attribute) {
        return reader.stringAttribute(attribute, element, readTimeout);
    };
    const auto role = text("AXRole");
    if (role != std::optional<std::string>("AXTextArea")) return std::nullopt;
    const bool focused = reader.boolAttribute("AXFocused", element, readTimeout) == true;
    if (reader.boolAttribute("AXEnabled", element, readTimeout) == false) return std::nullopt;
    if (reader.boolAttribute("AXEditable", element, readTimeout) == false) return std::nullopt;
    if (reader.isAttributeSettable("AXValue", element, readTimeout) != true) return std::nullopt;
    auto description = text("AXDescription");
    if (description != std::optional<std::string>(std::string(composerDescription))) return std::nullopt;
    auto classes = AgentChatStructureRules::domClasses(element, reader);
    const auto has = [&](std::string_view name) { return AgentChatStructureRules::hasClass(classes, name); };
    if (!has("ProseMirror") || !has("tiptap")) return std::nullopt;
    if (!focusConfirmed && !focused && !has("ProseMirror-focused")) return std::nullopt;
    const auto frame = reader.frame(element, readTimeout);
    if (!frame || !isFiniteNonEmpty(*frame)) return std::nullopt;
    auto placeholder = text("AXPlaceholderValue");
    if (!placeholder) placeholder = text("AXPlaceholder");
    return FocusedEditableCandidate{
        .element = element,
        .transcriptRoot = AgentChatStructureRules::resolvedTranscriptRoot(transcriptRoot, element, reader),
        .role = *role,
        .subrole = text("AXSubrole").value_or(""),
        .description = std::move(*description),
        .title = text("AXTitle").value_or(""),
        .placeholder = placeholder.value_or(""),
        .identifier = text("AXIdentifier").value_or(""),
        .help = text("AXHelp").value_or(""),
        .domClasses = std::move(classes),
        .frame = suggestionRect(*frame)};
}

std::optional<ClaudeFocusedEditableFinder::FocusedEditableCandidate> ClaudeFocusedEditableFinder::findViaFocusPath(
    const AXUIElement& element, const Reader& reader, int depth, bool focusConfirmed,
    const std::optional<AXUIElement>& transcriptRoot) {
    if (depth > 9) return std::nullopt;
    if (auto hit = candidate(element, reader, focusConfirmed, transcriptRoot)) return hit;
    if (const auto focused = reader.elementAttribute("AXFocusedUIElement", element, readTimeout)) {
        if (auto hit = findViaFocusPath(*focused, reader, depth + 1, true, transcriptRoot)) return hit;
    }
    const auto children = reader.childrenResult(element, readTimeout).availableValue();
    if (!children) return std::nullopt;
    const size_t count = std::min<size_t>(children->size(), 48);
    for (size_t position = 0; position < count; ++position) {
        const auto& child = (*children)[position];
        if (reader.boolAttribute("AXFocused", child, readTimeout) != true) continue;
        if (auto hit = findViaFocusPath(child, reader, depth + 1, true, transcriptRoot)) return hit;
    }
    if (focusConfirmed && AgentChatStructureRules::isWebArea(element, reader)) {
        int visited = 0;
        return findByBoundedFallback(element, reader, 0, visited, false, transcriptRoot,
                                     SearchLimits{36, 120, 1800, true});
    }
    return std::nullopt;
}

std::optional<ClaudeFocusedEditableFinder::FocusedEditableCandidate> ClaudeFocusedEditableFinder::findByBoundedFallback(
    const AXUIElement& element, const Reader& reader, int depth, int& visitedNodeCount, bool focusConfirmed,
    const std::optional<AXUIElement>& transcriptRoot, const SearchLimits& limits) {
    if (visitedNodeCount >= limits.nodeBudget) return std::nullopt;
    ++visitedNodeCount;
    if (auto hit = candidate(element, reader, focusConfirmed, transcriptRoot)) return hit;
    if (depth >= limits.maxDepth) return std::nullopt;
    const auto children = reader.childrenResult(element, readTimeout).availableValue();
    if (!children) return std::nullopt;
    const size_t count = children->size();
    const size_t limit = std::min(count, limits.childrenLimit);
    for (size_t step = 0; step < limit; ++step) {
        const size_t position = limits.searchChildrenFromEnd ? count - 1 - step : step;
        if (auto hit = findByBoundedFallback((*children)[position], reader, depth + 1, visitedNodeCount, focusConfirmed,
                                             transcriptRoot, limits)) {
            return hit;
        }
    }
    return std::nullopt;
}

}  // namespace corvaline
