#include "Apps/Outlook/Extraction/OutlookComposeReading.h"

#include "Platform/Core/UnicodeText.h"
#include "SuggestionHandoff/SuggestionTextBytes.h"
#include "SurfaceAdapters/Placement/SurfaceRectRules.h"

#include <algorithm>
#include <utility>

namespace corvaline {

namespace {

using Finder = OutlookFocusedEditableFinder;
using Candidate = OutlookFocusedEditableFinder::FocusedEditableCandidate;
using StructureExtractor = OutlookComposeStructureExtractor;

std::vector<AXUIElement> focusChain(const AXUIElement& start, const Finder::Reader& reader) {
    std::vector<AXUIElement> chain{start};
    while (chain.size() < Finder::maximumChainLength) {
        const auto parent = reader.elementAttribute("AXParent", chain.back(), Finder::structureReadTimeout);
        if (!parent) break;
        chain.push_back(*parent);
    }
    return chain;
}

std::optional<Candidate> findViaFocusChain(const AXUIElement& start, const Finder::Reader& reader,
                                           std::string_view finderStrategy) {
    const auto chain = focusChain(start, reader);
    const bool inCompose = std::any_of(chain.begin(), chain.end(), [&](const AXUIElement& element) {
        return Finder::webAreaMatch(element, reader).isComposeWebArea;
    });
    if (!inCompose) return std::nullopt;
    for (const auto& element : chain) {
        if (auto hit = Finder::candidate(element, reader, true, finderStrategy)) return hit;
    }
    return std::nullopt;
}

std::optional<Candidate> findByBoundedTraversal(const AXUIElement& element, const Finder::Reader& reader, int depth,
                                                bool insideComposeWebArea, std::string_view finderStrategy,
                                                int& visitedNodeCount, bool& didVisitWebArea) {
    if (depth > Finder::maximumDepth || visitedNodeCount > Finder::maximumVisitedNodes) return std::nullopt;
    ++visitedNodeCount;
    const auto match = Finder::webAreaMatch(element, reader);
    if (match.isWebArea) didVisitWebArea = true;
    const bool inside = insideComposeWebArea || match.isComposeWebArea;
    if (auto hit = Finder::candidate(element, reader, inside, finderStrategy)) return hit;
    const auto children = reader.childrenResult(element, Finder::structureReadTimeout);
    const auto* available = children.as<AXChildrenReadResult<AXUIElement>::Available>();
    if (!available) return std::nullopt;
    const auto& items = available->value;
    const size_t first = items.size() > Finder::childrenLimit ? items.size() - Finder::childrenLimit : 0;
    for (size_t position = items.size(); position > first; --position) {
        bool childVisitedWebArea = false;
        if (auto hit = findByBoundedTraversal(items[position - 1], reader, depth + 1, inside, finderStrategy,
                                              visitedNodeCount, childVisitedWebArea)) {
            return hit;
        }
        if (childVisitedWebArea) {
            didVisitWebArea = true;
            return std::nullopt;
        }
    }
    return std::nullopt;
}

std::optional<std::vector<AXUIElement>> directChildren(const AXUIElement& body, bool includeAll,
                                                       const StructureExtractor::Reader& reader) {
    constexpr float structureTimeout = StructureExtractor::structureReadTimeout;
    constexpr size_t childrenLimit = StructureExtractor::childrenLimit;
    if (includeAll) {
        auto children = reader.childrenResult(body, structureTimeout);
        auto* available = children.as<AXChildrenReadResult<AXUIElement>::Available>();
        if (!available || available->value.empty() || available->value.size() > childrenLimit) return std::nullopt;
        return available->value;
    }
    const auto count = reader.childCount(body, structureTimeout);
    if (!count || *count < 1 || *count > static_cast<int64_t>(childrenLimit)) return std::nullopt;
    auto first = reader.children(body, AXIndexRange{0, 1}, structureTimeout);
    if (!first || first->size() != 1) return std::nullopt;
    return first;
}

std::optional<int64_t> quoteLevel(const AXUIElement& element, const StructureExtractor::Reader& reader) {
    return reader.intAttribute("AXBlockQuoteLevel", element, StructureExtractor::structureReadTimeout);
}

std::optional<std::vector<std::string>> terminalTextFragments(const AXUIElement& element,
                                                              const StructureExtractor::Reader& reader,
                                                              int& remainingNodeBudget) {
    if (remainingNodeBudget <= 0) return std::nullopt;
    --remainingNodeBudget;
    const auto children = reader.childrenResult(element, StructureExtractor::structureReadTimeout);
    using Children = AXChildrenReadResult<AXUIElement>;
    if (children.is<Children::Failure>()) return std::nullopt;
    const auto* available = children.as<Children::Available>();
    if (!available || available->value.empty()) {
        const auto value = reader.stringAttributeResult("AXValue", element, StructureExtractor::valueReadTimeout);
        if (value.is<AXStringReadResult::Failure>()) return std::nullopt;
        std::vector<std::string> leaf;
        if (auto text = value.availableValue(); text && !text->empty()) leaf.push_back(std::move(*text));
        return leaf;
    }
    if (available->value.size() > StructureExtractor::childrenLimit) return std::nullopt;
    std::vector<std::string> fragments;
    for (const auto& child : available->value) {
        const auto inner = terminalTextFragments(child, reader, remainingNodeBudget);
        if (!inner) return std::nullopt;
        fragments.insert(fragments.end(), inner->begin(), inner->end());
    }
    return fragments;
}

}  // namespace

std::optional<Candidate> OutlookFocusedEditableFinder::find(const std::optional<AXUIElement>& root,
                                                            const Reader& reader) {
    if (!root) return std::nullopt;
    std::vector<AXUIElement> fallbackRoots;
    const auto focused = reader.elementAttribute("AXFocusedUIElement", *root, structureReadTimeout);
    const bool focusedIsBroad = focused && isBroadTraversalRoot(*focused, reader);
    const auto fromFocus = [&](const AXUIElement& element, const char* chain,
                               const char* bounded) -> std::optional<FocusedEditableCandidate> {
        if (auto hit = findViaFocusChain(element, reader, chain)) return hit;
        if (isBroadTraversalRoot(element, reader)) return std::nullopt;
        int visited = 0;
        bool didVisitWebArea = false;
        return findByBoundedTraversal(element, reader, 0, false, bounded, visited, didVisitWebArea);
    };
    if (focused) {
        if (auto hit = fromFocus(*focused, "focusedElement.chain", "focusedElement.bounded")) return hit;
    }
    if (const auto window = reader.elementAttribute("AXFocusedWindow", *root, structureReadTimeout)) {
        if (const auto windowFocus = reader.elementAttribute("AXFocusedUIElement", *window, structureReadTimeout)) {
            if (auto hit = fromFocus(*windowFocus, "focusedWindow.focusedElement.chain",
                                     "focusedWindow.focusedElement.bounded")) {
                return hit;
            }
        }
        fallbackRoots.push_back(*window);
    }
    if (focused && !focusedIsBroad) fallbackRoots.push_back(*focused);
    fallbackRoots.push_back(*root);
    int visited = 0;
    for (const auto& fallback : fallbackRoots) {
        bool didVisitWebArea = false;
        if (auto hit =
                findByBoundedTraversal(fallback, reader, 0, false, "fallback.bounded", visited, didVisitWebArea)) {
            return hit;
        }
    }
    return std::nullopt;
}

bool OutlookFocusedEditableFinder::isBroadTraversalRoot(const AXUIElement& element, const Reader& reader) {
    const auto role = reader.stringAttribute("AXRole", element, structureReadTimeout);
    return role == std::optional<std::string>("AXWindow") || role == std::optional<std::string>("AXApplication");
}

OutlookFocusedEditableFinder::WebAreaMatch OutlookFocusedEditableFinder::webAreaMatch(const AXUIElement& element,
                                                                                      const Reader& reader) {
    if (reader.stringAttribute("AXRole", element, structureReadTimeout) != std::optional<std::string>("AXWebArea")) {
        return {};
    }
    const auto url = reader.stringAttribute("AXURL", element, structureReadTimeout);
    return {true, url && SuggestionTextBytes::bytesEqual(*url, composeURL)};
}

std::optional<Candidate> OutlookFocusedEditableFinder::candidate(const AXUIElement& element, const Reader& reader,
                                                                 bool insideComposeWebArea,
                                                                 std::string_view finderStrategy) {
    const auto role = reader.stringAttribute("AXRole", element, structureReadTimeout);
    if (role != std::optional<std::string>("AXTextArea")) return std::nullopt;
    const auto identifier = reader.stringAttribute("AXDOMIdentifier", element, structureReadTimeout);
    if (identifier != std::optional<std::string>(std::string(editorIdentifier))) return std::nullopt;
    if (!insideComposeWebArea) return std::nullopt;
    if (reader.boolAttribute("AXFocused", element, structureReadTimeout) != true) return std::nullopt;
    if (reader.boolAttribute("AXEnabled", element, structureReadTimeout) == false) return std::nullopt;
    if (reader.boolAttribute("AXEditable", element, structureReadTimeout) == false) return std::nullopt;
    const auto frame = reader.frame(element, structureReadTimeout);
    if (!frame || !isFiniteNonEmpty(*frame)) return std::nullopt;
    std::string windowTitle;
    std::optional<SuggestionRect> windowFrame;
    if (const auto window = reader.elementAttribute("AXWindow", element, windowReadTimeout)) {
        windowTitle = reader.stringAttribute("AXTitle", *window, windowReadTimeout).value_or("");
        if (const auto read = reader.frame(*window, windowReadTimeout)) windowFrame = suggestionRect(*read);
    }
    return FocusedEditableCandidate{.element = element,
                                    .role = *role,
                                    .domIdentifier = *identifier,
                                    .frame = suggestionRect(*frame),
                                    .windowTitle = std::move(windowTitle),
                                    .windowFrame = windowFrame,
                                    .finderStrategy = std::string(finderStrategy)};
}

std::optional<OutlookComposeBodyStructureRead> OutlookComposeStructureExtractor::read(const AXUIElement& body,
                                                                                      std::string_view exactUserDraft,
                                                                                      bool includeProductEvidence,
                                                                                      const Reader& reader) {
    const auto children = directChildren(body, includeProductEvidence, reader);
    if (!children) return std::nullopt;
    if (quoteLevel(children->front(), reader) != std::optional<int64_t>(0)) return std::nullopt;
    int budget = nodeBudget;
    const auto draftFragments = terminalTextFragments(children->front(), reader, budget);
    if (!draftFragments) return std::nullopt;
    std::string draft;
    for (const auto& fragment : *draftFragments) draft += fragment;
    if (!SuggestionTextBytes::bytesEqual(draft, exactUserDraft)) return std::nullopt;
    if (!includeProductEvidence) return OutlookComposeBodyStructureRead{};

    std::vector<int64_t> levels;
    for (const auto& child : *children) {
        const auto level = quoteLevel(child, reader);
        if (!level || *level < 0) return std::nullopt;
        levels.push_back(*level);
    }
    if (std::none_of(levels.begin(), levels.end(), [](int64_t level) { return level > 0; })) {
        return OutlookComposeBodyStructureRead{.composerOwnership = OutlookComposerOwnershipProof::standaloneNewMessage,
                                               .priorMessageBlocks = std::vector<ContextTextBlock>{}};
    }
    if (std::find(levels.begin(), levels.end(), 1) == levels.end()) return std::nullopt;
    budget = nodeBudget;
    std::vector<std::string> quoted;
    for (size_t position = 0; position < children->size(); ++position) {
        if (levels[position] != 1) continue;
        const auto fragments = terminalTextFragments((*children)[position], reader, budget);
        if (!fragments) return std::nullopt;
        quoted.insert(quoted.end(), fragments->begin(), fragments->end());
    }
    const auto joined = mechanicallyJoinedContext(quoted);
    std::vector<ContextTextBlock> blocks;
    if (!joined.empty()) blocks.push_back(ContextTextBlock{.text = joined, .proximityRank = 1});
    return OutlookComposeBodyStructureRead{.composerOwnership = OutlookComposerOwnershipProof::response,
                                           .priorMessageBlocks = std::move(blocks)};
}

std::string OutlookComposeStructureExtractor::mechanicallyJoinedContext(const std::vector<std::string>& fragments) {
    std::string joined;
    for (size_t index = 0; index < fragments.size(); ++index) {
        if (index > 0) joined.push_back('\n');
        const auto& fragment = fragments[index];
        for (size_t position = 0; position < fragment.size(); ++position) {
            if (fragment[position] == '\r') {
                joined.push_back('\n');
                if (position + 1 < fragment.size() && fragment[position + 1] == '\n') ++position;
            } else {
                joined.push_back(fragment[position]);
            }
        }
    }
    return std::string(text::trimmingWhiteSpaceAndNewlines(joined));
}

}  // namespace corvaline
