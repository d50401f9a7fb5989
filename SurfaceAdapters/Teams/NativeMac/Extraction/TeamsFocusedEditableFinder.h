#pragma once

// Finds the Teams message composer that has keyboard focus, a Chromium text area: the root
// itself, the focus path below the application's focused element (where the composer's own
// focus flag is not needed), else a bounded walk of the tree. Main thread, stateless.

#include "Accessibility/AXReading.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"
#include "SurfaceAdapters/ChatGPT/NativeMac/Extraction/SurfaceRectRules.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace corvaline {

class TeamsFocusedEditableFinder final {
public:
    TeamsFocusedEditableFinder() = delete;

    static constexpr float readTimeout = 0.02f;
    static constexpr std::string_view composeRole = "AXTextArea";
    // Depths 0 to 9 along the focus path.
    static constexpr int focusPathDepthLimit = 9;
    static constexpr size_t focusPathChildCap = 48;
    static constexpr int fallbackNodeBudget = 700;
    // Nodes deeper than this are tested but not expanded.
    static constexpr int fallbackExpansionDepthLimit = 13;
    static constexpr size_t fallbackChildCap = 64;

    template <class Element>
    struct FocusedEditableCandidate {
        Element element;
        // Always "AXTextArea".
        std::string role;
        // The four texts are empty when their reads failed.
        std::string description;
        std::string title;
        std::string placeholder;
        std::string domIdentifier;
        // Chromium's node identifier, untrimmed; absent when the read failed.
        std::optional<std::string> chromeAXNodeID;
        // Finite and non-empty, top-left origin.
        SuggestionRect frame;
    };

    template <class Element>
    static std::optional<FocusedEditableCandidate<Element>> find(const std::optional<Element>& root,
                                                                 const AXReading<Element>& reader) {
        if (!root) return std::nullopt;
        if (auto hit = candidate(*root, reader, false)) return hit;
        if (const auto focused = reader.elementAttribute("AXFocusedUIElement", *root, readTimeout)) {
            if (auto hit = findViaFocusPath(*focused, reader, 0, true)) return hit;
        }
        int visitedNodeCount = 0;
        return findByBoundedFallback(*root, reader, 0, visitedNodeCount);
    }

    // An enabled, editable text area with a usable frame. With `focusConfirmed` the caller has
    // established focus otherwise and the element's own focus flag is not read. Only an explicit
    // false of "AXEnabled" or "AXEditable" refuses: Chromium leaves them unreadable often.
    template <class Element>
    static std::optional<FocusedEditableCandidate<Element>> candidate(const Element& element,
                                                                      const AXReading<Element>& reader,
                                                                      bool focusConfirmed) {
        if (reader.stringAttribute("AXRole", element, readTimeout).value_or("") != composeRole) return std::nullopt;
        if (!focusConfirmed && reader.boolAttribute("AXFocused", element, readTimeout) != true) return std::nullopt;
        if (reader.boolAttribute("AXEnabled", element, readTimeout) == false) return std::nullopt;
        if (reader.boolAttribute("AXEditable", element, readTimeout) == false) return std::nullopt;
        const auto frame = reader.frame(element, readTimeout);
        if (!frame || !isFiniteNonEmpty(*frame)) return std::nullopt;
        auto description = reader.stringAttribute("AXDescription", element, readTimeout).value_or("");
        auto title = reader.stringAttribute("AXTitle", element, readTimeout).value_or("");
        auto placeholder = reader.stringAttribute("AXPlaceholderValue", element, readTimeout).value_or("");
        auto domIdentifier = reader.stringAttribute("AXDOMIdentifier", element, readTimeout).value_or("");
        return FocusedEditableCandidate<Element>{
            .element = element,
            .role = std::string(composeRole),
            .description = std::move(description),
            .title = std::move(title),
            .placeholder = std::move(placeholder),
            .domIdentifier = std::move(domIdentifier),
            .chromeAXNodeID = reader.stringAttribute("ChromeAXNodeId", element, readTimeout),
            .frame = suggestionRect(*frame)};
    }

private:
    // Only focused branches: the node's focused element, then its children that read focused.
    // Everything below the application's focused element counts as focused.
    template <class Element>
    static std::optional<FocusedEditableCandidate<Element>> findViaFocusPath(const Element& element,
                                                                             const AXReading<Element>& reader,
                                                                             int depth, bool focusConfirmed) {
        if (depth > focusPathDepthLimit) return std::nullopt;
        if (auto hit = candidate(element, reader, focusConfirmed)) return hit;
        if (const auto focused = reader.elementAttribute("AXFocusedUIElement", element, readTimeout)) {
            if (auto hit = findViaFocusPath(*focused, reader, depth + 1, true)) return hit;
        }
        const auto children = reader.children(element, readTimeout);
        if (!children) return std::nullopt;
        const size_t count = std::min(children->size(), focusPathChildCap);
        for (size_t position = 0; position < count; ++position) {
            const auto& child = (*children)[position];
            if (reader.boolAttribute("AXFocused", child, readTimeout) != true) continue;
            if (auto hit = findViaFocusPath(child, reader, depth + 1, true)) return hit;
        }
        return std::nullopt;
    }

    // Pre-order, one node budget for the whole walk; a node found here must read focused itself.
    template <class Element>
    static std::optional<FocusedEditableCandidate<Element>> findByBoundedFallback(const Element& element,
                                                                                  const AXReading<Element>& reader,
                                                                                  int depth, int& visitedNodeCount) {
        if (visitedNodeCount >= fallbackNodeBudget) return std::nullopt;
        ++visitedNodeCount;
        if (auto hit = candidate(element, reader, false)) return hit;
        if (depth > fallbackExpansionDepthLimit) return std::nullopt;
        const auto children = reader.children(element, readTimeout);
        if (!children) return std::nullopt;
        const size_t count = std::min(children->size(), fallbackChildCap);
        for (size_t position = 0; position < count; ++position) {
            if (auto hit = findByBoundedFallback((*children)[position], reader, depth + 1, visitedNodeCount)) {
                return hit;
            }
        }
        return std::nullopt;
    }
};

}  // namespace corvaline
