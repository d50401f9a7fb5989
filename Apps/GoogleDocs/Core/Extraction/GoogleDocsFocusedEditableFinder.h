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
#include "Accessibility/AXUIElement.h"
#include "Apps/GoogleDocs/Core/GoogleDocsAccessibilityProof.h"
#include "Apps/GoogleDocs/Core/GoogleDocsSurfaceHostPolicies.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"
#include "SurfaceAdapters/Reading/AXTreeWalkBounds.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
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

    // The bounds of the editor and structure searches, and of the search by DOM identifier.
    static constexpr AXTreeWalkBounds searchWalk{.depthLimit = 14, .nodeBudget = 900, .childCap = 120};
    static constexpr AXTreeWalkBounds identifierSearchWalk{.depthLimit = 10, .nodeBudget = 900, .childCap = 120};
    static constexpr std::size_t focusChainLength = 18;

    static constexpr std::string_view editorTextTargetIdentifier = "docs-texteventtarget-descendant";
    static constexpr std::string_view documentContentDescription = "Document content";
    static constexpr std::string_view officeEditingFileExtensionIdentifier = "office-editing-file-extension";
    static constexpr std::string_view pageContentClass = "kix-rotatingtilemanager-content";

    // The proven editor of one page; every Docs read works on one.
    struct FocusedEditableCandidate {
        AXUIElement element;  // passed the editor test: normally the hidden text target
        AXUIElement webArea;
        AXUIElement editorElement;  // "kix-appview", else the web area; its frame is the compose frame
        std::optional<AXUIElement> caretElement;
        std::optional<AXUIElement> pageContentElement;
        std::optional<AXUIElement> fontFamilyElement;
        std::optional<AXUIElement> fontSizeElement;
        std::optional<AXUIElement> zoomElement;
        std::optional<AXUIElement> boldElement;
        std::optional<AXUIElement> italicElement;
        std::optional<AXUIElement> underlineElement;
        std::optional<AXUIElement> officeEditingFileExtensionElement;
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

    struct OfficeEditingFileExtensionResolution {
        std::optional<AXUIElement> element;
        bool discoveryWasConclusive = false;
    };

    // What one structural scan found; the first node found for a field wins.
    struct StructuralNodes {
        std::optional<AXUIElement> editorElement;
        std::optional<AXUIElement> caretElement;
        std::optional<AXUIElement> pageContentElement;
        std::optional<AXUIElement> fontFamilyElement;
        std::optional<AXUIElement> fontSizeElement;
        std::optional<AXUIElement> zoomElement;
        std::optional<AXUIElement> boldElement;
        std::optional<AXUIElement> italicElement;
        std::optional<AXUIElement> underlineElement;
        std::optional<AXUIElement> officeEditingFileExtensionElement;
        bool hasBrailleOffsetCalculator = false;
        bool hasAriaSpeakable = false;

        // The Office control does not count.
        bool isComplete() const {
            return editorElement && caretElement && pageContentElement && fontFamilyElement && fontSizeElement &&
                   zoomElement && boldElement && italicElement && underlineElement && hasBrailleOffsetCalculator &&
                   hasAriaSpeakable;
        }
    };

    using Reader = AXReading<AXUIElement>;

    // Discovery along the focused element's ancestry. A focused window, when given, must be on
    // that ancestry; it then supplies another web area for the same chain.
    static std::optional<FocusedEditableCandidate> findViaFocusChain(
        const AXUIElement& focused, const std::optional<AXUIElement>& focusedWindow, std::string_view pageURL,
        bool requiresBrailleSupport, GoogleDocsBrowserKind browserKind, GoogleDocsFocusedEditableDiscoveryPolicy policy,
        const Reader& reader, const CancellationCheck& isCancelled);

    // Discovery by a depth-first walk from `start` (the focused window): at each node, the
    // node's first matching web area and that web area's focused element. A web area already
    // tried in this walk is not tried again.
    static std::optional<FocusedEditableCandidate> findByBoundedTraversal(
        const AXUIElement& start, std::string_view pageURL, bool requiresBrailleSupport,
        GoogleDocsBrowserKind browserKind, GoogleDocsFocusedEditableDiscoveryPolicy policy, const Reader& reader,
        const CancellationCheck& isCancelled);

    // The element and its ancestors, at most 18; ends at the first element without a parent.
    static std::vector<AXUIElement> focusChain(const AXUIElement& element, const Reader& reader,
                                               const CancellationCheck& isCancelled);

    // The first web area of the chain whose URL names the page's document and tab.
    static std::optional<AXUIElement> docsWebArea(const std::vector<AXUIElement>& chain,
                                                  std::string_view fallbackPageURL, const Reader& reader,
                                                  const CancellationCheck& isCancelled);

    // Depth first; `visitedNodeCount` is the walk's budget (callers pass a fresh 0).
    static std::optional<AXUIElement> findDocsWebArea(const AXUIElement& element, std::string_view pageURL,
                                                      const Reader& reader, const CancellationCheck& isCancelled,
                                                      int depth, int& visitedNodeCount);

    // The first node, depth first from `element` itself, whose "AXFocused" is true; bounded like
    // the other walks (depth 14, 900 nodes).
    static std::optional<AXUIElement> focusedElement(const AXUIElement& element, const Reader& reader,
                                                     const CancellationCheck& isCancelled);

    // Always started at the web area with depth 0 and a fresh counter.
    static void collectStructuralNodes(const AXUIElement& element, const Reader& reader,
                                       const CancellationCheck& isCancelled, int depth, int& visitedNodeCount,
                                       StructuralNodes& result);

    // The first node below `element` (depth 10 at most, 900 nodes) with the DOM identifier.
    // `searchWasComplete` is cleared when cancellation, a bound, a failed read or a node with more
    // than 120 children may have hidden a match.
    static std::optional<AXUIElement> findByDOMIdentifier(std::string_view identifier, const AXUIElement& element,
                                                          const Reader& reader, const CancellationCheck& isCancelled,
                                                          int depth, int& visitedNodeCount, bool& searchWasComplete);

    // A control the scan captured settles ownership. Otherwise only a focused text that ends in
    // the trailing marker makes the bounded search for the control worth running; its outcome is
    // conclusive when it found the control or proved it absent.
    static OfficeEditingFileExtensionResolution resolvedOfficeEditingOwnership(
        const std::optional<AXUIElement>& capturedDuringStructuralScan,
        const std::optional<std::string>& focusedRawText, const AXUIElement& webArea, const Reader& reader,
        const CancellationCheck& isCancelled);
};

}  // namespace corvaline
