#include "Apps/OpenAIDesktop/ChatGPT/Extraction/ChatGPTFocusedEditableFinder.h"

#include <algorithm>

namespace corvaline {

std::optional<ChatGPTFocusedEditableFinder::Candidate> ChatGPTFocusedEditableFinder::find(
    const std::optional<AXUIElement>& root, const Reader& reader) {
    if (!root) return std::nullopt;
    const auto window = reader.elementAttribute("AXFocusedWindow", *root, readTimeout);
    const auto rootFocused = reader.elementAttribute("AXFocusedUIElement", *root, readTimeout);
    const auto windowFocused =
        window ? reader.elementAttribute("AXFocusedUIElement", *window, readTimeout) : std::nullopt;
    const auto p1 = rootFocused ? permission(*rootFocused, reader, true) : Permission::absent;
    const auto p2 = windowFocused ? permission(*windowFocused, reader, true) : Permission::absent;
    const bool pathAllows = combinedAllows(p1, p2, false);

    if (rootFocused) {
        if (auto hit = findViaFocusPath(*rootFocused, reader, 0, true, pathAllows, window)) return hit;
    }
    const bool noFocusedElement = !rootFocused && !windowFocused;
    if (window) {
        if (windowFocused) {
            if (auto hit = findViaFocusPath(*windowFocused, reader, 0, true, pathAllows, window)) return hit;
        }
        const bool allows = combinedAllows(p1, p2, noFocusedElement && mayStandInForComposer(*window, reader));
        int visited = 0;
        if (auto hit = findByBoundedFallback(*window, reader, 0, visited, false, allows, window,
                                             SearchLimits{40, 160, 2400, true})) {
            return hit;
        }
    }
    const bool allows = combinedAllows(p1, p2, noFocusedElement && mayStandInForComposer(*root, reader));
    int visited = 0;
    return findByBoundedFallback(*root, reader, 0, visited, false, allows, window ? window : root,
                                 SearchLimits{14, 80, 900, false});
}

std::optional<ChatGPTFocusedEditableFinder::Candidate> ChatGPTFocusedEditableFinder::focusedCandidate(
    const AXUIElement& element, const std::optional<AXUIElement>& transcriptRoot, const Reader& reader) {
    return candidate(element, reader, true, false, transcriptRoot);
}

std::optional<ChatGPTFocusedEditableFinder::Candidate> ChatGPTFocusedEditableFinder::candidate(
    const AXUIElement& element, const Reader& reader, bool focusConfirmed, bool allowUnfocusedComposerFallback,
    const std::optional<AXUIElement>& transcriptRoot) {
    const auto role = string("AXRole", element, reader);
    if (role != "AXTextArea") return std::nullopt;
    const bool focused = reader.boolAttribute("AXFocused", element, readTimeout) == true;
    if (reader.boolAttribute("AXEnabled", element, readTimeout) == false) return std::nullopt;
    if (reader.boolAttribute("AXEditable", element, readTimeout) == false) return std::nullopt;
    if (reader.isAttributeSettable("AXValue", element, readTimeout) != true) return std::nullopt;
    auto description = string("AXDescription", element, reader);
    auto domIdentifier = string("AXDOMIdentifier", element, reader);
    auto classes = domClasses(element, reader);
    if (!hasChatGPTComposerIdentity(domIdentifier, classes)) return std::nullopt;
    if (!hasComposerFormAncestor(element, reader)) return std::nullopt;
    if (!focusConfirmed && !focused && !allowUnfocusedComposerFallback) return std::nullopt;
    const auto frame = reader.frame(element, readTimeout);
    if (!frame || !isFiniteNonEmpty(*frame)) return std::nullopt;
    auto placeholder = reader.stringAttribute("AXPlaceholderValue", element, readTimeout);
    if (!placeholder) placeholder = reader.stringAttribute("AXPlaceholder", element, readTimeout);
    return Candidate{.element = element,
                     .transcriptRoot = resolvedTranscriptRoot(transcriptRoot, element, reader),
                     .role = role,
                     .subrole = string("AXSubrole", element, reader),
                     .description = std::move(description),
                     .title = string("AXTitle", element, reader),
                     .placeholder = placeholder.value_or(""),
                     .identifier = string("AXIdentifier", element, reader),
                     .domIdentifier = std::move(domIdentifier),
                     .help = string("AXHelp", element, reader),
                     .domClasses = std::move(classes),
                     .frame = suggestionRect(*frame)};
}

ChatGPTFocusedEditableFinder::FocusStep ChatGPTFocusedEditableFinder::alongFocus(
    const AXUIElement& element, const Reader& reader, FunctionRef<std::optional<Candidate>(const AXUIElement&)> follow) {
    if (const auto focused = reader.elementAttribute("AXFocusedUIElement", element, readTimeout)) {
        if (auto hit = follow(*focused)) return {.hit = std::move(hit), .childrenRead = false};
    }
    const auto children = reader.children(element, readTimeout);
    if (!children) return {};
    const size_t count = std::min<size_t>(children->size(), 48);
    for (size_t position = 0; position < count; ++position) {
        const auto& child = (*children)[position];
        if (reader.boolAttribute("AXFocused", child, readTimeout) != true) continue;
        if (auto hit = follow(child)) return {.hit = std::move(hit), .childrenRead = true};
    }
    return {.hit = std::nullopt, .childrenRead = true};
}

std::optional<ChatGPTFocusedEditableFinder::Candidate> ChatGPTFocusedEditableFinder::retainedCandidateViaFocusPath(
    const AXUIElement& element, const AXUIElement& target, const Reader& reader, int depth, bool focusConfirmed,
    bool allowUnfocusedComposerFallback, const std::optional<AXUIElement>& transcriptRoot) {
    if (depth > 9) return std::nullopt;
    if (isAncestor(target, element, reader)) {
        if (auto hit = candidate(target, reader, focusConfirmed, allowUnfocusedComposerFallback, transcriptRoot)) {
            return hit;
        }
    }
    return alongFocus(element, reader, [&](const AXUIElement& next) {
               return retainedCandidateViaFocusPath(next, target, reader, depth + 1, true, false, transcriptRoot);
           })
        .hit;
}

bool ChatGPTFocusedEditableFinder::hasChatGPTComposerIdentity(std::string_view domIdentifier,
                                                              const std::vector<std::string>& classes) {
    return domIdentifier == "prompt-textarea" || hasClass(classes, "ProseMirror") ||
           hasClass(classes, "ProseMirror-focused");
}

bool ChatGPTFocusedEditableFinder::containsWebArea(const AXUIElement& element, const Reader& reader) {
    int visited = 0;
    return containsWebArea(element, reader, 0, visited);
}

std::string ChatGPTFocusedEditableFinder::string(std::string_view attribute, const AXUIElement& element,
                                                 const Reader& reader) {
    return reader.stringAttribute(attribute, element, readTimeout).value_or("");
}

bool ChatGPTFocusedEditableFinder::combinedAllows(Permission first, Permission second, bool defaultAllows) {
    if (first == Permission::deny || second == Permission::deny) return false;
    if (first == Permission::allow || second == Permission::allow) return true;
    return defaultAllows;
}

bool ChatGPTFocusedEditableFinder::mayStandInForComposer(const AXUIElement& container, const Reader& reader) {
    if (!containsWebArea(container, reader)) return false;
    int visited = 0;
    return !focusedDescendantVetoes(container, reader, 0, visited, true);
}

std::optional<ChatGPTFocusedEditableFinder::Candidate> ChatGPTFocusedEditableFinder::findViaFocusPath(
    const AXUIElement& element, const Reader& reader, int depth, bool focusConfirmed, bool allow,
    const std::optional<AXUIElement>& transcriptRoot) {
    if (depth > 9) return std::nullopt;
    if (auto hit = candidate(element, reader, focusConfirmed, allow, transcriptRoot)) return hit;
    const auto follow = [&](const AXUIElement& next) {
        const bool nextAllows = allow && permission(next, reader, false) != Permission::deny;
        return findViaFocusPath(next, reader, depth + 1, true, nextAllows, transcriptRoot);
    };
    // Unreadable children end the path before the fallback.
    auto step = alongFocus(element, reader, follow);
    if (step.hit || !step.childrenRead) return std::move(step.hit);
    if (focusConfirmed && isWebArea(element, reader)) {
        int vetoVisited = 0;
        if (!focusedDescendantVetoes(element, reader, depth, vetoVisited, true)) {
            int visited = 0;
            return findByBoundedFallback(element, reader, 0, visited, false, allow, transcriptRoot,
                                         SearchLimits{36, 120, 1800, true});
        }
    }
    return std::nullopt;
}

std::optional<ChatGPTFocusedEditableFinder::Candidate> ChatGPTFocusedEditableFinder::findByBoundedFallback(
    const AXUIElement& element, const Reader& reader, int depth, int& visitedNodeCount, bool focusConfirmed, bool allow,
    const std::optional<AXUIElement>& transcriptRoot, const SearchLimits& limits) {
    if (visitedNodeCount >= limits.nodeBudget) return std::nullopt;
    ++visitedNodeCount;
    if (auto hit = candidate(element, reader, focusConfirmed, allow, transcriptRoot)) return hit;
    if (depth >= limits.maxDepth) return std::nullopt;
    const auto children = reader.children(element, readTimeout);
    if (!children) return std::nullopt;
    const auto search = [&](size_t position) {
        return findByBoundedFallback((*children)[position], reader, depth + 1, visitedNodeCount, focusConfirmed, allow,
                                     transcriptRoot, limits);
    };
    const size_t count = children->size();
    const size_t limit = std::min(count, limits.childrenLimit);
    if (limits.searchChildrenFromEnd) {
        // The last ones first, then every other child from the start: all stay reachable.
        for (size_t step = 0; step < limit; ++step) {
            if (auto hit = search(count - 1 - step)) return hit;
        }
        for (size_t position = 0; position < count - limit; ++position) {
            if (auto hit = search(position)) return hit;
        }
    } else {
        for (size_t position = 0; position < limit; ++position) {
            if (auto hit = search(position)) return hit;
        }
    }
    return std::nullopt;
}

bool ChatGPTFocusedEditableFinder::isChatGPTComposerFocusSource(const AXUIElement& element, std::string_view role,
                                                                const Reader& reader) {
    return role == "AXTextArea" &&
           hasChatGPTComposerIdentity(string("AXDOMIdentifier", element, reader), domClasses(element, reader)) &&
           hasComposerFormAncestor(element, reader);
}

ChatGPTFocusedEditableFinder::Permission ChatGPTFocusedEditableFinder::permission(const AXUIElement& element,
                                                                                  const Reader& reader,
                                                                                  bool checkingFocusedDescendants) {
    const auto role = string("AXRole", element, reader);
    const auto vetoed = [&] {
        int visited = 0;
        return focusedDescendantVetoes(element, reader, 0, visited, true);
    };
    if (role == "AXWebArea") {
        return checkingFocusedDescendants && vetoed() ? Permission::deny : Permission::allow;
    }
    if (isChatGPTComposerFocusSource(element, role, reader)) return Permission::allow;
    static constexpr std::array<std::string_view, 10> controls = {
        "AXTextArea", "AXTextField", "AXButton", "AXCheckBox", "AXComboBox",
        "AXLink", "AXMenuButton", "AXPopUpButton", "AXRadioButton", "AXSlider"};
    if (std::find(controls.begin(), controls.end(), role) != controls.end()) return Permission::deny;
    if (hasWebAreaAncestor(element, reader)) return Permission::allow;
    static constexpr std::array<std::string_view, 4> containers = {"AXApplication", "AXWindow", "AXGroup",
                                                                   "AXScrollArea"};
    if (std::find(containers.begin(), containers.end(), role) == containers.end()) return Permission::deny;
    if (checkingFocusedDescendants && vetoed()) return Permission::deny;
    return containsWebArea(element, reader) ? Permission::allow : Permission::deny;
}

bool ChatGPTFocusedEditableFinder::focusedDescendantVetoes(const AXUIElement& element, const Reader& reader, int depth,
                                                           int& visitedNodeCount, bool followFocusedElement) {
    if (depth > 40) return false;
    if (visitedNodeCount > 2399) return true;
    ++visitedNodeCount;
    if (followFocusedElement) {
        if (const auto focused = reader.elementAttribute("AXFocusedUIElement", element, readTimeout)) {
            if (permission(*focused, reader, false) == Permission::deny) return true;
            return focusedDescendantVetoes(*focused, reader, depth + 1, visitedNodeCount, false);
        }
    }
    const auto children = reader.children(element, readTimeout);
    if (!children) return false;
    const auto scanChild = [&](const AXUIElement& child) {
        if (visitedNodeCount > 2399) return true;
        if (reader.boolAttribute("AXFocused", child, readTimeout) == true &&
            permission(child, reader, false) == Permission::deny) {
            return true;
        }
        return focusedDescendantVetoes(child, reader, depth + 1, visitedNodeCount, true);
    };
    const size_t count = children->size();
    const size_t limit = std::min<size_t>(count, 160);
    for (size_t step = 0; step < limit; ++step) {
        if (scanChild((*children)[count - 1 - step])) return true;
    }
    for (size_t position = 0; position < count - limit; ++position) {
        if (scanChild((*children)[position])) return true;
    }
    return false;
}

bool ChatGPTFocusedEditableFinder::containsWebArea(const AXUIElement& element, const Reader& reader, int depth,
                                                   int& visitedNodeCount) {
    if (depth > 40 || visitedNodeCount > 2399) return false;
    ++visitedNodeCount;
    if (isWebArea(element, reader)) return true;
    const auto children = reader.children(element, readTimeout);
    if (!children) return false;
    const size_t count = std::min<size_t>(children->size(), 160);
    for (size_t position = 0; position < count; ++position) {
        if (containsWebArea((*children)[position], reader, depth + 1, visitedNodeCount)) return true;
    }
    return false;
}

bool ChatGPTFocusedEditableFinder::hasAncestor(const AXUIElement& element, const Reader& reader,
                                               FunctionRef<bool(const AXUIElement&)> matches) {
    auto current = reader.elementAttribute("AXParent", element, readTimeout);
    for (int step = 0; step < 10 && current; ++step) {
        if (matches(*current)) return true;
        current = reader.elementAttribute("AXParent", *current, readTimeout);
    }
    return false;
}

bool ChatGPTFocusedEditableFinder::hasComposerFormAncestor(const AXUIElement& element, const Reader& reader) {
    return hasAncestor(element, reader, [&](const AXUIElement& ancestor) {
        return string("AXRole", ancestor, reader) == "AXGroup" &&
               string("AXSubrole", ancestor, reader) == "AXLandmarkForm";
    });
}

bool ChatGPTFocusedEditableFinder::hasWebAreaAncestor(const AXUIElement& element, const Reader& reader) {
    return hasAncestor(element, reader, [&](const AXUIElement& ancestor) { return isWebArea(ancestor, reader); });
}

}  // namespace corvaline
