#pragma once

// What the compose body's structure proves at the caret: an empty body, a quoted reply below
// the user's text ("gmail_attr"), and in Chrome whether the draft is exactly the text the user
// authored above the quote. Bounded: 80 direct children, an authored walk of 80 nodes and 4
// levels below a direct child.

#include "Accessibility/AXReading.h"
#include "Accessibility/AXUIElement.h"
#include "Apps/Gmail/Extraction/GmailBrowserURLExtractor.h"
#include "Apps/Gmail/Extraction/GmailComposeBodySplitter.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace corvaline {

class GmailComposeStructureExtractor final {
public:
    GmailComposeStructureExtractor() = delete;

    static constexpr float readTimeout = 0.02f;
    static constexpr size_t directChildLimit = 80;
    static constexpr int64_t authoredNodeBudget = 80;
    static constexpr int authoredMaximumDepth = 4;

    enum class ReadAvailability { available,
                                  noValue,
                                  failure };
    enum class AuthoredAvailability { available,
                                      unsupported,
                                      unavailable,
                                      capacityExceeded };

    struct ChromeDirectChildEvidence {
        AXUIElement element;
        std::set<std::string> domClasses{};
        bool isQuotedBoundary() const { return domClasses.count("gmail_attr") != 0; }
    };

    struct ChromeDirectChildrenRead {
        ReadAvailability availability = ReadAvailability::failure;
        std::vector<ChromeDirectChildEvidence> evidence{};
        std::optional<int64_t> totalChildCount{};
        bool hitEvidenceLimit = false;
    };

    struct ChromeAuthoredTextLeaf {
        AXUIElement element;
        std::string role{};
        std::string text{};
    };

    struct ChromeAuthoredDirectNodeEvidence {
        std::vector<ChromeAuthoredTextLeaf> terminalTextLeaves{};
        bool isQuotedBoundary = false;
    };

    struct ChromeAuthoredStructureRead {
        AuthoredAvailability availability = AuthoredAvailability::unavailable;
        std::optional<std::string> authoredText{};
        std::vector<ChromeAuthoredDirectNodeEvidence> directNodeEvidence{};
        int64_t visitedNodeCount = 0;
    };

    struct Read {
        bool isStructurallyEmpty = false;
        bool hasQuotedBoundary = false;
        bool draftMatchesAuthoredText = false;
        bool operator==(const Read&) const = default;
    };

    using Reader = AXReading<AXUIElement>;

    static ChromeDirectChildrenRead chromeDirectChildren(const AXUIElement& body, const Reader& reader);
    static ChromeAuthoredStructureRead chromeAuthoredStructure(const ChromeDirectChildrenRead& direct,
                                                               const Reader& reader);

    // `authoredStructure` is the caller's slot, filled here when this read computes it first.
    static Read read(const AXUIElement& body, GmailBrowserKind browserKind, const GmailTextRange& selectedRange,
                     const std::string& userDraft, const std::string& rawPostCaretContext,
                     const std::optional<ChromeDirectChildrenRead>& chromeDirectChildren,
                     std::optional<ChromeAuthoredStructureRead>& authoredStructure, const Reader& reader);
};

}  // namespace corvaline
