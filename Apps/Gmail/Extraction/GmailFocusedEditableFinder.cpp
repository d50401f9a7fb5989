#include "Apps/Gmail/Extraction/GmailFocusedEditableFinder.h"

#include "Apps/Gmail/Extraction/GmailScopedStructureSearch.h"
#include "SurfaceAdapters/Browser/BrowserHostURLExtractor.h"
#include "SurfaceAdapters/Placement/SurfaceRectRules.h"

#include <algorithm>
#include <utility>

namespace corvaline {

namespace {

using Finder = GmailFocusedEditableFinder;
using Candidate = Finder::FocusedEditableCandidate;
using Reader = Finder::Reader;

struct WebAreaResolution {
    AXUIElement element;
    std::string title;
    std::string strategy;
};

SuggestionRect grown(const SuggestionRect& rect, double by) {
    return SuggestionRect{rect.x - by, rect.y - by, rect.width + 2 * by, rect.height + 2 * by};
}

bool intersects(const SuggestionRect& a, const SuggestionRect& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

bool isBroadTraversalRoot(const AXUIElement& element, const Reader& reader) {
    const auto role = reader.stringAttribute("AXRole", element, Finder::readTimeout);
    return role == std::optional<std::string>("AXWindow") || role == std::optional<std::string>("AXApplication");
}

std::vector<AXUIElement> focusChain(const AXUIElement& start, const Reader& reader) {
    std::vector<AXUIElement> chain{start};
    while (chain.size() < Finder::focusChainLength) {
        auto parent = reader.elementAttribute("AXParent", chain.back(), Finder::readTimeout);
        if (!parent) break;
        chain.push_back(std::move(*parent));
    }
    return chain;
}

bool isGmailWebArea(const AXUIElement& element, const std::string& pageURL, const Reader& reader) {
    if (reader.stringAttribute("AXRole", element, Finder::readTimeout) != std::optional<std::string>("AXWebArea")) {
        return false;
    }
    const auto address = reader.stringAttribute("AXURL", element, Finder::readTimeout);
    return GmailBrowserURLExtractor::isGmailURL(address ? *address : pageURL);
}

WebAreaResolution resolution(const AXUIElement& webArea, std::string strategy, const Reader& reader) {
    return WebAreaResolution{.element = webArea,
                             .title = reader.stringAttribute("AXTitle", webArea, Finder::readTimeout).value_or(""),
                             .strategy = std::move(strategy)};
}

std::optional<AXUIElement> findWebAreaByBoundedTraversal(const AXUIElement& element, const std::string& pageURL,
                                                         const Reader& reader, int depth, int64_t& visitedNodeCount) {
    if (depth > Finder::webAreaMaximumDepth || visitedNodeCount >= Finder::webAreaNodeBudget) return std::nullopt;
    ++visitedNodeCount;
    if (isGmailWebArea(element, pageURL, reader)) return element;
    const auto children = reader.children(element, Finder::readTimeout);
    if (!children) return std::nullopt;
    const size_t count = std::min(children->size(), Finder::childrenPerNode);
    for (size_t position = 0; position < count; ++position) {
        if (auto found =
                findWebAreaByBoundedTraversal((*children)[position], pageURL, reader, depth + 1, visitedNodeCount)) {
            return found;
        }
    }
    return std::nullopt;
}

std::optional<WebAreaResolution> resolveWebArea(const AXUIElement& start, const std::vector<AXUIElement>& chain,
                                                const AXUIElement& root,
                                                const std::optional<AXUIElement>& focusedWindow,
                                                const std::string& pageURL, const Reader& reader) {
    for (const auto& link : chain) {
        if (isGmailWebArea(link, pageURL, reader)) return resolution(link, "webArea.focusChain", reader);
    }
    std::vector<std::pair<AXUIElement, std::string>> searchRoots;
    if (focusedWindow) searchRoots.emplace_back(*focusedWindow, "webArea.focusedWindow");
    if (const auto window = reader.elementAttribute("AXWindow", start, Finder::windowReadTimeout)) {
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

std::optional<Candidate> findViaFocusChain(const AXUIElement& start, const AXUIElement& root,
                                           const std::optional<AXUIElement>& focusedWindow,
                                           const std::string& pageURL, const Reader& reader,
                                           std::string_view finderStrategy) {
    const auto chain = focusChain(start, reader);
    const auto resolved = resolveWebArea(start, chain, root, focusedWindow, pageURL, reader);
    if (!resolved) return std::nullopt;
    const std::string strategy = std::string(finderStrategy) + "." + resolved->strategy;
    for (const auto& link : chain) {
        if (auto hit = Finder::candidate(link, resolved->element, pageURL, resolved->title, reader, strategy)) {
            return hit;
        }
    }
    return std::nullopt;
}

std::optional<Candidate> findByBoundedTraversal(const AXUIElement& element, const std::string& pageURL,
                                                const Reader& reader, int depth,
                                                std::optional<AXUIElement> currentWebArea,
                                                std::string currentWebAreaTitle, const std::string& finderStrategy,
                                                int64_t& visitedNodeCount) {
    if (depth > Finder::editableMaximumDepth || visitedNodeCount > Finder::editableNodeBudget - 1) return std::nullopt;
    ++visitedNodeCount;
    if (reader.stringAttribute("AXRole", element, Finder::readTimeout) == std::optional<std::string>("AXWebArea")) {
        if (isGmailWebArea(element, pageURL, reader)) currentWebArea = element;
        if (auto title = reader.stringAttribute("AXTitle", element, Finder::readTimeout)) currentWebAreaTitle = *title;
    }
    if (currentWebArea) {
        if (auto hit =
                Finder::candidate(element, *currentWebArea, pageURL, currentWebAreaTitle, reader, finderStrategy)) {
            return hit;
        }
    }
    const auto children = reader.children(element, Finder::readTimeout);
    if (!children) return std::nullopt;
    // The last children first: a compose body sits late in the page.
    const size_t count = std::min(children->size(), Finder::childrenPerNode);
    for (size_t taken = 0; taken < count; ++taken) {
        const auto& child = (*children)[children->size() - 1 - taken];
        if (auto hit = findByBoundedTraversal(child, pageURL, reader, depth + 1, currentWebArea, currentWebAreaTitle,
                                              finderStrategy, visitedNodeCount)) {
            return hit;
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<Candidate> Finder::find(const std::optional<AXUIElement>& root, GmailBrowserKind /*browserKind*/,
                                      const std::optional<std::string>& pageURL, const Reader& reader) {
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
    std::vector<AXUIElement> fallbackRoots;
    if (focusedWindow) fallbackRoots.push_back(*focusedWindow);
    if (focused && !isBroadTraversalRoot(*focused, reader)) fallbackRoots.push_back(*focused);
    fallbackRoots.push_back(*root);
    int64_t visited = 0;
    for (const auto& fallbackRoot : fallbackRoots) {
        if (auto hit = findByBoundedTraversal(fallbackRoot, *normalized, reader, 0, std::optional<AXUIElement>{},
                                              std::string(), "fallback.bounded", visited)) {
            return hit;
        }
    }
    return std::nullopt;
}

std::optional<Candidate> Finder::candidateFromRetainedElement(const AXUIElement& element,
                                                              const std::optional<AXUIElement>& root,
                                                              const std::optional<std::string>& pageURL,
                                                              const Reader& reader,
                                                              const std::optional<AXUIElement>& provenWindow) {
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
        return candidate(element, link, *normalized, reader.stringAttribute("AXTitle", link, readTimeout).value_or(""),
                         reader, "retainedElement.focusChain");
    }
    return std::nullopt;
}

std::vector<std::string> Finder::domClasses(const AXUIElement& element, const Reader& reader) {
    if (const auto single = reader.stringAttribute("AXDOMClassList", element, readTimeout)) {
        return GmailScopedStructureSearch::splitClassPieces(*single);
    }
    if (auto list = reader.stringListAttribute("AXDOMClassList", element, readTimeout)) return std::move(*list);
    return {};
}

std::optional<Candidate> Finder::candidate(const AXUIElement& element, const AXUIElement& webArea,
                                           const std::string& pageURL, const std::string& webAreaTitle,
                                           const Reader& reader, const std::string& finderStrategy) {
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
    return Candidate{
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

}  // namespace corvaline
