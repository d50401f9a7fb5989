#pragma once

// Finds the focused Outlook message body (a text area inside the compose web view) and reads
// its structure: the draft must be exactly the first paragraph, and on request the quoted
// message is read as the prior message. Stateless; main thread.

#include "Accessibility/AXReading.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"
#include "SuggestionHandoff/SuggestionTextBytes.h"
#include "SurfaceAdapters/Common/Candidates/SurfaceTextRange.h"
#include "SurfaceAdapters/Common/Placement/SurfaceRectRules.h"
#include "SurfaceProductContracts/Common/ContextTextBlock.h"
#include "SurfaceProductContracts/Common/SurfaceContextEvidence.h"
#include "SurfaceProductContracts/Outlook/OutlookSurfaceProductContract.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvaline {

using OutlookTextRange = SurfaceTextRange;

// The draft ends where the body's first paragraph ends.
enum class OutlookDraftBoundaryProof { firstDirectDraftNodeEnd };

struct OutlookComposeBodyStructureRead {
    // Both present when read with product evidence, both absent without.
    std::optional<OutlookComposerOwnershipProof> composerOwnership{};
    std::optional<std::vector<ContextTextBlock>> priorMessageBlocks{};
    bool operator==(const OutlookComposeBodyStructureRead&) const = default;
};

struct OutlookComposeProductEvidence {
    OutlookSubjectFieldEvidence subjectFieldEvidence;
    OutlookComposerOwnershipProof composerOwnershipProof = OutlookComposerOwnershipProof::standaloneNewMessage;
    SurfaceContextEvidence<std::vector<ContextTextBlock>> priorMessageContextEvidence;
    bool operator==(const OutlookComposeProductEvidence&) const = default;
};

struct OutlookComposeFacts {
    std::string surfaceID;
    uint64_t revisionId = 0;
    std::string role;
    std::string domIdentifier;
    std::string windowTitle;
    std::string userDraft;
    OutlookTextRange selectedRange;
    std::optional<OutlookDraftBoundaryProof> draftBoundaryProof{};
    std::optional<OutlookComposeProductEvidence> productEvidence{};
    std::optional<SuggestionPlacement> placement{};
    bool operator==(const OutlookComposeFacts&) const = default;
};

class OutlookFocusedEditableFinder final {
public:
    OutlookFocusedEditableFinder() = delete;

    static constexpr float structureReadTimeout = 0.02f;
    static constexpr float windowReadTimeout = 0.05f;
    static constexpr std::string_view editorIdentifier = "ms-outlook-mac-text-editor";
    static constexpr std::string_view composeURL = "outlook-mobile-compose://";
    static constexpr size_t maximumChainLength = 24;
    static constexpr int maximumDepth = 24;
    static constexpr int maximumVisitedNodes = 1799;
    static constexpr size_t childrenLimit = 160;

    template <class Element>
    struct FocusedEditableCandidate {
        Element element;
        std::string role;
        std::string domIdentifier;
        SuggestionRect frame;
        std::string windowTitle;
        std::optional<SuggestionRect> windowFrame{};
        std::string finderStrategy;
    };

    template <class Element>
    static std::optional<FocusedEditableCandidate<Element>> find(const std::optional<Element>& root,
                                                                 const AXReading<Element>& reader) {
        if (!root) return std::nullopt;
        std::vector<Element> fallbackRoots;
        const auto focused = reader.elementAttribute("AXFocusedUIElement", *root, structureReadTimeout);
        const bool focusedIsBroad = focused && isBroadTraversalRoot(*focused, reader);
        const auto fromFocus = [&](const Element& element, const char* chain,
                                   const char* bounded) -> std::optional<FocusedEditableCandidate<Element>> {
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
            if (auto hit = findByBoundedTraversal(fallback, reader, 0, false, "fallback.bounded", visited,
                                                  didVisitWebArea)) {
                return hit;
            }
        }
        return std::nullopt;
    }

    template <class Element>
    static bool isBroadTraversalRoot(const Element& element, const AXReading<Element>& reader) {
        const auto role = reader.stringAttribute("AXRole", element, structureReadTimeout);
        return role == std::optional<std::string>("AXWindow") || role == std::optional<std::string>("AXApplication");
    }

    struct WebAreaMatch {
        bool isWebArea = false;
        bool isComposeWebArea = false;
    };

    template <class Element>
    static WebAreaMatch webAreaMatch(const Element& element, const AXReading<Element>& reader) {
        if (reader.stringAttribute("AXRole", element, structureReadTimeout) != std::optional<std::string>("AXWebArea")) {
            return {};
        }
        const auto url = reader.stringAttribute("AXURL", element, structureReadTimeout);
        return {true, url && SuggestionTextBytes::bytesEqual(*url, composeURL)};
    }

    template <class Element>
    static std::optional<FocusedEditableCandidate<Element>> candidate(const Element& element,
                                                                      const AXReading<Element>& reader,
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
        return FocusedEditableCandidate<Element>{.element = element,
                                                 .role = *role,
                                                 .domIdentifier = *identifier,
                                                 .frame = suggestionRect(*frame),
                                                 .windowTitle = std::move(windowTitle),
                                                 .windowFrame = windowFrame,
                                                 .finderStrategy = std::string(finderStrategy)};
    }

private:
    template <class Element>
    static std::vector<Element> focusChain(const Element& start, const AXReading<Element>& reader) {
        std::vector<Element> chain{start};
        while (chain.size() < maximumChainLength) {
            const auto parent = reader.elementAttribute("AXParent", chain.back(), structureReadTimeout);
            if (!parent) break;
            chain.push_back(*parent);
        }
        return chain;
    }

    template <class Element>
    static std::optional<FocusedEditableCandidate<Element>> findViaFocusChain(const Element& start,
                                                                              const AXReading<Element>& reader,
                                                                              std::string_view finderStrategy) {
        const auto chain = focusChain(start, reader);
        const bool inCompose = std::any_of(chain.begin(), chain.end(), [&](const Element& element) {
            return webAreaMatch(element, reader).isComposeWebArea;
        });
        if (!inCompose) return std::nullopt;
        for (const auto& element : chain) {
            if (auto hit = candidate(element, reader, true, finderStrategy)) return hit;
        }
        return std::nullopt;
    }

    template <class Element>
    static std::optional<FocusedEditableCandidate<Element>> findByBoundedTraversal(
        const Element& element, const AXReading<Element>& reader, int depth, bool insideComposeWebArea,
        std::string_view finderStrategy, int& visitedNodeCount, bool& didVisitWebArea) {
        if (depth > maximumDepth || visitedNodeCount > maximumVisitedNodes) return std::nullopt;
        ++visitedNodeCount;
        const auto match = webAreaMatch(element, reader);
        if (match.isWebArea) didVisitWebArea = true;
        const bool inside = insideComposeWebArea || match.isComposeWebArea;
        if (auto hit = candidate(element, reader, inside, finderStrategy)) return hit;
        const auto children = reader.childrenResult(element, structureReadTimeout);
        const auto* available = children.template as<typename AXChildrenReadResult<Element>::Available>();
        if (!available) return std::nullopt;
        const auto& items = available->value;
        const size_t first = items.size() > childrenLimit ? items.size() - childrenLimit : 0;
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
};

class OutlookComposeStructureExtractor final {
public:
    OutlookComposeStructureExtractor() = delete;

    static constexpr float structureReadTimeout = 0.02f;
    static constexpr float valueReadTimeout = 0.05f;
    static constexpr size_t childrenLimit = 160;
    static constexpr int nodeBudget = 512;

    template <class Element>
    static std::optional<OutlookComposeBodyStructureRead> read(const Element& body, std::string_view exactUserDraft,
                                                               bool includeProductEvidence,
                                                               const AXReading<Element>& reader) {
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

    // CR LF and lone CR become LF, the fragments are joined by LF and the ends trimmed.
    static std::string mechanicallyJoinedContext(const std::vector<std::string>& fragments);

private:
    template <class Element>
    static std::optional<std::vector<Element>> directChildren(const Element& body, bool includeAll,
                                                              const AXReading<Element>& reader) {
        if (includeAll) {
            auto children = reader.childrenResult(body, structureReadTimeout);
            auto* available = children.template as<typename AXChildrenReadResult<Element>::Available>();
            if (!available || available->value.empty() || available->value.size() > childrenLimit) return std::nullopt;
            return std::move(available->value);
        }
        const auto count = reader.childCount(body, structureReadTimeout);
        if (!count || *count < 1 || *count > static_cast<int64_t>(childrenLimit)) return std::nullopt;
        auto first = reader.children(body, AXIndexRange{0, 1}, structureReadTimeout);
        if (!first || first->size() != 1) return std::nullopt;
        return first;
    }

    template <class Element>
    static std::optional<int64_t> quoteLevel(const Element& element, const AXReading<Element>& reader) {
        return reader.intAttribute("AXBlockQuoteLevel", element, structureReadTimeout);
    }

    template <class Element>
    static std::optional<std::vector<std::string>> terminalTextFragments(const Element& element,
                                                                         const AXReading<Element>& reader,
                                                                         int& remainingNodeBudget) {
        if (remainingNodeBudget <= 0) return std::nullopt;
        --remainingNodeBudget;
        const auto children = reader.childrenResult(element, structureReadTimeout);
        using Children = AXChildrenReadResult<Element>;
        if (children.template is<typename Children::Failure>()) return std::nullopt;
        const auto* available = children.template as<typename Children::Available>();
        if (!available || available->value.empty()) {
            const auto value = reader.stringAttributeResult("AXValue", element, valueReadTimeout);
            if (value.template is<AXStringReadResult::Failure>()) return std::nullopt;
            std::vector<std::string> leaf;
            if (auto text = value.availableValue(); text && !text->empty()) leaf.push_back(std::move(*text));
            return leaf;
        }
        if (available->value.size() > childrenLimit) return std::nullopt;
        std::vector<std::string> fragments;
        for (const auto& child : available->value) {
            const auto inner = terminalTextFragments(child, reader, remainingNodeBudget);
            if (!inner) return std::nullopt;
            fragments.insert(fragments.end(), inner->begin(), inner->end());
        }
        return fragments;
    }
};

}  // namespace corvaline
