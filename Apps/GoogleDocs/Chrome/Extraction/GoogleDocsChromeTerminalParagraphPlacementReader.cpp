#include "Apps/GoogleDocs/Chrome/Extraction/GoogleDocsChromeTerminalParagraphPlacementReader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "Apps/GoogleDocs/Core/GoogleDocsTextNormalization.h"
#include "Platform/Core/Identifiers.h"
#include "Platform/Core/UnicodeText.h"
#include "Platform/Desktop/Font.h"
#include "SuggestionHandoff/SuggestionTextBytes.h"

namespace corvaline {

namespace {

using Reader = GoogleDocsChromeTerminalParagraphPlacementReader;

struct Fragment {
    AXUIElement element;
    std::string value;
    int64_t utf16Length = 0;
    SuggestionRect frame;
    // Holds a scalar other than the collapsible spaces.
    bool isSubstantive() const { return !value.empty() && !GoogleDocsWhitespace::isCollapsibleSpaceOnly(value); }
};

bool isPositiveFinite(double value) { return std::isfinite(value) && value > 0; }
double width(const SuggestionRect& rect) { return rect.standardized().width; }
double height(const SuggestionRect& rect) { return rect.standardized().height; }
bool isValidCaret(const SuggestionRect& rect) {
    return Reader::isFiniteRect(rect, true) && height(rect) > 0 && width(rect) <= Reader::largestCaretWidth;
}
// Its y and height are not examined: the hidden frames are shifted anyway.
bool isValidFragmentFrame(const SuggestionRect& rect) {
    return std::isfinite(rect.x) && std::isfinite(rect.width) && rect.width >= 0;
}

double maxY(const SuggestionRect& rect) {
    const auto standard = rect.standardized();
    return standard.y + standard.height;
}

std::optional<double> positive(double value) {
    if (std::isfinite(value) && value > 0) return value;
    return std::nullopt;
}

// A number, or a text that reads whole as one.
std::optional<double> sizeOf(const ax::Value& value) {
    if (const auto number = value.asNumber(); number && !value.asBoolean()) {
        const double size = number->isFractional() ? std::get<double>(number->value)
                                                   : static_cast<double>(std::get<int64_t>(number->value));
        return positive(size);
    }
    if (const auto* text = value.asString()) {
        double size = 0;
        const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), size);
        if (error == std::errc() && end == text->data() + text->size()) return positive(size);
    }
    return std::nullopt;
}

}  // namespace

bool Reader::isFiniteRect(const SuggestionRect& rect, bool allowsZeroWidth) {
    if (!std::isfinite(rect.x) || !std::isfinite(rect.y) || !std::isfinite(rect.width) || !std::isfinite(rect.height)) {
        return false;
    }
    const auto standard = rect.standardized();
    return (allowsZeroWidth ? standard.width >= 0 : standard.width > 0) && standard.height > 0;
}

bool Reader::contains(const SuggestionRect& inner, const SuggestionRect& outer) {
    return inner.minX() >= outer.minX() - pageTolerance && inner.maxX() <= outer.maxX() + pageTolerance &&
           inner.minY() >= outer.minY() - pageTolerance && maxY(inner) <= maxY(outer) + pageTolerance;
}

double Reader::geometryDelta(const SuggestionRect& first, const SuggestionRect& second) {
    const auto a = first.standardized();
    const auto b = second.standardized();
    return std::max({std::abs(a.x - b.x), std::abs(a.y - b.y), std::abs(a.width - b.width), std::abs(a.height - b.height)});
}

std::optional<double> Reader::attributedFontSize(const ax::AttributedString& text) {
    if (text.runs.empty() || text.string().empty()) return std::nullopt;
    const auto& attributes = text.runs.front().attributes;
    const auto font = attributes.find("AXFont");
    if (font == attributes.end()) return std::nullopt;
    const auto* entries = font->second.asDictionary();
    if (!entries) return std::nullopt;
    for (const std::string_view key : {"AXFontSize", "FontSize", "Size"}) {
        const auto entry = entries->find(key);
        if (entry == entries->end()) continue;
        if (const auto size = sizeOf(entry->second)) return size;
    }
    return std::nullopt;
}

namespace {

// One call's inputs, reads and observations, step by step; a step answers the reason it rejects
// the placement for, or nothing when the next may follow.
struct TerminalParagraphPlacement {
    using Reason = GoogleDocsChromeTerminalParagraphPlacementRejectionReason;
    using Read = GoogleDocsChromeTerminalParagraphPlacementRead;
    using Children = AXChildrenReadResult<AXUIElement>;

    const AXUIElement& from;
    const SuggestionRect& caretRect;
    const SuggestionRect& pageFrame;
    std::string_view authorizedMarkerIdentifier;
    std::string_view rendererFontName;
    double rendererFontSize;
    const Reader::RectRead& rereadCaretRect;
    const Reader::RectRead& rereadPageFrame;
    const AXReading<AXUIElement>& reader;

    GoogleDocsChromeTerminalParagraphPlacementObservation seen{};
    std::optional<desktop::Font> font{};
    double lineHeight = 0;
    double lineHeightError = 0;
    int64_t documentCount = 0;
    std::optional<AXUIElement> markerGroup{};
    std::optional<AXUIElement> markerLeaf{};
    std::optional<AXUIElement> paragraphGroup{};
    std::vector<Fragment> fragments{};
    int64_t paragraphLength = 0;
    std::optional<double> hostSize{};
    double currentRendererWidth = 0;
    double hiddenToVisibleX = 0;
    double inferredLineLeft = 0;
    int64_t candidateCount = 0;
    std::vector<GoogleDocsChromeTerminalParagraphFragmentMetrics> validated{};
    double maximumOriginDelta = 0;
    double maximumWidthError = 0;
    int64_t excluded = 0;
    std::optional<double> smallestEdge{};
    std::optional<double> largestEdge{};
    double inferredLineRight = 0;
    double remainingInlineWidth = 0;
    double maximumDrift = 0;

    Read reject(Reason reason) const {
        GoogleDocsChromeTerminalParagraphPlacementRejection rejection;
        rejection.reason = reason;
        rejection.requestedRendererFontName = std::string(rendererFontName);
        rejection.requestedRendererFontSize = rendererFontSize;
        rejection.caretRect = caretRect;
        rejection.pageFrame = pageFrame;
        rejection.observation = seen;
        return Read{Read::Rejected{std::move(rejection)}};
    }

    std::optional<std::string> role(const AXUIElement& element) const {
        return reader.stringAttributeResult("AXRole", element, Reader::readTimeout).availableValue();
    }
    std::optional<std::string> value(const AXUIElement& element) const {
        return reader.stringAttributeResult("AXValue", element, Reader::readTimeout).availableValue();
    }
    std::optional<GoogleDocsTextRange> selection(const AXUIElement& element) const {
        const auto range = reader.textRangeAttributeAsRead("AXSelectedTextRange", element, Reader::readTimeout);
        if (!range || range->location < 0 || range->length < 0) return std::nullopt;
        return GoogleDocsTextRange{range->location, range->length};
    }
    std::optional<SuggestionRect> frame(const AXUIElement& element) const {
        const auto rect = reader.frame(element, Reader::readTimeout);
        if (!rect) return std::nullopt;
        return SuggestionRect{rect->origin.x, rect->origin.y, rect->size.width, rect->size.height};
    }
    std::optional<double> hostFontSize() const {
        const auto text = reader.attributedString(ax::Range{paragraphLength - 1, 1}, *paragraphGroup, Reader::readTimeout);
        if (!text) return std::nullopt;
        return Reader::attributedFontSize(*text);
    }
    const Fragment& current() const { return fragments.back(); }

    Read run() {
        using Step = std::optional<Reason> (TerminalParagraphPlacement::*)();
        for (const Step step : {&TerminalParagraphPlacement::checkRequest, &TerminalParagraphPlacement::readMarkerGroup,
                                &TerminalParagraphPlacement::readParagraphFragments,
                                &TerminalParagraphPlacement::checkCaretAtLineEnd,
                                &TerminalParagraphPlacement::checkRendererFont, &TerminalParagraphPlacement::inferLineLeft,
                                &TerminalParagraphPlacement::validatePriorLongLines,
                                &TerminalParagraphPlacement::inferLineRight, &TerminalParagraphPlacement::rereadUnchanged}) {
            if (const auto reason = (this->*step)()) return reject(*reason);
        }
        return proven();
    }

    // The request: a caret inside the page, a marker identifier, a renderer font whose line is
    // the caret's height.
    std::optional<Reason> checkRequest() {
        if (!isValidCaret(caretRect)) return Reason::invalidCaretGeometry;
        if (!Reader::isFiniteRect(pageFrame, false)) return Reason::invalidPageGeometry;
        if (!Reader::contains(caretRect, pageFrame)) return Reason::caretOutsidePage;
        if (text::utf16Length(authorizedMarkerIdentifier) != 36 || !parseUUIDString(authorizedMarkerIdentifier)) {
            return Reason::authorizedMarkerIdentifierInvalid;
        }
        const std::string_view trimmedFontName = text::trimmingWhiteSpaceAndNewlines(rendererFontName);
        if (trimmedFontName.empty() || !isPositiveFinite(rendererFontSize)) return Reason::invalidRendererFontRequest;
        font = desktop::Font::named(trimmedFontName, rendererFontSize);
        if (!font) return Reason::rendererFontUnavailable;
        seen.resolvedRendererFontName = font->name();
        seen.resolvedRendererFontSize = font->pointSize();
        lineHeight = font->defaultLineHeight();
        seen.rendererDefaultLineHeight = lineHeight;
        if (!isPositiveFinite(lineHeight)) return Reason::rendererDefaultLineHeightUnavailable;
        lineHeightError = std::abs(lineHeight - height(caretRect));
        seen.rendererCaretLineHeightError = lineHeightError;
        if (!(lineHeightError <= Reader::lineHeightTolerance)) return Reason::rendererLineHeightMismatch;
        return std::nullopt;
    }

    // Terminal structure: the last paragraph's group, then the marker's, whose one static text
    // is the authorized marker.
    std::optional<Reason> readMarkerGroup() {
        const auto documentRead = reader.childrenResult(from, Reader::readTimeout);
        if (documentRead.is<Children::Failure>()) return Reason::documentChildrenReadFailed;
        const auto* document = documentRead.as<Children::Available>();
        if (!document) return Reason::documentChildrenUnavailable;
        documentCount = static_cast<int64_t>(document->value.size());
        seen.documentDirectChildCount = documentCount;
        if (documentCount < 2) return Reason::terminalDirectChildrenUnavailable;
        markerGroup = document->value.back();
        paragraphGroup = document->value[document->value.size() - 2];

        const auto markerGroupRole = role(*markerGroup);
        if (!markerGroupRole) return Reason::markerGroupRoleUnavailable;
        if (*markerGroupRole != "AXGroup") return Reason::unsupportedMarkerGroupRole;
        const auto markerRead = reader.childrenResult(*markerGroup, Reader::readTimeout);
        if (markerRead.is<Children::Failure>()) return Reason::markerChildrenReadFailed;
        const auto* markerChildren = markerRead.as<Children::Available>();
        if (!markerChildren) return Reason::markerChildrenUnavailable;
        seen.markerChildCount = static_cast<int64_t>(markerChildren->value.size());
        if (markerChildren->value.size() != 1) return Reason::markerChildCountUnsupported;
        markerLeaf = markerChildren->value.front();
        const auto markerLeafRole = role(*markerLeaf);
        if (!markerLeafRole) return Reason::markerLeafRoleUnavailable;
        if (*markerLeafRole != "AXStaticText") return Reason::unsupportedMarkerLeafRole;
        const auto markerValue = value(*markerLeaf);
        if (!markerValue) return Reason::markerLeafValueUnavailable;
        if (*markerValue != authorizedMarkerIdentifier) return Reason::markerLeafValueMismatch;
        return std::nullopt;
    }

    // The paragraph's static-text fragments, their texts and frames.
    std::optional<Reason> readParagraphFragments() {
        const auto paragraphRole = role(*paragraphGroup);
        if (!paragraphRole) return Reason::paragraphGroupRoleUnavailable;
        if (*paragraphRole != "AXGroup") return Reason::unsupportedParagraphGroupRole;
        seen.paragraphFrame = frame(*paragraphGroup);
        const auto fragmentsRead = reader.childrenResult(*paragraphGroup, Reader::readTimeout);
        if (fragmentsRead.is<Children::Failure>()) return Reason::paragraphFragmentsReadFailed;
        const auto* fragmentChildren = fragmentsRead.as<Children::Available>();
        if (!fragmentChildren) return Reason::paragraphFragmentsUnavailable;
        seen.paragraphFragmentCount = static_cast<int64_t>(fragmentChildren->value.size());
        if (fragmentChildren->value.empty() || fragmentChildren->value.size() > Reader::maximumFragmentCount) {
            return Reason::paragraphFragmentCountUnsupported;
        }
        fragments.reserve(fragmentChildren->value.size());
        for (const auto& child : fragmentChildren->value) {
            const auto fragmentRole = role(child);
            if (!fragmentRole) return Reason::paragraphFragmentRoleUnavailable;
            if (*fragmentRole != "AXStaticText") return Reason::unsupportedParagraphFragmentRole;
            auto fragmentValue = value(child);
            if (!fragmentValue) return Reason::paragraphFragmentValueUnavailable;
            const auto length = static_cast<int64_t>(text::utf16Length(*fragmentValue));
            if (paragraphLength > std::numeric_limits<int64_t>::max() - length) {
                return Reason::paragraphUTF16LengthOverflow;
            }
            paragraphLength += length;
            const auto fragmentFrame = frame(child);
            if (!fragmentFrame) return Reason::paragraphFragmentFrameUnavailable;
            if (!isValidFragmentFrame(*fragmentFrame)) return Reason::invalidParagraphFragmentFrame;
            fragments.push_back(Fragment{child, std::move(*fragmentValue), length, *fragmentFrame});
        }
        seen.paragraphUTF16Length = paragraphLength;
        return std::nullopt;
    }

    // The caret at the end of the last line: the paragraph's and its last fragment's selections
    // at their ends.
    std::optional<Reason> checkCaretAtLineEnd() {
        const auto& last = current();
        if (!last.isSubstantive() || last.utf16Length < 1 || !(width(last.frame) > 0)) {
            return Reason::currentFragmentTextEmpty;
        }
        seen.currentFragmentUTF16Length = last.utf16Length;
        seen.currentFragmentFrame = last.frame;
        seen.currentHostWidth = width(last.frame);
        const auto paragraphSelection = selection(*paragraphGroup);
        if (!paragraphSelection) return Reason::paragraphSelectionUnavailable;
        seen.paragraphSelectedRange = paragraphSelection;
        if (*paragraphSelection != GoogleDocsTextRange{paragraphLength, 0}) return Reason::paragraphSelectionLagging;
        const auto currentSelection = selection(last.element);
        if (!currentSelection) return Reason::currentFragmentSelectionUnavailable;
        seen.currentFragmentSelectedRange = currentSelection;
        if (*currentSelection != GoogleDocsTextRange{last.utf16Length, 0}) return Reason::currentFragmentSelectionLagging;
        return std::nullopt;
    }

    // The renderer font against the host: its size, and the last line's width.
    std::optional<Reason> checkRendererFont() {
        hostSize = hostFontSize();
        if (!hostSize) return Reason::paragraphAttributedFontUnavailable;
        seen.hostAttributedFontSize = hostSize;
        seen.hostAttributedFontSizeError = std::abs(*hostSize - font->pointSize());
        if (!(*seen.hostAttributedFontSizeError <= Reader::hostFontSizeTolerance)) {
            return Reason::paragraphAttributedFontSizeMismatch;
        }
        currentRendererWidth = font->width(current().value);
        seen.currentRendererWidth = currentRendererWidth;
        seen.currentWidthError = std::abs(currentRendererWidth - width(current().frame));
        if (!(*seen.currentWidthError <= Reader::widthTolerance)) return Reason::currentFragmentRendererWidthMismatch;
        return std::nullopt;
    }

    // The left edge of the line: the hidden frames shifted onto the visible caret.
    std::optional<Reason> inferLineLeft() {
        const auto& last = current();
        const double caretMinX = caretRect.minX();
        hiddenToVisibleX = caretMinX - last.frame.maxX();
        inferredLineLeft = hiddenToVisibleX + last.frame.minX();
        seen.hiddenToVisibleX = hiddenToVisibleX;
        seen.inferredLineLeft = inferredLineLeft;
        if (!std::isfinite(hiddenToVisibleX) || !std::isfinite(inferredLineLeft) ||
            !(inferredLineLeft >= pageFrame.minX() - Reader::pageTolerance) || !(caretMinX > inferredLineLeft)) {
            return Reason::inferredLineLeftOutsidePage;
        }
        seen.currentCaretAdvanceError = std::abs(hiddenToVisibleX + last.frame.maxX() - caretMinX);
        seen.currentRendererCaretError = std::abs(inferredLineLeft + currentRendererWidth - caretMinX);
        if (!(*seen.currentRendererCaretError <= Reader::widthTolerance)) {
            return Reason::currentFragmentRendererCaretMismatch;
        }
        return std::nullopt;
    }

    // Earlier long lines aligned with the last one, each as wide as the renderer draws it.
    std::optional<Reason> validatePriorLongLines() {
        std::vector<const Fragment*> candidates;
        for (std::size_t index = 0; index + 1 < fragments.size(); ++index) {
            const auto& fragment = fragments[index];
            if (fragment.isSubstantive() && fragment.utf16Length >= Reader::longLineUTF16Length &&
                width(fragment.frame) > 0) {
                candidates.push_back(&fragment);
            }
        }
        candidateCount = static_cast<int64_t>(candidates.size());
        seen.priorLongFragmentCount = candidateCount;
        if (candidates.empty()) return Reason::priorLongFragmentUnavailable;
        validated.reserve(candidates.size());
        for (const auto* candidate : candidates) {
            const double originDelta = std::abs(candidate->frame.minX() - current().frame.minX());
            maximumOriginDelta = std::max(maximumOriginDelta, originDelta);
            seen.maximumPriorOriginDelta = maximumOriginDelta;
            if (originDelta > Reader::widthTolerance) {
                seen.excludedPriorOriginMismatchCount = ++excluded;
                continue;
            }
            const double rendererWidth = font->width(candidate->value);
            const double widthError = std::abs(rendererWidth - width(candidate->frame));
            maximumWidthError = std::max(maximumWidthError, widthError);
            seen.maximumPriorWidthError = maximumWidthError;
            if (widthError > Reader::widthTolerance) return Reason::priorLongFragmentRendererWidthMismatch;
            validated.push_back({candidate->utf16Length, candidate->frame, rendererWidth, widthError});
            seen.priorValidatedFragmentCount = static_cast<int64_t>(validated.size());
        }
        if (validated.empty()) return Reason::priorLongFragmentOriginMismatch;
        return std::nullopt;
    }

    // The right edge of the line: the nearest of the long lines' ends, within the page.
    std::optional<Reason> inferLineRight() {
        for (const auto& metrics : validated) {
            const double edge = hiddenToVisibleX + metrics.hostFrame.maxX();
            if (!smallestEdge || edge < *smallestEdge) smallestEdge = edge;
            if (!largestEdge || edge > *largestEdge) largestEdge = edge;
        }
        seen.conservativePriorRightEdge = smallestEdge;
        if (!smallestEdge) return Reason::conservativeRightEdgeUnavailable;
        inferredLineRight =
            std::min(*smallestEdge - Reader::lineRightInset, pageFrame.maxX() - Reader::lineRightInset);
        seen.inferredLineRight = inferredLineRight;
        if (!std::isfinite(inferredLineRight) || !(caretRect.maxX() < inferredLineRight) ||
            !(inferredLineRight <= pageFrame.maxX() + Reader::pageTolerance)) {
            return Reason::conservativeRightEdgeOutsidePage;
        }
        remainingInlineWidth = inferredLineRight - caretRect.maxX();
        seen.remainingInlineWidth = remainingInlineWidth;
        if (!isPositiveFinite(remainingInlineWidth)) return Reason::remainingInlineWidthUnavailable;
        return std::nullopt;
    }

    // The re-read: nothing may have moved while it measured.
    std::optional<Reason> rereadUnchanged() {
        if (const auto reason = rereadSelections()) return reason;
        if (const auto reason = rereadTerminalStructure()) return reason;
        if (const auto reason = rereadFragments()) return reason;
        const auto hostSizeAgain = hostFontSize();
        if (!hostSizeAgain) return Reason::paragraphAttributedFontUnavailable;
        if (std::abs(*hostSizeAgain - *hostSize) > Reader::hostFontSizeTolerance) {
            return Reason::paragraphAttributedFontSizeMismatch;
        }
        return rereadVisibleGeometry();
    }

    std::optional<Reason> rereadSelections() {
        const auto paragraphReread = selection(*paragraphGroup);
        if (!paragraphReread) return Reason::paragraphSelectionRereadUnavailable;
        seen.paragraphSelectedRange = paragraphReread;
        if (*paragraphReread != GoogleDocsTextRange{paragraphLength, 0}) return Reason::paragraphSelectionChanged;
        const auto currentReread = selection(current().element);
        if (!currentReread) return Reason::currentFragmentSelectionRereadUnavailable;
        seen.currentFragmentSelectedRange = currentReread;
        if (*currentReread != GoogleDocsTextRange{current().utf16Length, 0}) {
            return Reason::currentFragmentSelectionChanged;
        }
        return std::nullopt;
    }

    std::optional<Reason> rereadTerminalStructure() const {
        const auto documentAgain = reader.childrenResult(from, Reader::readTimeout);
        if (documentAgain.is<Children::Failure>()) return Reason::documentChildrenRereadFailed;
        const auto* documentNow = documentAgain.as<Children::Available>();
        if (!documentNow) return Reason::documentChildrenRereadUnavailable;
        if (static_cast<int64_t>(documentNow->value.size()) != documentCount ||
            !reader.elementsEqual(documentNow->value[documentNow->value.size() - 2], *paragraphGroup) ||
            !reader.elementsEqual(documentNow->value.back(), *markerGroup)) {
            return Reason::terminalStructureChanged;
        }
        const auto markerAgain = reader.childrenResult(*markerGroup, Reader::readTimeout);
        if (markerAgain.is<Children::Failure>()) return Reason::markerChildrenRereadFailed;
        const auto* markerNow = markerAgain.as<Children::Available>();
        if (!markerNow) return Reason::markerChildrenRereadUnavailable;
        if (markerNow->value.size() != 1 || !reader.elementsEqual(markerNow->value.front(), *markerLeaf) ||
            role(markerNow->value.front()) != std::optional<std::string>("AXStaticText")) {
            return Reason::markerStructureChanged;
        }
        if (value(markerNow->value.front()) != std::optional<std::string>(std::string(authorizedMarkerIdentifier))) {
            return Reason::markerLeafValueChanged;
        }
        return std::nullopt;
    }

    std::optional<Reason> rereadFragments() {
        const auto fragmentsAgain = reader.childrenResult(*paragraphGroup, Reader::readTimeout);
        if (fragmentsAgain.is<Children::Failure>()) return Reason::paragraphFragmentsRereadFailed;
        const auto* fragmentsNow = fragmentsAgain.as<Children::Available>();
        if (!fragmentsNow) return Reason::paragraphFragmentsRereadUnavailable;
        if (fragmentsNow->value.size() != fragments.size()) return Reason::paragraphFragmentStructureChanged;
        for (std::size_t index = 0; index < fragments.size(); ++index) {
            const auto& child = fragmentsNow->value[index];
            if (!reader.elementsEqual(child, fragments[index].element)) return Reason::paragraphFragmentStructureChanged;
            if (!SuggestionTextBytes::equals(value(child), std::optional<std::string>(fragments[index].value))) {
                return Reason::paragraphFragmentValueChanged;
            }
            const auto frameNow = frame(child);
            if (!frameNow || !isValidFragmentFrame(*frameNow)) return Reason::paragraphFragmentFrameUnavailable;
            // Only the horizontal geometry matters to the line.
            const double drift = std::max(std::abs(frameNow->minX() - fragments[index].frame.minX()),
                                          std::abs(width(*frameNow) - width(fragments[index].frame)));
            if (drift > Reader::driftTolerance) return Reason::paragraphFragmentGeometryChanged;
            maximumDrift = std::max(maximumDrift, drift);
        }
        seen.maximumFinalGeometryDelta = maximumDrift;
        return std::nullopt;
    }

    std::optional<Reason> rereadVisibleGeometry() {
        const auto caretNow = rereadCaretRect ? rereadCaretRect() : std::nullopt;
        if (!caretNow || !isValidCaret(*caretNow)) return Reason::visibleCaretRereadUnavailable;
        const auto pageNow = rereadPageFrame ? rereadPageFrame() : std::nullopt;
        if (!pageNow || !Reader::isFiniteRect(*pageNow, false)) return Reason::visiblePageRereadUnavailable;
        const double caretDrift = Reader::geometryDelta(caretRect, *caretNow);
        const double pageDrift = Reader::geometryDelta(pageFrame, *pageNow);
        seen.maximumFinalVisibleGeometryDelta = std::max(caretDrift, pageDrift);
        if (caretDrift > Reader::driftTolerance) return Reason::visibleCaretGeometryChanged;
        if (pageDrift > Reader::driftTolerance) return Reason::visiblePageGeometryChanged;
        if (!Reader::contains(*caretNow, *pageNow)) return Reason::finalCaretOutsidePage;
        return std::nullopt;
    }

    Read proven() {
        const auto& last = current();
        return Read{Read::Proven{GoogleDocsChromeTerminalParagraphPlacementProof{
            .rendererFontName = font->name(),
            .rendererFontSize = font->pointSize(),
            .rendererDefaultLineHeight = lineHeight,
            .rendererCaretLineHeightError = lineHeightError,
            .hostAttributedFontSize = *hostSize,
            .hostAttributedFontSizeError = *seen.hostAttributedFontSizeError,
            .pageFrame = pageFrame,
            .paragraphFrame = seen.paragraphFrame,
            .paragraphUTF16Length = paragraphLength,
            .paragraphSelectedRange = GoogleDocsTextRange{paragraphLength, 0},
            .currentFragmentMetrics = {last.utf16Length, last.frame, currentRendererWidth, *seen.currentWidthError},
            .currentFragmentSelectedRange = GoogleDocsTextRange{last.utf16Length, 0},
            .hiddenToVisibleX = hiddenToVisibleX,
            .currentCaretAdvanceError = *seen.currentCaretAdvanceError,
            .currentRendererCaretError = *seen.currentRendererCaretError,
            .priorCandidateFragmentCount = candidateCount,
            .priorLongFragmentMetrics = std::move(validated),
            .excludedPriorOriginMismatchCount = excluded,
            .maximumPriorOriginDelta = maximumOriginDelta,
            .maximumPriorWidthError = maximumWidthError,
            .priorRightEdgeSpread = *largestEdge - *smallestEdge,
            .conservativePriorRightEdge = *smallestEdge,
            .inferredLineLeft = inferredLineLeft,
            .inferredLineRight = inferredLineRight,
            .remainingInlineWidth = remainingInlineWidth,
            .maximumFinalGeometryDelta = maximumDrift,
            .maximumFinalVisibleGeometryDelta = *seen.maximumFinalVisibleGeometryDelta,
        }}};
    }
};

}  // namespace

GoogleDocsChromeTerminalParagraphPlacementRead GoogleDocsChromeTerminalParagraphPlacementReader::read(
    const AXUIElement& from, const SuggestionRect& caretRect, const SuggestionRect& pageFrame,
    std::string_view authorizedMarkerIdentifier, std::string_view rendererFontName, double rendererFontSize,
    const RectRead& rereadCaretRect, const RectRead& rereadPageFrame, const AXReading<AXUIElement>& reader) {
    TerminalParagraphPlacement placement{from, caretRect, pageFrame,
                                         authorizedMarkerIdentifier, rendererFontName, rendererFontSize,
                                         rereadCaretRect, rereadPageFrame, reader};
    return placement.run();
}

template class CaseVariant<
    GoogleDocsChromeTerminalParagraphPlacementRead::Proven,
    GoogleDocsChromeTerminalParagraphPlacementRead::Rejected>;

}  // namespace corvaline
