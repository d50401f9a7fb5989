#pragma once

// Finds the element that receives the user's typing in the focused Docs document of one browser
// process, proves it belongs to the expected page, and collects in one bounded scan the page
// nodes later reads need (editor view, caret, page content, toolbar controls, the Office
// file-extension control and the screen-reader support nodes).
//
// Docs draws on a canvas: the browser exposes a hidden text target for the keyboard, a few
// toolbar controls and some page containers. Every walk is bounded by depth, one node budget
// and the first 120 children of a node, and every step first asks whether the work has been
// cancelled: discovery also runs in a background task.

#include "Accessibility/AXReading.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"
#include "SurfaceAdapters/Common/Placement/SurfaceRectRules.h"
#include "SurfaceAdapters/GoogleDocs/Core/GoogleDocsAccessibilityProof.h"
#include "SurfaceAdapters/GoogleDocs/Core/GoogleDocsBrowserURLPolicy.h"
#include "SurfaceAdapters/GoogleDocs/Core/GoogleDocsSurfaceHostPolicies.h"
#include "SurfaceAdapters/GoogleDocs/Core/GoogleDocsTerminalMarkerParser.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace corvaline {

class GoogleDocsFocusedEditableFinder final {
public:
    GoogleDocsFocusedEditableFinder() = delete;

    // Asked before every step; an empty check never cancels. Main-thread callers pass
    // currentTaskCancellation(), the background discovery its own task's flag.
    using CancellationCheck = std::function<bool()>;
    static CancellationCheck currentTaskCancellation();

    static constexpr float elementReadTimeout = 0.025f;
    static constexpr float textValueReadTimeout = 0.03f;
    static constexpr float windowReadTimeout = 0.05f;

    static constexpr int deepestSearchDepth = 14;
    static constexpr int deepestIdentifierSearchDepth = 10;
    static constexpr int nodeBudget = 900;
    static constexpr std::size_t childLimit = 120;
    static constexpr std::size_t focusChainLength = 18;

    static constexpr std::string_view editorTextTargetIdentifier = "docs-texteventtarget-descendant";
    static constexpr std::string_view documentContentDescription = "Document content";
    static constexpr std::string_view officeEditingFileExtensionIdentifier = "office-editing-file-extension";
    static constexpr std::string_view pageContentClass = "kix-rotatingtilemanager-content";

    // The proven editor of one page; every Docs read works on one.
    template <class Element>
    struct FocusedEditableCandidate {
        Element element;  // passed the editor test: normally the hidden text target
        Element webArea;
        Element editorElement;  // "kix-appview", else the web area; its frame is the compose frame
        std::optional<Element> caretElement;
        std::optional<Element> pageContentElement;
        std::optional<Element> fontFamilyElement;
        std::optional<Element> fontSizeElement;
        std::optional<Element> zoomElement;
        std::optional<Element> boldElement;
        std::optional<Element> italicElement;
        std::optional<Element> underlineElement;
        std::optional<Element> officeEditingFileExtensionElement;
        // The Office control was found, or its search ran to the end without it.
        bool officeEditingOwnershipDiscoveryWasConclusive = false;
        std::string pageURL;  // the URL the candidate was proven against
        std::string role;     // of `element`; empty when unreadable, like the next four
        std::string domIdentifier;
        std::string description;
        std::string windowTitle;
        std::string webAreaTitle;
        SuggestionRect composeFrame;
        GoogleDocsAccessibilityProof accessibilityProof;
    };

    template <class Element>
    struct OfficeEditingFileExtensionResolution {
        std::optional<Element> element;
        bool discoveryWasConclusive = false;
    };

    // What one structural scan found; the first node found for a field wins.
    template <class Element>
    struct StructuralNodes {
        std::optional<Element> editorElement;
        std::optional<Element> caretElement;
        std::optional<Element> pageContentElement;
        std::optional<Element> fontFamilyElement;
        std::optional<Element> fontSizeElement;
        std::optional<Element> zoomElement;
        std::optional<Element> boldElement;
        std::optional<Element> italicElement;
        std::optional<Element> underlineElement;
        std::optional<Element> officeEditingFileExtensionElement;
        bool hasBrailleOffsetCalculator = false;
        bool hasAriaSpeakable = false;

        // The Office control does not count.
        bool isComplete() const {
            return editorElement && caretElement && pageContentElement && fontFamilyElement && fontSizeElement &&
                   zoomElement && boldElement && italicElement && underlineElement && hasBrailleOffsetCalculator &&
                   hasAriaSpeakable;
        }
    };

    // Discovery along the focused element's ancestry. A focused window, when given, must be on
    // that ancestry; it then supplies another web area for the same chain.
    template <class Element>
    static std::optional<FocusedEditableCandidate<Element>> findViaFocusChain(
        const Element& focused, const std::optional<Element>& focusedWindow, std::string_view pageURL,
        bool requiresBrailleSupport, GoogleDocsBrowserKind browserKind, GoogleDocsFocusedEditableDiscoveryPolicy policy,
        const AXReading<Element>& reader, const CancellationCheck& isCancelled) {
        const Request request{pageURL, requiresBrailleSupport, browserKind, policy};
        const auto chain = focusChain(focused, reader, isCancelled);
        std::vector<std::optional<EditorTest>> tests(chain.size());
        const auto tryChain = [&](const Element& webArea) -> std::optional<FocusedEditableCandidate<Element>> {
            for (std::size_t index = 0; index < chain.size(); ++index) {
                if (cancelled(isCancelled)) return std::nullopt;
                // One element answers the editor test the same way twice in one discovery.
                if (!tests[index]) tests[index] = editorTest(chain[index], reader);
                if (!tests[index]->passes) continue;
                if (auto candidate = makeCandidate(chain[index], *tests[index], webArea, request, reader, isCancelled)) {
                    return candidate;
                }
            }
            return std::nullopt;
        };
        if (const auto webArea = docsWebArea(chain, pageURL, reader, isCancelled)) {
            if (auto candidate = tryChain(*webArea)) return candidate;
        }
        if (!focusedWindow || cancelled(isCancelled)) return std::nullopt;
        const bool windowOnChain = std::any_of(chain.begin(), chain.end(), [&](const Element& element) {
            return reader.elementsEqual(element, *focusedWindow);
        });
        if (!windowOnChain) return std::nullopt;
        int visited = 0;
        const auto webArea = findDocsWebArea(*focusedWindow, pageURL, reader, isCancelled, 0, visited);
        if (!webArea) return std::nullopt;
        return tryChain(*webArea);
    }

    // Discovery by a depth-first walk from `start` (the focused window): at each node, the
    // node's first matching web area and that web area's focused element. A web area already
    // tried in this walk is not tried again.
    template <class Element>
    static std::optional<FocusedEditableCandidate<Element>> findByBoundedTraversal(
        const Element& start, std::string_view pageURL, bool requiresBrailleSupport, GoogleDocsBrowserKind browserKind,
        GoogleDocsFocusedEditableDiscoveryPolicy policy, const AXReading<Element>& reader,
        const CancellationCheck& isCancelled) {
        const Request request{pageURL, requiresBrailleSupport, browserKind, policy};
        Traversal<Element> traversal;
        return traverse(start, request, reader, isCancelled, 0, traversal);
    }

    // The element and its ancestors, at most 18; ends at the first element without a parent.
    template <class Element>
    static std::vector<Element> focusChain(const Element& element, const AXReading<Element>& reader,
                                           const CancellationCheck& isCancelled) {
        std::vector<Element> chain{element};
        while (chain.size() < focusChainLength && !cancelled(isCancelled)) {
            auto parent = reader.elementAttribute("AXParent", chain.back(), elementReadTimeout);
            if (!parent) break;
            chain.push_back(std::move(*parent));
        }
        return chain;
    }

    // The first web area of the chain whose URL names the page's document and tab.
    template <class Element>
    static std::optional<Element> docsWebArea(const std::vector<Element>& chain, std::string_view fallbackPageURL,
                                              const AXReading<Element>& reader, const CancellationCheck& isCancelled) {
        const std::optional<std::string> pageURL{std::string(fallbackPageURL)};
        for (const auto& element : chain) {
            if (cancelled(isCancelled)) return std::nullopt;
            if (reader.stringAttribute("AXRole", element, elementReadTimeout) != std::optional<std::string>("AXWebArea")) {
                continue;
            }
            const auto url = reader.stringAttribute("AXURL", element, elementReadTimeout);
            if (url && GoogleDocsBrowserURLPolicy::identifiesSameDocumentRoute(url, pageURL)) return element;
        }
        return std::nullopt;
    }

    // Depth first; `visitedNodeCount` is the walk's budget (callers pass a fresh 0).
    template <class Element>
    static std::optional<Element> findDocsWebArea(const Element& element, std::string_view pageURL,
                                                  const AXReading<Element>& reader, const CancellationCheck& isCancelled,
                                                  int depth, int& visitedNodeCount) {
        if (cancelled(isCancelled) || depth > deepestSearchDepth || visitedNodeCount >= nodeBudget) return std::nullopt;
        ++visitedNodeCount;
        if (reader.stringAttribute("AXRole", element, elementReadTimeout) == std::optional<std::string>("AXWebArea")) {
            const auto url = reader.stringAttribute("AXURL", element, elementReadTimeout);
            if (url && GoogleDocsBrowserURLPolicy::identifiesSameDocumentRoute(url, std::string(pageURL))) {
                return element;
            }
        }
        for (const auto& child : limitedChildren(element, reader)) {
            if (auto found = findDocsWebArea(child, pageURL, reader, isCancelled, depth + 1, visitedNodeCount)) {
                return found;
            }
        }
        return std::nullopt;
    }

    // The first node, depth first from `element` itself, whose "AXFocused" is true; bounded like
    // the other walks (depth 14, 900 nodes).
    template <class Element>
    static std::optional<Element> focusedElement(const Element& element, const AXReading<Element>& reader,
                                                 const CancellationCheck& isCancelled) {
        int visited = 0;
        return findFocused(element, reader, isCancelled, 0, visited);
    }

    // Always started at the web area with depth 0 and a fresh counter.
    template <class Element>
    static void collectStructuralNodes(const Element& element, const AXReading<Element>& reader,
                                       const CancellationCheck& isCancelled, int depth, int& visitedNodeCount,
                                       StructuralNodes<Element>& result) {
        if (result.isComplete() || cancelled(isCancelled) || depth > deepestSearchDepth ||
            visitedNodeCount >= nodeBudget) {
            return;
        }
        ++visitedNodeCount;
        if (const auto identifier = reader.stringAttribute("AXDOMIdentifier", element, elementReadTimeout)) {
            record(*identifier, element, result);
        }
        if (!result.pageContentElement) {
            if (const auto classes = reader.stringListAttribute("AXDOMClassList", element, elementReadTimeout)) {
                if (std::any_of(classes->begin(), classes->end(), [](const std::string& name) {
                        return name.find(pageContentClass) != std::string::npos;
                    })) {
                    result.pageContentElement = element;
                }
            }
        }
        for (const auto& child : limitedChildren(element, reader)) {
            if (result.isComplete()) return;
            collectStructuralNodes(child, reader, isCancelled, depth + 1, visitedNodeCount, result);
        }
    }

    // The first node below `element` (depth 10 at most, 900 nodes) with the DOM identifier.
    // `searchWasComplete` is cleared when cancellation, a bound, a failed read or a node with more
    // than 120 children may have hidden a match.
    template <class Element>
    static std::optional<Element> findByDOMIdentifier(std::string_view identifier, const Element& element,
                                                      const AXReading<Element>& reader,
                                                      const CancellationCheck& isCancelled, int depth,
                                                      int& visitedNodeCount, bool& searchWasComplete) {
        if (cancelled(isCancelled) || depth > deepestIdentifierSearchDepth || visitedNodeCount >= nodeBudget) {
            searchWasComplete = false;
            return std::nullopt;
        }
        ++visitedNodeCount;
        const auto read = reader.stringAttributeResult("AXDOMIdentifier", element, elementReadTimeout);
        if (const auto* available = read.template as<AXStringReadResult::Available>()) {
            if (available->value == identifier) return element;
        } else if (read.template is<AXStringReadResult::Failure>()) {
            searchWasComplete = false;
        }
        const auto children = reader.childrenResult(element, elementReadTimeout);
        if (children.template is<typename AXChildrenReadResult<Element>::Failure>()) {
            searchWasComplete = false;
            return std::nullopt;
        }
        const auto* available = children.template as<typename AXChildrenReadResult<Element>::Available>();
        if (!available) return std::nullopt;
        if (available->value.size() > childLimit) searchWasComplete = false;
        const std::size_t count = std::min(available->value.size(), childLimit);
        for (std::size_t index = 0; index < count; ++index) {
            if (auto found = findByDOMIdentifier(identifier, available->value[index], reader, isCancelled, depth + 1,
                                                 visitedNodeCount, searchWasComplete)) {
                return found;
            }
        }
        return std::nullopt;
    }

    // A control the scan captured settles ownership. Otherwise only a focused text that ends in
    // the trailing marker makes the bounded search for the control worth running; its outcome is
    // conclusive when it found the control or proved it absent.
    template <class Element>
    static OfficeEditingFileExtensionResolution<Element> resolvedOfficeEditingOwnership(
        const std::optional<Element>& capturedDuringStructuralScan, const std::optional<std::string>& focusedRawText,
        const Element& webArea, const AXReading<Element>& reader, const CancellationCheck& isCancelled) {
        if (capturedDuringStructuralScan) return {capturedDuringStructuralScan, true};
        if (!focusedRawText || !GoogleDocsTerminalMarkerParser::parse(*focusedRawText)) return {std::nullopt, false};
        int visited = 0;
        bool searchWasComplete = true;
        auto found = findByDOMIdentifier(officeEditingFileExtensionIdentifier, webArea, reader, isCancelled, 0, visited,
                                         searchWasComplete);
        const bool conclusive = searchWasComplete || found.has_value();
        return {std::move(found), conclusive};
    }

private:
    struct Request {
        std::string_view pageURL;
        bool requiresBrailleSupport;
        GoogleDocsBrowserKind browserKind;
        GoogleDocsFocusedEditableDiscoveryPolicy policy;
    };

    struct EditorTest {
        bool passes = false;
        std::string role;
        std::string domIdentifier;
        std::string description;
    };

    template <class Element>
    struct Traversal {
        int visitedNodeCount = 0;
        std::vector<Element> triedWebAreas;
    };

    static bool cancelled(const CancellationCheck& isCancelled) { return isCancelled && isCancelled(); }

    template <class Element>
    static std::vector<Element> limitedChildren(const Element& element, const AXReading<Element>& reader) {
        auto children = reader.childrenResult(element, elementReadTimeout);
        auto* available = std::get_if<typename AXChildrenReadResult<Element>::Available>(&children.value);
        if (!available) return {};
        std::vector<Element> items = std::move(available->value);
        if (items.size() > childLimit) items.erase(items.begin() + childLimit, items.end());
        return items;
    }

    template <class Element>
    static EditorTest editorTest(const Element& element, const AXReading<Element>& reader) {
        const auto text = [&](std::string_view attribute) {
            return reader.stringAttributeResult(attribute, element, elementReadTimeout).availableValue().value_or("");
        };
        EditorTest test{.role = text("AXRole"), .domIdentifier = text("AXDOMIdentifier"), .description = text("AXDescription")};
        test.passes = test.domIdentifier == editorTextTargetIdentifier ||
                      (test.role == "AXTextArea" && test.description == documentContentDescription);
        return test;
    }

    template <class Element>
    static void record(std::string_view identifier, const Element& element, StructuralNodes<Element>& nodes) {
        const auto keepFirst = [&](std::optional<Element>& field) {
            if (!field) field = element;
        };
        if (identifier == "kix-appview") keepFirst(nodes.editorElement);
        else if (identifier == "kix-current-user-cursor-caret") keepFirst(nodes.caretElement);
        else if (identifier == "docs-font-family") keepFirst(nodes.fontFamilyElement);
        else if (identifier == "fontSizeSelect") keepFirst(nodes.fontSizeElement);
        else if (identifier == "zoomSelect") keepFirst(nodes.zoomElement);
        else if (identifier == "boldButton") keepFirst(nodes.boldElement);
        else if (identifier == "italicButton") keepFirst(nodes.italicElement);
        else if (identifier == "underlineButton") keepFirst(nodes.underlineElement);
        else if (identifier == officeEditingFileExtensionIdentifier) keepFirst(nodes.officeEditingFileExtensionElement);
        else if (identifier == "docs-texteventtargetbrailleoffsetcalculator") nodes.hasBrailleOffsetCalculator = true;
        else if (identifier == "docs-aria-speakable") nodes.hasAriaSpeakable = true;
    }

    // Builds the candidate for an element that passed the editor test and a web area.
    template <class Element>
    static std::optional<FocusedEditableCandidate<Element>> makeCandidate(const Element& element, const EditorTest& test,
                                                                          const Element& webArea, const Request& request,
                                                                          const AXReading<Element>& reader,
                                                                          const CancellationCheck& isCancelled) {
        StructuralNodes<Element> nodes;
        int visited = 0;
        collectStructuralNodes(webArea, reader, isCancelled, 0, visited, nodes);
        if (cancelled(isCancelled)) return std::nullopt;
        const bool requiredFlag = request.policy == GoogleDocsFocusedEditableDiscoveryPolicy::focusedWindow
                                      ? nodes.hasAriaSpeakable
                                      : nodes.hasBrailleOffsetCalculator;
        if (request.requiresBrailleSupport && !requiredFlag) return std::nullopt;

        const Element frameElement = nodes.editorElement.value_or(webArea);
        const auto frame = reader.frame(frameElement, elementReadTimeout);
        if (!frame || !isFiniteNonEmpty(*frame)) return std::nullopt;

        std::optional<std::string> focusedRawText;
        if (!nodes.officeEditingFileExtensionElement && !cancelled(isCancelled)) {
            focusedRawText = reader.stringAttribute("AXValue", element, textValueReadTimeout);
        }
        auto ownership = resolvedOfficeEditingOwnership(nodes.officeEditingFileExtensionElement, focusedRawText, webArea,
                                                        reader, isCancelled);
        if (cancelled(isCancelled)) return std::nullopt;

        std::string windowTitle;
        if (const auto window = reader.elementAttribute("AXWindow", element, windowReadTimeout)) {
            windowTitle = reader.stringAttribute("AXTitle", *window, windowReadTimeout).value_or("");
        }
        std::string webAreaTitle = reader.stringAttribute("AXTitle", webArea, elementReadTimeout).value_or("");

        return FocusedEditableCandidate<Element>{
            .element = element,
            .webArea = webArea,
            .editorElement = frameElement,
            .caretElement = nodes.caretElement,
            .pageContentElement = nodes.pageContentElement,
            .fontFamilyElement = nodes.fontFamilyElement,
            .fontSizeElement = nodes.fontSizeElement,
            .zoomElement = nodes.zoomElement,
            .boldElement = nodes.boldElement,
            .italicElement = nodes.italicElement,
            .underlineElement = nodes.underlineElement,
            .officeEditingFileExtensionElement = std::move(ownership.element),
            .officeEditingOwnershipDiscoveryWasConclusive = ownership.discoveryWasConclusive,
            .pageURL = std::string(request.pageURL),
            .role = test.role,
            .domIdentifier = test.domIdentifier,
            .description = test.description,
            .windowTitle = std::move(windowTitle),
            .webAreaTitle = std::move(webAreaTitle),
            .composeFrame = suggestionRect(*frame),
            .accessibilityProof = GoogleDocsAccessibilityProof{.browserKind = request.browserKind,
                                                               .hasBrailleOffsetCalculator = nodes.hasBrailleOffsetCalculator,
                                                               .hasAriaSpeakable = nodes.hasAriaSpeakable,
                                                               .hasRequiredEditorAccessibility = requiredFlag},
        };
    }

    template <class Element>
    static std::optional<Element> findFocused(const Element& element, const AXReading<Element>& reader,
                                              const CancellationCheck& isCancelled, int depth, int& visitedNodeCount) {
        if (cancelled(isCancelled) || depth > deepestSearchDepth || visitedNodeCount >= nodeBudget) return std::nullopt;
        ++visitedNodeCount;
        if (reader.boolAttribute("AXFocused", element, elementReadTimeout) == true) return element;
        for (const auto& child : limitedChildren(element, reader)) {
            if (auto found = findFocused(child, reader, isCancelled, depth + 1, visitedNodeCount)) return found;
        }
        return std::nullopt;
    }

    template <class Element>
    static std::optional<FocusedEditableCandidate<Element>> traverse(const Element& node, const Request& request,
                                                                     const AXReading<Element>& reader,
                                                                     const CancellationCheck& isCancelled, int depth,
                                                                     Traversal<Element>& traversal) {
        if (cancelled(isCancelled) || depth > deepestSearchDepth || traversal.visitedNodeCount >= nodeBudget) {
            return std::nullopt;
        }
        ++traversal.visitedNodeCount;
        int visited = 0;
        if (const auto webArea = findDocsWebArea(node, request.pageURL, reader, isCancelled, 0, visited)) {
            const bool tried = std::any_of(traversal.triedWebAreas.begin(), traversal.triedWebAreas.end(),
                                           [&](const Element& other) { return reader.elementsEqual(other, *webArea); });
            if (!tried) {
                traversal.triedWebAreas.push_back(*webArea);
                if (const auto focused = focusedElement(*webArea, reader, isCancelled)) {
                    const auto test = editorTest(*focused, reader);
                    if (test.passes && !cancelled(isCancelled)) {
                        if (auto candidate = makeCandidate(*focused, test, *webArea, request, reader, isCancelled)) {
                            return candidate;
                        }
                    }
                }
            }
        }
        if (cancelled(isCancelled)) return std::nullopt;
        for (const auto& child : limitedChildren(node, reader)) {
            if (auto candidate = traverse(child, request, reader, isCancelled, depth + 1, traversal)) return candidate;
        }
        return std::nullopt;
    }
};

}  // namespace corvaline
