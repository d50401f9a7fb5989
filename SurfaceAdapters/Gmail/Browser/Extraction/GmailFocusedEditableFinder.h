#pragma once

// Finds the focused Gmail compose body inside a browser: the focus chain first, then bounded
// walks of the tree. Every walk has a depth, a node budget and a number of children it takes.

#include "Accessibility/AXReading.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"
#include "SurfaceAdapters/Common/Placement/SurfaceRectRules.h"
#include "SurfaceAdapters/Common/Browser/BrowserHostURLExtractor.h"
#include "SurfaceAdapters/Gmail/Browser/Extraction/GmailBrowserURLExtractor.h"
#include "SurfaceAdapters/Gmail/Browser/Extraction/GmailScopedStructureSearch.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvaline {

class GmailFocusedEditableFinder final {
public:
    GmailFocusedEditableFinder() = delete;

    static constexpr float readTimeout = 0.02f;
    static constexpr float windowReadTimeout = 0.05f;
    static constexpr size_t focusChainLength = 28;
    static constexpr int webAreaMaximumDepth = 10;
    static constexpr int64_t webAreaNodeBudget = 600;
    static constexpr int editableMaximumDepth = 34;
    static constexpr int64_t editableNodeBudget = 2400;
    static constexpr size_t childrenPerNode = 220;
    static constexpr double webAreaFrameSlack = 24;
    static constexpr std::array<std::string_view, 6> baselineComposerClasses = {"Am",       "aiL",    "Al",
                                                                               "editable", "LW-avf", "tS-tW"};

    template <class Element>
    struct FocusedEditableCandidate {
        Element element;
        Element webArea;
        std::string role{};
        std::string bodyDescription{};
        std::string domIdentifier{};
        std::vector<std::string> composerDOMClasses{};
        std::string composerAXIdentity{};
        std::string webAreaAXIdentity{};
        std::string windowAXIdentity{};
        std::string pageURL{};
        std::string webAreaTitle{};
        SuggestionRect frame;
        std::string windowTitle{};
        std::optional<SuggestionRect> windowFrame{};
        std::string finderStrategy{};
    };

    template <class Element>
    static std::optional<FocusedEditableCandidate<Element>> find(const std::optional<Element>& root,
                                                                 GmailBrowserKind /*browserKind*/,
                                                                 const std::optional<std::string>& pageURL,
                                                                 const AXReading<Element>& reader) {
        if (!root || !pageURL) return std::nullopt;
        const auto normalized = BrowserHostURLExtractor::normalizedURLString(std::string_view(*pageURL));
        if (!normalized || !GmailBrowserURLExtractor::isGmailURL(*normalized)) return std::nullopt;
        const auto focused = reader.elementAttribute("AXFocusedUIElement", *root, readTimeout);
        const auto focusedWindow = reader.elementAttribute("AXFocusedWindow", *root, readTimeout);
        if (focused) {
            if (auto hit = findViaFocusChain(*focused, *root, focusedWindow, *normalized, reader, "focusedElement.chain")) {
                return hit;
            }
        }
        if (focusedWindow) {
            if (const auto windowFocus = reader.elementAttribute("AXFocusedUIElement", *focusedWindow, readTimeout)) {
                if (auto hit = findViaFocusChain(*windowFocus, *root, focusedWindow, *normalized, reader,
                                                 "focusedWindow.focusedElement.chain")) {
                    return hit;
                }
            }
        }
        std::vector<Element> fallbackRoots;
        if (focusedWindow) fallbackRoots.push_back(*focusedWindow);
        if (focused && !isBroadTraversalRoot(*focused, reader)) fallbackRoots.push_back(*focused);
        fallbackRoots.push_back(*root);
        int64_t visited = 0;
        for (const auto& fallbackRoot : fallbackRoots) {
            if (auto hit = findByBoundedTraversal(fallbackRoot, *normalized, reader, 0, std::optional<Element>{},
                                                  std::string(), "fallback.bounded", visited)) {
                return hit;
            }
        }
        return std::nullopt;
    }

    // `provenWindow`: a window the caller has just read as both the root's focused window and the
    // element's window (a held lease's check right before); the two are then not asked again.
    template <class Element>
    static std::optional<FocusedEditableCandidate<Element>> candidateFromRetainedElement(
        const Element& element, const std::optional<Element>& root, const std::optional<std::string>& pageURL,
        const AXReading<Element>& reader, const std::optional<Element>& provenWindow = std::nullopt) {
        if (!root) return std::nullopt;
        if (!provenWindow) {
            const auto focusedWindow = reader.elementAttribute("AXFocusedWindow", *root, windowReadTimeout);
            const auto window = reader.elementAttribute("AXWindow", element, windowReadTimeout);
            if (!focusedWindow || !window || !reader.elementsEqual(*focusedWindow, *window)) return std::nullopt;
        }
        const auto chain = focusChain(element, reader);
        const auto normalized =
            pageURL ? BrowserHostURLExtractor::normalizedURLString(std::string_view(*pageURL)) : std::optional<std::string>();
        for (const auto& link : chain) {
            if (reader.stringAttribute("AXRole", link, readTimeout) != std::optional<std::string>("AXWebArea")) continue;
            const auto address = reader.stringAttribute("AXURL", link, readTimeout);
            if (!address) continue;
            const auto webAreaURL = BrowserHostURLExtractor::normalizedURLString(std::string_view(*address));
            if (!webAreaURL || !normalized || *webAreaURL != *normalized) continue;
            return candidate(element, link, *normalized,
                             reader.stringAttribute("AXTitle", link, readTimeout).value_or(""), reader,
                             "retainedElement.focusChain");
        }
        return std::nullopt;
    }

    // The list as read, or the one string split at "," and trimmed. The string is asked first:
    // a list read also answers a single string, as a list of one unsplit entry.
    template <class Element>
    static std::vector<std::string> domClasses(const Element& element, const AXReading<Element>& reader) {
        if (const auto single = reader.stringAttribute("AXDOMClassList", element, readTimeout)) {
            return GmailScopedStructureSearch::splitClassPieces(*single);
        }
        if (auto list = reader.stringListAttribute("AXDOMClassList", element, readTimeout)) return std::move(*list);
        return {};
    }

    template <class Element>
    static std::optional<FocusedEditableCandidate<Element>> candidate(const Element& element, const Element& webArea,
                                                                      const std::string& pageURL,
                                                                      const std::string& webAreaTitle,
                                                                      const AXReading<Element>& reader,
                                                                      const std::string& finderStrategy) {
        if (reader.stringAttribute("AXRole", element, readTimeout) != std::optional<std::string>("AXTextArea")) {
            return std::nullopt;
        }
        const auto title = reader.stringAttribute("AXTitle", element, readTimeout).value_or("");
        const auto description = reader.stringAttribute("AXDescription", element, readTimeout).value_or("");
        auto classes = domClasses(element, reader);
        for (const auto required : baselineComposerClasses) {
            if (std::find(classes.begin(), classes.end(), required) == classes.end()) return std::nullopt;
        }
        if (reader.boolAttribute("AXFocused", element, readTimeout) != true) return std::nullopt;
        if (reader.boolAttribute("AXEnabled", element, readTimeout) == false) return std::nullopt;
        if (reader.boolAttribute("AXEditable", element, readTimeout) == false) return std::nullopt;
        const auto frame = reader.frame(element, readTimeout);
        if (!frame || !isFiniteNonEmpty(*frame)) return std::nullopt;
        const auto elementFrame = suggestionRect(*frame);
        if (const auto webAreaFrame = reader.frame(webArea, readTimeout);
            webAreaFrame && isFiniteNonEmpty(*webAreaFrame) &&
            !intersects(grown(suggestionRect(*webAreaFrame), webAreaFrameSlack), elementFrame)) {
            return std::nullopt;
        }
        std::string windowTitle;
        std::optional<SuggestionRect> windowFrame;
        std::string windowIdentity;
        if (const auto window = reader.elementAttribute("AXWindow", element, windowReadTimeout)) {
            windowTitle = reader.stringAttribute("AXTitle", *window, windowReadTimeout).value_or("");
            if (const auto read = reader.frame(*window, windowReadTimeout)) windowFrame = suggestionRect(*read);
            windowIdentity = reader.stableIdentity(*window).value_or("");
        }
        return FocusedEditableCandidate<Element>{
            .element = element,
            .webArea = webArea,
            .role = "AXTextArea",
            .bodyDescription = description.empty() ? title : description,
            .domIdentifier = reader.stringAttribute("AXDOMIdentifier", element, readTimeout).value_or(""),
            .composerDOMClasses = std::move(classes),
            .composerAXIdentity = reader.stableIdentity(element).value_or(""),
            .webAreaAXIdentity = reader.stableIdentity(webArea).value_or(""),
            .windowAXIdentity = std::move(windowIdentity),
            .pageURL = pageURL,
            .webAreaTitle = webAreaTitle,
            .frame = elementFrame,
            .windowTitle = std::move(windowTitle),
            .windowFrame = windowFrame,
            .finderStrategy = finderStrategy};
    }

private:
    template <class Element>
    struct WebAreaResolution {
        Element element;
        std::string title;
        std::string strategy;
    };

    static SuggestionRect grown(const SuggestionRect& rect, double by) {
        return SuggestionRect{rect.x - by, rect.y - by, rect.width + 2 * by, rect.height + 2 * by};
    }
    static bool intersects(const SuggestionRect& a, const SuggestionRect& b) {
        return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
    }

    template <class Element>
    static bool isBroadTraversalRoot(const Element& element, const AXReading<Element>& reader) {
        const auto role = reader.stringAttribute("AXRole", element, readTimeout);
        return role == std::optional<std::string>("AXWindow") || role == std::optional<std::string>("AXApplication");
    }

    template <class Element>
    static std::vector<Element> focusChain(const Element& start, const AXReading<Element>& reader) {
        std::vector<Element> chain{start};
        while (chain.size() < focusChainLength) {
            auto parent = reader.elementAttribute("AXParent", chain.back(), readTimeout);
            if (!parent) break;
            chain.push_back(std::move(*parent));
        }
        return chain;
    }

    template <class Element>
    static bool isGmailWebArea(const Element& element, const std::string& pageURL, const AXReading<Element>& reader) {
        if (reader.stringAttribute("AXRole", element, readTimeout) != std::optional<std::string>("AXWebArea")) {
            return false;
        }
        const auto address = reader.stringAttribute("AXURL", element, readTimeout);
        return GmailBrowserURLExtractor::isGmailURL(address ? *address : pageURL);
    }

    template <class Element>
    static std::optional<FocusedEditableCandidate<Element>> findViaFocusChain(
        const Element& start, const Element& root, const std::optional<Element>& focusedWindow,
        const std::string& pageURL, const AXReading<Element>& reader, std::string_view finderStrategy) {
        const auto chain = focusChain(start, reader);
        const auto resolution = resolveWebArea(start, chain, root, focusedWindow, pageURL, reader);
        if (!resolution) return std::nullopt;
        const std::string strategy = std::string(finderStrategy) + "." + resolution->strategy;
        for (const auto& link : chain) {
            if (auto hit = candidate(link, resolution->element, pageURL, resolution->title, reader, strategy)) return hit;
        }
        return std::nullopt;
    }

    template <class Element>
    static std::optional<WebAreaResolution<Element>> resolveWebArea(const Element& start,
                                                                    const std::vector<Element>& chain,
                                                                    const Element& root,
                                                                    const std::optional<Element>& focusedWindow,
                                                                    const std::string& pageURL,
                                                                    const AXReading<Element>& reader) {
        for (const auto& link : chain) {
            if (isGmailWebArea(link, pageURL, reader)) return resolution(link, "webArea.focusChain", reader);
        }
        std::vector<std::pair<Element, std::string>> searchRoots;
        if (focusedWindow) searchRoots.emplace_back(*focusedWindow, "webArea.focusedWindow");
        if (const auto window = reader.elementAttribute("AXWindow", start, windowReadTimeout)) {
            searchRoots.emplace_back(*window, "webArea.editorWindow");
        }
        if (searchRoots.empty()) searchRoots.emplace_back(root, "webArea.root");
        for (const auto& [searchRoot, strategy] : searchRoots) {
            int64_t visited = 0;
            if (const auto found = findWebAreaByBoundedTraversal(searchRoot, pageURL, reader, 0, visited)) {
                return resolution(*found, strategy, reader);
            }
        }
        return std::nullopt;
    }

    template <class Element>
    static WebAreaResolution<Element> resolution(const Element& webArea, std::string strategy,
                                                 const AXReading<Element>& reader) {
        return WebAreaResolution<Element>{.element = webArea,
                                          .title = reader.stringAttribute("AXTitle", webArea, readTimeout).value_or(""),
                                          .strategy = std::move(strategy)};
    }

    template <class Element>
    static std::optional<Element> findWebAreaByBoundedTraversal(const Element& element, const std::string& pageURL,
                                                                const AXReading<Element>& reader, int depth,
                                                                int64_t& visitedNodeCount) {
        if (depth > webAreaMaximumDepth || visitedNodeCount >= webAreaNodeBudget) return std::nullopt;
        ++visitedNodeCount;
        if (isGmailWebArea(element, pageURL, reader)) return element;
        const auto children = reader.children(element, readTimeout);
        if (!children) return std::nullopt;
        const size_t count = std::min(children->size(), childrenPerNode);
        for (size_t position = 0; position < count; ++position) {
            if (auto found = findWebAreaByBoundedTraversal((*children)[position], pageURL, reader, depth + 1,
                                                           visitedNodeCount)) {
                return found;
            }
        }
        return std::nullopt;
    }

    template <class Element>
    static std::optional<FocusedEditableCandidate<Element>> findByBoundedTraversal(
        const Element& element, const std::string& pageURL, const AXReading<Element>& reader, int depth,
        std::optional<Element> currentWebArea, std::string currentWebAreaTitle, const std::string& finderStrategy,
        int64_t& visitedNodeCount) {
        if (depth > editableMaximumDepth || visitedNodeCount > editableNodeBudget - 1) return std::nullopt;
        ++visitedNodeCount;
        if (reader.stringAttribute("AXRole", element, readTimeout) == std::optional<std::string>("AXWebArea")) {
            if (isGmailWebArea(element, pageURL, reader)) currentWebArea = element;
            if (auto title = reader.stringAttribute("AXTitle", element, readTimeout)) currentWebAreaTitle = *title;
        }
        if (currentWebArea) {
            if (auto hit = candidate(element, *currentWebArea, pageURL, currentWebAreaTitle, reader, finderStrategy)) {
                return hit;
            }
        }
        const auto children = reader.children(element, readTimeout);
        if (!children) return std::nullopt;
        // The last children first: a compose body sits late in the page.
        const size_t count = std::min(children->size(), childrenPerNode);
        for (size_t taken = 0; taken < count; ++taken) {
            const auto& child = (*children)[children->size() - 1 - taken];
            if (auto hit = findByBoundedTraversal(child, pageURL, reader, depth + 1, currentWebArea,
                                                  currentWebAreaTitle, finderStrategy, visitedNodeCount)) {
                return hit;
            }
        }
        return std::nullopt;
    }
};

}  // namespace corvaline
