#pragma once

// Finds the focused Gmail compose body inside a browser: the focus chain first, then bounded
// walks of the tree. Every walk has a depth, a node budget and a number of children it takes.

#include "Accessibility/AXReading.h"
#include "Accessibility/AXUIElement.h"
#include "Apps/Gmail/Extraction/GmailBrowserURLExtractor.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"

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
    static constexpr std::array<std::string_view, 6> baselineComposerClasses = {"Am", "aiL", "Al",
                                                                                "editable", "LW-avf", "tS-tW"};

    struct FocusedEditableCandidate {
        AXUIElement element;
        AXUIElement webArea;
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

    using Reader = AXReading<AXUIElement>;

    static std::optional<FocusedEditableCandidate> find(const std::optional<AXUIElement>& root,
                                                        GmailBrowserKind browserKind,
                                                        const std::optional<std::string>& pageURL,
                                                        const Reader& reader);

    // `provenWindow`: a window the caller has just read as both the root's focused window and the
    // element's window (a held lease's check right before); the two are then not asked again.
    static std::optional<FocusedEditableCandidate> candidateFromRetainedElement(
        const AXUIElement& element, const std::optional<AXUIElement>& root, const std::optional<std::string>& pageURL,
        const Reader& reader, const std::optional<AXUIElement>& provenWindow = std::nullopt);

    // The list as read, or the one string split at "," and trimmed. The string is asked first:
    // a list read also answers a single string, as a list of one unsplit entry.
    static std::vector<std::string> domClasses(const AXUIElement& element, const Reader& reader);

    static std::optional<FocusedEditableCandidate> candidate(const AXUIElement& element, const AXUIElement& webArea,
                                                             const std::string& pageURL,
                                                             const std::string& webAreaTitle, const Reader& reader,
                                                             const std::string& finderStrategy);
};

}  // namespace corvaline
