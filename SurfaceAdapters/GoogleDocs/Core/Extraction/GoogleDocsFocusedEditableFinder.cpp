#include "SurfaceAdapters/GoogleDocs/Core/Extraction/GoogleDocsFocusedEditableFinder.h"

#include "Platform/Core/Concurrency/Task.h"
#include "SurfaceAdapters/Common/Placement/SurfaceRectRules.h"
#include "SurfaceAdapters/GoogleDocs/Core/GoogleDocsBrowserURLPolicy.h"
#include "SurfaceAdapters/GoogleDocs/Core/GoogleDocsTerminalMarkerParser.h"

#include <algorithm>

namespace corvaline {

using Finder = GoogleDocsFocusedEditableFinder;
using Candidate = Finder::FocusedEditableCandidate;
using Reader = Finder::Reader;

namespace {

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

struct Traversal {
    int visitedNodeCount = 0;
    std::vector<AXUIElement> triedWebAreas;
};

bool cancelled(const Finder::CancellationCheck& isCancelled) { return isCancelled && isCancelled(); }

std::vector<AXUIElement> limitedChildren(const AXUIElement& element, const Reader& reader) {
    auto children = reader.childrenResult(element, Finder::elementReadTimeout);
    auto* available = std::get_if<AXChildrenReadResult<AXUIElement>::Available>(&children.value);
    if (!available) return {};
    std::vector<AXUIElement> items = std::move(available->value);
    const auto kept = static_cast<std::ptrdiff_t>(Finder::searchWalk.taken(items.size()));
    items.erase(items.begin() + kept, items.end());
    return items;
}

EditorTest editorTest(const AXUIElement& element, const Reader& reader) {
    const auto text = [&](std::string_view attribute) {
        return reader.stringAttributeResult(attribute, element, Finder::elementReadTimeout).availableValue().value_or("");
    };
    EditorTest test{.role = text("AXRole"), .domIdentifier = text("AXDOMIdentifier"), .description = text("AXDescription")};
    test.passes = test.domIdentifier == Finder::editorTextTargetIdentifier ||
                  (test.role == "AXTextArea" && test.description == Finder::documentContentDescription);
    return test;
}

void record(std::string_view identifier, const AXUIElement& element, Finder::StructuralNodes& nodes) {
    const auto keepFirst = [&](std::optional<AXUIElement>& field) {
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
    else if (identifier == Finder::officeEditingFileExtensionIdentifier) keepFirst(nodes.officeEditingFileExtensionElement);
    else if (identifier == "docs-texteventtargetbrailleoffsetcalculator") nodes.hasBrailleOffsetCalculator = true;
    else if (identifier == "docs-aria-speakable") nodes.hasAriaSpeakable = true;
}

// Builds the candidate for an element that passed the editor test and a web area.
std::optional<Candidate> makeCandidate(const AXUIElement& element, const EditorTest& test, const AXUIElement& webArea,
                                       const Request& request, const Reader& reader,
                                       const Finder::CancellationCheck& isCancelled) {
    Finder::StructuralNodes nodes;
    int visited = 0;
    Finder::collectStructuralNodes(webArea, reader, isCancelled, 0, visited, nodes);
    if (cancelled(isCancelled)) return std::nullopt;
    const bool requiredFlag = request.policy == GoogleDocsFocusedEditableDiscoveryPolicy::focusedWindow
                                  ? nodes.hasAriaSpeakable
                                  : nodes.hasBrailleOffsetCalculator;
    if (request.requiresBrailleSupport && !requiredFlag) return std::nullopt;

    const AXUIElement frameElement = nodes.editorElement.value_or(webArea);
    const auto frame = reader.frame(frameElement, Finder::elementReadTimeout);
    if (!frame || !isFiniteNonEmpty(*frame)) return std::nullopt;

    std::optional<std::string> focusedRawText;
    if (!nodes.officeEditingFileExtensionElement && !cancelled(isCancelled)) {
        focusedRawText = reader.stringAttribute("AXValue", element, Finder::textValueReadTimeout);
    }
    auto ownership = Finder::resolvedOfficeEditingOwnership(nodes.officeEditingFileExtensionElement, focusedRawText,
                                                            webArea, reader, isCancelled);
    if (cancelled(isCancelled)) return std::nullopt;

    std::string windowTitle;
    if (const auto window = reader.elementAttribute("AXWindow", element, Finder::windowReadTimeout)) {
        windowTitle = reader.stringAttribute("AXTitle", *window, Finder::windowReadTimeout).value_or("");
    }
    std::string webAreaTitle = reader.stringAttribute("AXTitle", webArea, Finder::elementReadTimeout).value_or("");

    return Candidate{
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

std::optional<AXUIElement> findFocused(const AXUIElement& element, const Reader& reader,
                                       const Finder::CancellationCheck& isCancelled, int depth, int& visitedNodeCount) {
    if (cancelled(isCancelled) || Finder::searchWalk.exhausted(depth, visitedNodeCount)) {
        return std::nullopt;
    }
    ++visitedNodeCount;
    if (reader.boolAttribute("AXFocused", element, Finder::elementReadTimeout) == true) return element;
    for (const auto& child : limitedChildren(element, reader)) {
        if (auto found = findFocused(child, reader, isCancelled, depth + 1, visitedNodeCount)) return found;
    }
    return std::nullopt;
}

std::optional<Candidate> traverse(const AXUIElement& node, const Request& request, const Reader& reader,
                                  const Finder::CancellationCheck& isCancelled, int depth, Traversal& traversal) {
    if (cancelled(isCancelled) || Finder::searchWalk.exhausted(depth, traversal.visitedNodeCount)) {
        return std::nullopt;
    }
    ++traversal.visitedNodeCount;
    int visited = 0;
    if (const auto webArea = Finder::findDocsWebArea(node, request.pageURL, reader, isCancelled, 0, visited)) {
        const bool tried = std::any_of(traversal.triedWebAreas.begin(), traversal.triedWebAreas.end(),
                                       [&](const AXUIElement& other) { return reader.elementsEqual(other, *webArea); });
        if (!tried) {
            traversal.triedWebAreas.push_back(*webArea);
            if (const auto focused = Finder::focusedElement(*webArea, reader, isCancelled)) {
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

}  // namespace

Finder::CancellationCheck Finder::currentTaskCancellation() {
    return [] { return isCurrentTaskCancelled(); };
}

std::optional<Candidate> Finder::findViaFocusChain(const AXUIElement& focused,
                                                   const std::optional<AXUIElement>& focusedWindow,
                                                   std::string_view pageURL, bool requiresBrailleSupport,
                                                   GoogleDocsBrowserKind browserKind,
                                                   GoogleDocsFocusedEditableDiscoveryPolicy policy,
                                                   const Reader& reader, const CancellationCheck& isCancelled) {
    const Request request{pageURL, requiresBrailleSupport, browserKind, policy};
    const auto chain = focusChain(focused, reader, isCancelled);
    std::vector<std::optional<EditorTest>> tests(chain.size());
    const auto tryChain = [&](const AXUIElement& webArea) -> std::optional<Candidate> {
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
    const bool windowOnChain = std::any_of(chain.begin(), chain.end(), [&](const AXUIElement& element) {
        return reader.elementsEqual(element, *focusedWindow);
    });
    if (!windowOnChain) return std::nullopt;
    int visited = 0;
    const auto webArea = findDocsWebArea(*focusedWindow, pageURL, reader, isCancelled, 0, visited);
    if (!webArea) return std::nullopt;
    return tryChain(*webArea);
}

std::optional<Candidate> Finder::findByBoundedTraversal(const AXUIElement& start, std::string_view pageURL,
                                                        bool requiresBrailleSupport, GoogleDocsBrowserKind browserKind,
                                                        GoogleDocsFocusedEditableDiscoveryPolicy policy,
                                                        const Reader& reader, const CancellationCheck& isCancelled) {
    const Request request{pageURL, requiresBrailleSupport, browserKind, policy};
    Traversal traversal;
    return traverse(start, request, reader, isCancelled, 0, traversal);
}

std::vector<AXUIElement> Finder::focusChain(const AXUIElement& element, const Reader& reader,
                                            const CancellationCheck& isCancelled) {
    std::vector<AXUIElement> chain{element};
    while (chain.size() < focusChainLength && !cancelled(isCancelled)) {
        auto parent = reader.elementAttribute("AXParent", chain.back(), elementReadTimeout);
        if (!parent) break;
        chain.push_back(std::move(*parent));
    }
    return chain;
}

std::optional<AXUIElement> Finder::docsWebArea(const std::vector<AXUIElement>& chain, std::string_view fallbackPageURL,
                                               const Reader& reader, const CancellationCheck& isCancelled) {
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

std::optional<AXUIElement> Finder::findDocsWebArea(const AXUIElement& element, std::string_view pageURL,
                                                   const Reader& reader, const CancellationCheck& isCancelled,
                                                   int depth, int& visitedNodeCount) {
    if (cancelled(isCancelled) || searchWalk.exhausted(depth, visitedNodeCount)) return std::nullopt;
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

std::optional<AXUIElement> Finder::focusedElement(const AXUIElement& element, const Reader& reader,
                                                  const CancellationCheck& isCancelled) {
    int visited = 0;
    return findFocused(element, reader, isCancelled, 0, visited);
}

void Finder::collectStructuralNodes(const AXUIElement& element, const Reader& reader,
                                    const CancellationCheck& isCancelled, int depth, int& visitedNodeCount,
                                    StructuralNodes& result) {
    if (result.isComplete() || cancelled(isCancelled) || searchWalk.exhausted(depth, visitedNodeCount)) {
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

std::optional<AXUIElement> Finder::findByDOMIdentifier(std::string_view identifier, const AXUIElement& element,
                                                       const Reader& reader, const CancellationCheck& isCancelled,
                                                       int depth, int& visitedNodeCount, bool& searchWasComplete) {
    if (cancelled(isCancelled) || identifierSearchWalk.exhausted(depth, visitedNodeCount)) {
        searchWasComplete = false;
        return std::nullopt;
    }
    ++visitedNodeCount;
    const auto read = reader.stringAttributeResult("AXDOMIdentifier", element, elementReadTimeout);
    if (const auto* available = read.as<AXStringReadResult::Available>()) {
        if (available->value == identifier) return element;
    } else if (read.is<AXStringReadResult::Failure>()) {
        searchWasComplete = false;
    }
    const auto children = reader.childrenResult(element, elementReadTimeout);
    if (children.is<AXChildrenReadResult<AXUIElement>::Failure>()) {
        searchWasComplete = false;
        return std::nullopt;
    }
    const auto* available = children.as<AXChildrenReadResult<AXUIElement>::Available>();
    if (!available) return std::nullopt;
    if (identifierSearchWalk.tooWide(available->value.size())) searchWasComplete = false;
    const std::size_t count = identifierSearchWalk.taken(available->value.size());
    for (std::size_t index = 0; index < count; ++index) {
        if (auto found = findByDOMIdentifier(identifier, available->value[index], reader, isCancelled, depth + 1,
                                             visitedNodeCount, searchWasComplete)) {
            return found;
        }
    }
    return std::nullopt;
}

Finder::OfficeEditingFileExtensionResolution Finder::resolvedOfficeEditingOwnership(
    const std::optional<AXUIElement>& capturedDuringStructuralScan, const std::optional<std::string>& focusedRawText,
    const AXUIElement& webArea, const Reader& reader, const CancellationCheck& isCancelled) {
    if (capturedDuringStructuralScan) return {capturedDuringStructuralScan, true};
    if (!focusedRawText || !GoogleDocsTerminalMarkerParser::endsInMarker(*focusedRawText)) return {std::nullopt, false};
    int visited = 0;
    bool searchWasComplete = true;
    auto found = findByDOMIdentifier(officeEditingFileExtensionIdentifier, webArea, reader, isCancelled, 0, visited,
                                     searchWasComplete);
    const bool conclusive = searchWasComplete || found.has_value();
    return {std::move(found), conclusive};
}

}  // namespace corvaline
