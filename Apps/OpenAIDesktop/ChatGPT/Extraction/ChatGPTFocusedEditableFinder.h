#pragma once

// Finds the ChatGPT composer (the prompt text area) in the OpenAI desktop app or in a browser
// window showing the ChatGPT page. Looks only: it reads through the reader and writes nothing,
// keeps nothing between calls, and every search is bounded by depth, children and node budgets.
// The focus path runs first; the focused window and then the whole application are searched only
// when it finds nothing. A composer that does not report focus is taken only where what holds the
// focus (a web area, a broad container) may stand in for it; a button, a link or another field
// may not.

#include "Accessibility/AXReading.h"
#include "Accessibility/AXUIElement.h"
#include "Platform/Core/Concurrency/UniqueFunction.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"
#include "SurfaceAdapters/AgentChat/AgentChatStructureRules.h"
#include "SurfaceAdapters/Candidates/DOMClassText.h"
#include "SurfaceAdapters/Placement/SurfaceRectRules.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvaline {

// One composer as the finder accepted it. Texts that do not read are empty.
struct FocusedEditableCandidate {
    AXUIElement element;
    std::optional<AXUIElement> transcriptRoot{};  // where the transcript read starts; always set by the finders
    std::string role{};
    std::string subrole{};
    std::string description{};
    std::string title{};
    std::string placeholder{};  // "AXPlaceholderValue", else "AXPlaceholder"
    std::string identifier{};
    std::string domIdentifier{};
    std::string help{};
    std::vector<std::string> domClasses{};
    SuggestionRect frame{};  // finite and non-empty
};

class ChatGPTFocusedEditableFinder final : public AgentChatStructureRules {
public:
    ChatGPTFocusedEditableFinder() = delete;

    using Candidate = FocusedEditableCandidate;

    // The first composer accepted along the focus path of the root and of its focused window,
    // then by a bounded search of the focused window, then of the application root.
    static std::optional<Candidate> find(const std::optional<AXUIElement>& root, const Reader& reader);

    // One element known to hold the focus, tested as the composer without the unfocused fallback.
    static std::optional<Candidate> focusedCandidate(const AXUIElement& element,
                                                     const std::optional<AXUIElement>& transcriptRoot,
                                                     const Reader& reader);

    // The acceptance test for one element.
    static std::optional<Candidate> candidate(const AXUIElement& element, const Reader& reader, bool focusConfirmed,
                                              bool allowUnfocusedComposerFallback,
                                              const std::optional<AXUIElement>& transcriptRoot);

    // The retained composer `target`, accepted only where it lies on the focus path from `element`:
    // it is the element reached or one of its first ten ancestors.
    static std::optional<Candidate> retainedCandidateViaFocusPath(const AXUIElement& element, const AXUIElement& target,
                                                                  const Reader& reader, int depth, bool focusConfirmed,
                                                                  bool allowUnfocusedComposerFallback,
                                                                  const std::optional<AXUIElement>& transcriptRoot);

    static bool hasChatGPTComposerIdentity(std::string_view domIdentifier, const std::vector<std::string>& classes);

    static bool containsWebArea(const AXUIElement& element, const Reader& reader);

private:
    enum class Permission { absent,
                            allow,
                            deny };

    struct SearchLimits {
        int maxDepth;
        size_t childrenLimit;
        int nodeBudget;
        bool searchChildrenFromEnd;
    };

    static std::string string(std::string_view attribute, const AXUIElement& element, const Reader& reader);

    static bool combinedAllows(Permission first, Permission second, bool defaultAllows);

    // With nothing focused at all: a container holding a web area and no focused element that
    // forbids the fallback.
    static bool mayStandInForComposer(const AXUIElement& container, const Reader& reader);

    // The first answer of `follow` for the element's focused element, then for each of its first
    // 48 children that reads focused; and whether the children could be read.
    struct FocusStep {
        std::optional<Candidate> hit;
        bool childrenRead = false;
    };
    static FocusStep alongFocus(const AXUIElement& element, const Reader& reader,
                                FunctionRef<std::optional<Candidate>(const AXUIElement&)> follow);
    static std::optional<Candidate> findViaFocusPath(const AXUIElement& element, const Reader& reader, int depth,
                                                     bool focusConfirmed, bool allow,
                                                     const std::optional<AXUIElement>& transcriptRoot);

    static std::optional<Candidate> findByBoundedFallback(const AXUIElement& element, const Reader& reader, int depth,
                                                          int& visitedNodeCount, bool focusConfirmed, bool allow,
                                                          const std::optional<AXUIElement>& transcriptRoot,
                                                          const SearchLimits& limits);

    static bool isChatGPTComposerFocusSource(const AXUIElement& element, std::string_view role, const Reader& reader);

    static Permission permission(const AXUIElement& element, const Reader& reader, bool checkingFocusedDescendants);

    // Whether a focused element below forbids the unfocused composer fallback. An exhausted
    // budget vetoes: what was not seen may be a focused control.
    static bool focusedDescendantVetoes(const AXUIElement& element, const Reader& reader, int depth,
                                        int& visitedNodeCount, bool followFocusedElement);

    static bool containsWebArea(const AXUIElement& element, const Reader& reader, int depth, int& visitedNodeCount);

    static bool hasAncestor(const AXUIElement& element, const Reader& reader,
                            FunctionRef<bool(const AXUIElement&)> matches);

    static bool hasComposerFormAncestor(const AXUIElement& element, const Reader& reader);

    static bool hasWebAreaAncestor(const AXUIElement& element, const Reader& reader);
};

}  // namespace corvaline
