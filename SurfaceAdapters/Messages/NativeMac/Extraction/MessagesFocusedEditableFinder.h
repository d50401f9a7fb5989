#pragma once

// Finds the focused Messages compose field: the root itself, the focus path from the root's
// focused element, else a bounded walk of the tree.

#include "Accessibility/AXReading.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"
#include "SurfaceAdapters/Common/Placement/SurfaceRectRules.h"

#include <algorithm>
#include <optional>
#include <string>

namespace corvaline {

class MessagesFocusedEditableFinder final {
public:
    MessagesFocusedEditableFinder() = delete;

    static constexpr float structureReadTimeout = 0.02f;
    static constexpr std::string_view composeIdentifier = "messageBodyField";

    // String attributes that are missing or whose read failed are empty.
    template <class Element>
    struct FocusedEditableCandidate {
        Element element;
        std::string role;
        std::string description;
        std::string placeholder;
        std::string identifier;
        std::string help;
        SuggestionRect frame;
    };

    template <class Element>
    static std::optional<FocusedEditableCandidate<Element>> find(const std::optional<Element>& root,
                                                                 const AXReading<Element>& reader) {
        if (!root) return std::nullopt;
        if (auto hit = candidate(*root, reader, false)) return hit;
        if (const auto focused = reader.elementAttribute("AXFocusedUIElement", *root, structureReadTimeout)) {
            if (auto hit = findViaFocusPath(*focused, reader, 0, true)) return hit;
        }
        int visited = 0;
        return findByBoundedFallback(*root, reader, 0, visited);
    }

    template <class Element>
    static std::optional<FocusedEditableCandidate<Element>> candidate(const Element& element,
                                                                      const AXReading<Element>& reader,
                                                                      bool focusConfirmed) {
        const auto role = reader.stringAttribute("AXRole", element, structureReadTimeout);
        if (role != std::optional<std::string>("AXTextField")) return std::nullopt;
        if (!focusConfirmed && reader.boolAttribute("AXFocused", element, structureReadTimeout) != true) {
            return std::nullopt;
        }
        if (reader.boolAttribute("AXEnabled", element, structureReadTimeout) == false) return std::nullopt;
        const auto frame = reader.frame(element, structureReadTimeout);
        if (!frame || !isFiniteNonEmpty(*frame)) return std::nullopt;
        const auto identifier = reader.stringAttribute("AXIdentifier", element, structureReadTimeout);
        if (identifier != std::optional<std::string>(std::string(composeIdentifier))) return std::nullopt;
        const auto text = [&](std::string_view attribute) {
            return reader.stringAttribute(attribute, element, structureReadTimeout).value_or("");
        };
        return FocusedEditableCandidate<Element>{.element = element,
                                                 .role = *role,
                                                 .description = text("AXDescription"),
                                                 .placeholder = text("AXPlaceholderValue"),
                                                 .identifier = *identifier,
                                                 .help = text("AXHelp"),
                                                 .frame = suggestionRect(*frame)};
    }

private:
    template <class Element>
    static std::optional<FocusedEditableCandidate<Element>> findViaFocusPath(const Element& element,
                                                                             const AXReading<Element>& reader,
                                                                             int depth, bool focusConfirmed) {
        if (depth > 9) return std::nullopt;
        if (auto hit = candidate(element, reader, focusConfirmed)) return hit;
        if (const auto focused = reader.elementAttribute("AXFocusedUIElement", element, structureReadTimeout)) {
            if (auto hit = findViaFocusPath(*focused, reader, depth + 1, true)) return hit;
        }
        if (const auto children = reader.children(element, structureReadTimeout)) {
            const size_t count = std::min<size_t>(children->size(), 48);
            for (size_t position = 0; position < count; ++position) {
                const auto& child = (*children)[position];
                if (reader.boolAttribute("AXFocused", child, structureReadTimeout) != true) continue;
                if (auto hit = findViaFocusPath(child, reader, depth + 1, true)) return hit;
            }
        }
        return std::nullopt;
    }

    template <class Element>
    static std::optional<FocusedEditableCandidate<Element>> findByBoundedFallback(const Element& element,
                                                                                  const AXReading<Element>& reader,
                                                                                  int depth, int& visitedNodeCount) {
        if (visitedNodeCount > 699) return std::nullopt;
        ++visitedNodeCount;
        if (auto hit = candidate(element, reader, false)) return hit;
        if (depth <= 13) {
            if (const auto children = reader.children(element, structureReadTimeout)) {
                const size_t count = std::min<size_t>(children->size(), 64);
                for (size_t position = 0; position < count; ++position) {
                    if (auto hit = findByBoundedFallback((*children)[position], reader, depth + 1, visitedNodeCount)) {
                        return hit;
                    }
                }
            }
        }
        return std::nullopt;
    }
};

}  // namespace corvaline
