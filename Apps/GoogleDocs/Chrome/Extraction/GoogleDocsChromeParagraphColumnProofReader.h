#pragma once

// Confirms against the focused paragraph and its line fragments what the Chrome placement
// computed on its own for the caret's visual line (its UTF-16 length, its width, the caret's
// offset in the paragraph), and yields the width of the paragraph's text column. Only the last
// 12 paragraphs and the last 12 fragments of the matched one are examined, so a long document
// costs no more than a short one. Stateless; every read takes 0.025 s.

#include "Accessibility/AXReading.h"
#include "Accessibility/AXUIElement.h"
#include "Apps/GoogleDocs/Chrome/Extraction/GoogleDocsChromeParagraphColumnProofRejectionReason.h"
#include "Platform/Core/CaseVariant.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace corvaline {

struct GoogleDocsChromeParagraphColumnProof {
    double paragraphColumnWidth = 0;
    double currentLineWidth = 0;
    // How far the earlier line that proved the column ends from the paragraph's right edge;
    // absent for the paragraph's only examined line.
    std::optional<double> priorLineRightEdgeError;
    bool operator==(const GoogleDocsChromeParagraphColumnProof&) const = default;
};

// The measurements taken before the failing step; absent for steps that did not run.
struct GoogleDocsChromeParagraphColumnProofRejection {
    GoogleDocsChromeParagraphColumnProofRejectionReason reason =
        GoogleDocsChromeParagraphColumnProofRejectionReason::invalidExpectedMetrics;
    std::optional<int64_t> paragraphChildCount;
    int64_t expectedParagraphSelectionLocation = 0;
    std::optional<int64_t> observedParagraphSelectionLocation;
    std::optional<double> observedParagraphColumnWidth;
    std::optional<int64_t> lineFragmentCount;
    int64_t expectedCurrentLineSelectionLocation = 0;
    std::optional<int64_t> observedCurrentLineSelectionLocation;
    double expectedCurrentLineWidth = 0;
    std::optional<double> observedCurrentLineWidth;
    std::optional<double> priorLineRightEdgeError;
    bool operator==(const GoogleDocsChromeParagraphColumnProofRejection&) const = default;
};

struct GoogleDocsChromeParagraphColumnProofRead {
    struct Proven {
        GoogleDocsChromeParagraphColumnProof proof;
        bool operator==(const Proven&) const = default;
    };
    struct Rejected {
        GoogleDocsChromeParagraphColumnProofRejection rejection;
        bool operator==(const Rejected&) const = default;
    };
    CaseVariant<Proven, Rejected> value;

    static GoogleDocsChromeParagraphColumnProofRead proven(GoogleDocsChromeParagraphColumnProof proof);
    static GoogleDocsChromeParagraphColumnProofRead rejected(GoogleDocsChromeParagraphColumnProofRejection rejection);
    template <class Case> bool is() const { return std::holds_alternative<Case>(value); }
    template <class Case> const Case* as() const { return std::get_if<Case>(&value); }
    bool operator==(const GoogleDocsChromeParagraphColumnProofRead&) const = default;
};
extern template class CaseVariant<
    GoogleDocsChromeParagraphColumnProofRead::Proven, GoogleDocsChromeParagraphColumnProofRead::Rejected>;

class GoogleDocsChromeParagraphColumnProofReader final {
public:
    GoogleDocsChromeParagraphColumnProofReader() = delete;

    static constexpr float readTimeout = 0.025f;
    static constexpr std::size_t examinedChildLimit = 12;
    static constexpr double columnWidthTolerance = 0.25;
    static constexpr double lineOriginTolerance = 0.25;
    static constexpr double lineWidthTolerance = 1.25;
    static constexpr double columnEdgeTolerance = 1.25;

    static GoogleDocsChromeParagraphColumnProofRead read(const AXUIElement& focusedElement, double expectedInlineWidth,
                                                         int64_t expectedParagraphCaretUTF16Location,
                                                         int64_t expectedCurrentLineUTF16Length,
                                                         double expectedCurrentLineWidth,
                                                         const AXReading<AXUIElement>& reader);
};

}  // namespace corvaline
