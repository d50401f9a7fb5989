#pragma once

// Where the next character of a Docs document in Chrome will be drawn, in which font, and how
// much room is left on its line, from the caret element, the page frame, the hidden text area's
// width and the toolbar's text style. Chrome says none of this directly, so only two set-ups are
// placed and every other one is refused with the check that failed:
// - Arial 10 points at 100 %, plain, on one of two known page geometries: the caret's paragraph
//   is reflowed locally at the hidden text area's width, the line's start must sit on the
//   page's text column, and the paragraph's own line fragments must confirm the reflowed line
//   (the paragraph column proof), which also gives the column's right edge;
// - Calibri 11 points at 100 %, plain, with the caret at an authorized end of the document's last
//   paragraph: the terminal paragraph proof places it with Arial as the renderer font.
// Stateless and synchronous; every read takes 0.025 s and nothing is retried here.

#include "Accessibility/AXReading.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"
#include "SurfaceAdapters/Common/Placement/SurfaceRectRules.h"
#include "SurfaceAdapters/GoogleDocs/Chrome/Extraction/GoogleDocsChromeParagraphColumnProofReader.h"
#include "SurfaceAdapters/GoogleDocs/Chrome/Extraction/GoogleDocsChromePlacementRejection.h"
#include "SurfaceAdapters/GoogleDocs/Chrome/Extraction/GoogleDocsChromeTerminalParagraphPlacementReader.h"
#include "SurfaceAdapters/GoogleDocs/Chrome/Extraction/GoogleDocsChromeToolbarTextStyle.h"
#include "SurfaceAdapters/GoogleDocs/Core/Extraction/GoogleDocsFocusedEditableFinder.h"
#include "SurfaceAdapters/GoogleDocs/Core/Extraction/GoogleDocsNativePlacementExtractor.h"
#include "SurfaceAdapters/GoogleDocs/Core/Extraction/GoogleDocsPlacementExtraction.h"
#include "SurfaceAdapters/GoogleDocs/Core/GoogleDocsTextRange.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace corvaline {

// One page geometry the Arial set-up is placed on.
struct GoogleDocsChromePhysicalPlacementProfile {
    std::string_view diagnosticName;
    double pageWidth = 0;
    double textColumnInset = 0;  // from the page's left edge to the text column's
    double minimumLineWidthForColumnProof = 0;
    bool operator==(const GoogleDocsChromePhysicalPlacementProfile&) const = default;
};

// The caret's visual line as the local reflow sees it.
struct GoogleDocsCurrentVisualLineMetrics {
    double currentLineWidth = 0;
    int64_t currentLineUTF16Length = 0;      // from the line's start to the caret
    int64_t paragraphCaretUTF16Location = 0;  // the caret's offset in its paragraph
    bool operator==(const GoogleDocsCurrentVisualLineMetrics&) const = default;
};

class GoogleDocsChromePlacementExtractor final {
public:
    GoogleDocsChromePlacementExtractor() = delete;

    template <class Element>
    using Candidate = GoogleDocsFocusedEditableFinder::FocusedEditableCandidate<Element>;
    using RectRead = std::function<std::optional<SuggestionRect>()>;

    static constexpr std::string_view terminalMetricAliasHostFontName = "Calibri";
    static constexpr std::string_view terminalMetricAliasRendererFontName = "Arial";
    static constexpr std::string_view terminalMetricAliasProfileName = "terminalParagraphMetricAlias";
    static constexpr std::string_view terminalMetricAliasSourceSuffix = "+terminalParagraphMetricAlias";
    static constexpr std::string_view caretElementSource = "kixCurrentUserCursorCaret";
    static constexpr std::string_view selectedTextMarkerRangeSource = "selectedTextMarkerRange";
    static constexpr std::string_view supportedFontName = "Arial";
    static constexpr double supportedPointSize = 10;
    static constexpr double terminalMetricAliasPointSize = 11;
    static constexpr double styleTolerance = 0.001;
    static constexpr double provenHiddenInlineWidth = 625;
    static constexpr double hiddenInlineWidthTolerance = 0.25;
    static constexpr double pageWidthTolerance = 0.25;
    static constexpr double lineLeftTolerance = 1.25;
    static constexpr double columnRightInset = 0.5;
    static constexpr double columnPageTolerance = 0.25;
    static constexpr double lineWidthTolerance = 0.25;
    static constexpr float readTimeout = 0.025f;

    // The reported range must be a caret. The caret comes from the caret element, else from the
    // selected text-marker range; the first one that passes the caret check is used, and the
    // caret range is the document's when one is given. `rejection` is cleared first and set
    // exactly when nothing is returned.
    template <class Element>
    static std::optional<GoogleDocsPlacementExtraction> extract(
        const Candidate<Element>& candidate, GoogleDocsTextRange selectedRange,
        const std::optional<std::string>& documentText, const std::optional<GoogleDocsTextRange>& documentSelectedRange,
        const std::optional<GoogleDocsChromeToolbarTextStyle>& toolbarTextStyle,
        const std::optional<std::string>& authorizedTerminalMarkerIdentifier,
        std::optional<GoogleDocsChromePlacementRejection>& rejection, const AXReading<Element>& reader) {
        rejection = std::nullopt;
        if (selectedRange.length != 0 || selectedRange.location < 0) {
            rejection = GoogleDocsChromePlacementRejection{.reason = GoogleDocsChromePlacementRejectionReason::invalidSelection};
            return std::nullopt;
        }
        const GoogleDocsTextRange caretRange = documentSelectedRange.value_or(selectedRange);
        if (candidate.caretElement) {
            if (const auto caret = caretElementRect(candidate, reader)) {
                return buildExtraction(*caret, candidate, caretRange, documentText, toolbarTextStyle,
                                       authorizedTerminalMarkerIdentifier, rejection, reader,
                                       [&] { return caretElementRect(candidate, reader); }, caretElementSource);
            }
        }
        if (const auto caret = selectedTextMarkerRect(candidate, reader)) {
            return buildExtraction(*caret, candidate, caretRange, documentText, toolbarTextStyle,
                                   authorizedTerminalMarkerIdentifier, rejection, reader,
                                   [&] { return selectedTextMarkerRect(candidate, reader); },
                                   selectedTextMarkerRangeSource);
        }
        rejection = GoogleDocsChromePlacementRejection{.reason = GoogleDocsChromePlacementRejectionReason::missingCaretGeometry};
        return std::nullopt;
    }

    // The caret sources: the rectangle read, accepted by the caret check against the compose
    // frame and collapsed to width 0 at its left edge; nothing on any failure.
    template <class Element>
    static std::optional<SuggestionRect> caretElementRect(const Candidate<Element>& candidate,
                                                          const AXReading<Element>& reader) {
        if (!candidate.caretElement) return std::nullopt;
        return acceptedCaret(reader.frame(*candidate.caretElement, readTimeout), candidate.composeFrame);
    }
    template <class Element>
    static std::optional<SuggestionRect> selectedTextMarkerRect(const Candidate<Element>& candidate,
                                                                const AXReading<Element>& reader) {
        return acceptedCaret(reader.selectedTextMarkerRangeBounds(candidate.element, readTimeout), candidate.composeFrame);
    }

    // The proof from a caret rectangle already read (collapsed). `rereadCaretRect` repeats the
    // caret read the rectangle came from; `source` names it in the extraction.
    template <class Element>
    static std::optional<GoogleDocsPlacementExtraction> buildExtraction(
        const SuggestionRect& caretRect, const Candidate<Element>& candidate, GoogleDocsTextRange selectedRange,
        const std::optional<std::string>& documentText,
        const std::optional<GoogleDocsChromeToolbarTextStyle>& toolbarTextStyle,
        const std::optional<std::string>& authorizedTerminalMarkerIdentifier,
        std::optional<GoogleDocsChromePlacementRejection>& rejection, const AXReading<Element>& reader,
        const RectRead& rereadCaretRect, std::string_view source) {
        using Reason = GoogleDocsChromePlacementRejectionReason;
        GoogleDocsChromePlacementRejection seen{.reason = Reason::invalidSelection};
        const auto reject = [&](Reason reason) -> std::optional<GoogleDocsPlacementExtraction> {
            seen.reason = reason;
            rejection = std::move(seen);
            return std::nullopt;
        };
        const double caretHeight = caretRect.height;
        seen.caretLineHeight = caretHeight;
        seen.caretRect = caretRect;

        if (!(caretRect.maxX() < candidate.composeFrame.maxX())) return reject(Reason::caretOutsideComposeFrame);
        const auto readPageFrame = [&]() -> std::optional<SuggestionRect> {
            if (!candidate.pageContentElement) return std::nullopt;
            const auto frame = reader.frame(*candidate.pageContentElement, readTimeout);
            if (!frame || !isFiniteNonEmpty(*frame)) return std::nullopt;
            return suggestionRect(*frame);
        };
        const auto pageFrame = readPageFrame();
        if (!toolbarTextStyle) return reject(Reason::toolbarStyleUnavailable);
        const auto& style = *toolbarTextStyle;

        if (takesTerminalMetricAlias(style)) {
            if (!authorizedTerminalMarkerIdentifier) return reject(Reason::terminalParagraphMetricAliasUnauthorized);
            const double rendererFontSize = terminalMetricAliasRendererFontSize(style);
            if (!pageFrame || !(std::isfinite(rendererFontSize) && rendererFontSize > 0)) {
                return reject(Reason::missingPageContentFrame);
            }
            const auto read = GoogleDocsChromeTerminalParagraphPlacementReader::read(
                candidate.element, caretRect, *pageFrame, *authorizedTerminalMarkerIdentifier,
                terminalMetricAliasRendererFontName, rendererFontSize, rereadCaretRect, readPageFrame, reader);
            if (const auto* rejected = read.template as<GoogleDocsChromeTerminalParagraphPlacementRead::Rejected>()) {
                seen.pageFrame = pageFrame;
                seen.physicalProfile = std::string(terminalMetricAliasProfileName);
                seen.terminalParagraphProofRejection = rejected->rejection;
                return reject(Reason::terminalParagraphPlacementProofRejected);
            }
            const auto& proof = read.template as<GoogleDocsChromeTerminalParagraphPlacementRead::Proven>()->proof;
            return extraction(candidate.composeFrame, caretRect, proof.remainingInlineWidth, proof.rendererFontName,
                              proof.rendererFontSize, std::string(source) + std::string(terminalMetricAliasSourceSuffix),
                              GoogleDocsPlacementFontSizeSource::hostTerminalParagraphMetric);
        }

        const auto visualFontSize = style.visualFontSize(caretHeight);
        if (!visualFontSize) return reject(Reason::toolbarStyleDoesNotMatchCaretMetrics);
        if (!isSupportedProfile(style)) return reject(Reason::unsupportedChromePlacementProfile);
        if (style.isBold || style.isItalic || style.isUnderlined) return reject(Reason::unsupportedChromeInlineStyle);
        if (!pageFrame) return reject(Reason::missingPageContentFrame);

        const auto hiddenFrame = reader.frame(candidate.element, readTimeout);
        if (!hiddenFrame) return reject(Reason::missingHiddenDocumentFrame);
        const double hiddenInlineWidth = hiddenFrame->size.width;
        seen.hiddenInlineWidth = hiddenInlineWidth;
        if (!std::isfinite(hiddenInlineWidth) || !(hiddenInlineWidth > caretRect.width) ||
            !(hiddenInlineWidth < pageFrame->width)) {
            return reject(Reason::invalidHiddenDocumentInlineWidth);
        }
        if (!(std::abs(hiddenInlineWidth - provenHiddenInlineWidth) <= hiddenInlineWidthTolerance)) {
            return reject(Reason::unprovenChromePhysicalScale);
        }
        seen.pageFrame = pageFrame;
        const auto profile = physicalPlacementProfile(pageFrame->width);
        if (!profile) return reject(Reason::unsupportedChromePageGeometry);
        seen.physicalProfile = std::string(profile->diagnosticName);

        if (!documentText) return reject(Reason::missingNormalizedDocumentPrefix);
        const auto line = currentVisualLineMetrics(*documentText, selectedRange, hiddenInlineWidth, style.fontName,
                                                   *visualFontSize);
        if (!line) return reject(Reason::currentLineReflowFailed);

        const double inferredLineLeft = caretRect.minX() - line->currentLineWidth;
        const double standardLineLeft = pageFrame->minX() + profile->textColumnInset;
        const double lineLeftError = std::abs(inferredLineLeft - standardLineLeft);
        seen.currentLineWidth = line->currentLineWidth;
        seen.inferredLineLeft = inferredLineLeft;
        seen.standardLineLeft = standardLineLeft;
        seen.lineLeftError = lineLeftError;
        if (line->currentLineWidth < profile->minimumLineWidthForColumnProof) {
            return reject(Reason::insufficientLineWidthForColumnProof);
        }
        if (lineLeftError > lineLeftTolerance) return reject(Reason::lineStartDoesNotMatchPhysicalProfile);

        const auto column = GoogleDocsChromeParagraphColumnProofReader::read(
            candidate.element, hiddenInlineWidth, line->paragraphCaretUTF16Location, line->currentLineUTF16Length,
            line->currentLineWidth, reader);
        if (const auto* rejected = column.template as<GoogleDocsChromeParagraphColumnProofRead::Rejected>()) {
            seen.paragraphColumnProofRejection = rejected->rejection;
            return reject(Reason::paragraphColumnProofRejected);
        }
        const auto& columnProof = column.template as<GoogleDocsChromeParagraphColumnProofRead::Proven>()->proof;
        const double columnRightEdge = standardLineLeft + columnProof.paragraphColumnWidth - columnRightInset;
        if (standardLineLeft < pageFrame->minX() - columnPageTolerance ||
            columnRightEdge > pageFrame->maxX() + columnPageTolerance) {
            return reject(Reason::textColumnOutsidePage);
        }
        if (line->currentLineWidth > hiddenInlineWidth + lineWidthTolerance) {
            return reject(Reason::currentLineExceedsInlineWidth);
        }
        return extraction(candidate.composeFrame, caretRect, std::max(0.0, columnRightEdge - caretRect.maxX()),
                          style.fontName, *visualFontSize, std::string(source), GoogleDocsPlacementFontSizeSource::toolbarStyle);
    }

    // The first profile whose page width is within a quarter point of the page's.
    static std::optional<GoogleDocsChromePhysicalPlacementProfile> physicalPlacementProfile(double pageWidth);

    // The caret's paragraph (the text after the last paragraph break before the caret) reflowed
    // at `inlineWidth` with the typesetter: the width and length of its last line. Nothing for a
    // caret that is not collapsed inside the text, an unusable width, a font that cannot be made,
    // or a reflow that does not advance.
    static std::optional<GoogleDocsCurrentVisualLineMetrics> currentVisualLineMetrics(std::string_view documentText,
                                                                                      GoogleDocsTextRange selectedRange,
                                                                                      double inlineWidth,
                                                                                      std::string_view fontName,
                                                                                      double fontSize);

    // The caret check every Docs caret read uses: absent means accepted.
    static std::optional<std::string> caretRectRejectionReason(const SuggestionRect& caretRect,
                                                               const SuggestionRect& composeFrame) {
        return GoogleDocsNativePlacementExtractor::caretRectRejectionReason(caretRect, composeFrame);
    }

    // Calibri 11 points at 100 %, plain; the name compares ignoring case.
    static bool takesTerminalMetricAlias(const GoogleDocsChromeToolbarTextStyle& style);
    // Arial 10 points at 100 %; the name compares byte for byte.
    static bool isSupportedProfile(const GoogleDocsChromeToolbarTextStyle& style);
    static double terminalMetricAliasRendererFontSize(const GoogleDocsChromeToolbarTextStyle& style);

private:
    static std::optional<SuggestionRect> acceptedCaret(const std::optional<ax::Rect>& frame,
                                                       const SuggestionRect& composeFrame);
    static GoogleDocsPlacementExtraction extraction(const SuggestionRect& composeFrame, const SuggestionRect& caretRect,
                                                    double remainingInlineWidth, std::string fontName, double fontSize,
                                                    std::string source, GoogleDocsPlacementFontSizeSource fontSizeSource);
};

}  // namespace corvaline
