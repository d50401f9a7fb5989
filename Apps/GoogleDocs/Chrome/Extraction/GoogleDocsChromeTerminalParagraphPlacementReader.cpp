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

GoogleDocsChromeTerminalParagraphPlacementRead GoogleDocsChromeTerminalParagraphPlacementReader::read(
    const AXUIElement& from, const SuggestionRect& caretRect, const SuggestionRect& pageFrame,
    std::string_view authorizedMarkerIdentifier, std::string_view rendererFontName, double rendererFontSize,
    const RectRead& rereadCaretRect, const RectRead& rereadPageFrame, const AXReading<AXUIElement>& reader) {
    using Reason = GoogleDocsChromeTerminalParagraphPlacementRejectionReason;
    using Read = GoogleDocsChromeTerminalParagraphPlacementRead;
    using Children = AXChildrenReadResult<AXUIElement>;
    GoogleDocsChromeTerminalParagraphPlacementObservation seen;
    const auto reject = [&](Reason reason) {
        GoogleDocsChromeTerminalParagraphPlacementRejection rejection;
        rejection.reason = reason;
        rejection.requestedRendererFontName = std::string(rendererFontName);
        rejection.requestedRendererFontSize = rendererFontSize;
        rejection.caretRect = caretRect;
        rejection.pageFrame = pageFrame;
        rejection.observation = seen;
        return Read{Read::Rejected{std::move(rejection)}};
    };
    const auto role = [&](const AXUIElement& element) {
        return reader.stringAttributeResult("AXRole", element, readTimeout).availableValue();
    };
    const auto value = [&](const AXUIElement& element) {
        return reader.stringAttributeResult("AXValue", element, readTimeout).availableValue();
    };
    const auto selection = [&](const AXUIElement& element) -> std::optional<GoogleDocsTextRange> {
        const auto range = reader.textRangeAttributeAsRead("AXSelectedTextRange", element, readTimeout);
        if (!range || range->location < 0 || range->length < 0) return std::nullopt;
        return GoogleDocsTextRange{range->location, range->length};
    };
    const auto frame = [&](const AXUIElement& element) -> std::optional<SuggestionRect> {
        const auto rect = reader.frame(element, readTimeout);
        if (!rect) return std::nullopt;
        return SuggestionRect{rect->origin.x, rect->origin.y, rect->size.width, rect->size.height};
    };
    const auto hostFontSize = [&](const AXUIElement& paragraph, int64_t length) -> std::optional<double> {
        const auto text = reader.attributedString(ax::Range{length - 1, 1}, paragraph, readTimeout);
        if (!text) return std::nullopt;
        return attributedFontSize(*text);
    };

    // Request checks.
    if (!isValidCaret(caretRect)) return reject(Reason::invalidCaretGeometry);
    if (!isFiniteRect(pageFrame, false)) return reject(Reason::invalidPageGeometry);
    if (!contains(caretRect, pageFrame)) return reject(Reason::caretOutsidePage);
    if (text::utf16Length(authorizedMarkerIdentifier) != 36 || !parseUUIDString(authorizedMarkerIdentifier)) {
        return reject(Reason::authorizedMarkerIdentifierInvalid);
    }
    const std::string_view trimmedFontName = text::trimmingWhiteSpaceAndNewlines(rendererFontName);
    if (trimmedFontName.empty() || !isPositiveFinite(rendererFontSize)) {
        return reject(Reason::invalidRendererFontRequest);
    }
    const auto font = desktop::Font::named(trimmedFontName, rendererFontSize);
    if (!font) return reject(Reason::rendererFontUnavailable);
    seen.resolvedRendererFontName = font->name();
    seen.resolvedRendererFontSize = font->pointSize();
    const double lineHeight = font->defaultLineHeight();
    seen.rendererDefaultLineHeight = lineHeight;
    if (!isPositiveFinite(lineHeight)) return reject(Reason::rendererDefaultLineHeightUnavailable);
    const double lineHeightError = std::abs(lineHeight - height(caretRect));
    seen.rendererCaretLineHeightError = lineHeightError;
    if (!(lineHeightError <= lineHeightTolerance)) return reject(Reason::rendererLineHeightMismatch);

    // Terminal structure: the last paragraph's group, then the marker's.
    const auto documentRead = reader.childrenResult(from, readTimeout);
    if (documentRead.is<Children::Failure>()) return reject(Reason::documentChildrenReadFailed);
    const auto* document = documentRead.as<Children::Available>();
    if (!document) return reject(Reason::documentChildrenUnavailable);
    const auto documentCount = static_cast<int64_t>(document->value.size());
    seen.documentDirectChildCount = documentCount;
    if (documentCount < 2) return reject(Reason::terminalDirectChildrenUnavailable);
    const AXUIElement markerGroup = document->value.back();
    const AXUIElement paragraphGroup = document->value[document->value.size() - 2];

    const auto markerGroupRole = role(markerGroup);
    if (!markerGroupRole) return reject(Reason::markerGroupRoleUnavailable);
    if (*markerGroupRole != "AXGroup") return reject(Reason::unsupportedMarkerGroupRole);
    const auto markerRead = reader.childrenResult(markerGroup, readTimeout);
    if (markerRead.is<Children::Failure>()) return reject(Reason::markerChildrenReadFailed);
    const auto* markerChildren = markerRead.as<Children::Available>();
    if (!markerChildren) return reject(Reason::markerChildrenUnavailable);
    seen.markerChildCount = static_cast<int64_t>(markerChildren->value.size());
    if (markerChildren->value.size() != 1) return reject(Reason::markerChildCountUnsupported);
    const AXUIElement markerLeaf = markerChildren->value.front();
    const auto markerLeafRole = role(markerLeaf);
    if (!markerLeafRole) return reject(Reason::markerLeafRoleUnavailable);
    if (*markerLeafRole != "AXStaticText") return reject(Reason::unsupportedMarkerLeafRole);
    const auto markerValue = value(markerLeaf);
    if (!markerValue) return reject(Reason::markerLeafValueUnavailable);
    if (*markerValue != authorizedMarkerIdentifier) return reject(Reason::markerLeafValueMismatch);

    const auto paragraphRole = role(paragraphGroup);
    if (!paragraphRole) return reject(Reason::paragraphGroupRoleUnavailable);
    if (*paragraphRole != "AXGroup") return reject(Reason::unsupportedParagraphGroupRole);
    seen.paragraphFrame = frame(paragraphGroup);
    const auto fragmentsRead = reader.childrenResult(paragraphGroup, readTimeout);
    if (fragmentsRead.is<Children::Failure>()) return reject(Reason::paragraphFragmentsReadFailed);
    const auto* fragmentChildren = fragmentsRead.as<Children::Available>();
    if (!fragmentChildren) return reject(Reason::paragraphFragmentsUnavailable);
    seen.paragraphFragmentCount = static_cast<int64_t>(fragmentChildren->value.size());
    if (fragmentChildren->value.empty() || fragmentChildren->value.size() > maximumFragmentCount) {
        return reject(Reason::paragraphFragmentCountUnsupported);
    }
    std::vector<Fragment> fragments;
    fragments.reserve(fragmentChildren->value.size());
    int64_t paragraphLength = 0;
    for (const auto& child : fragmentChildren->value) {
        const auto fragmentRole = role(child);
        if (!fragmentRole) return reject(Reason::paragraphFragmentRoleUnavailable);
        if (*fragmentRole != "AXStaticText") return reject(Reason::unsupportedParagraphFragmentRole);
        auto fragmentValue = value(child);
        if (!fragmentValue) return reject(Reason::paragraphFragmentValueUnavailable);
        const auto length = static_cast<int64_t>(text::utf16Length(*fragmentValue));
        if (paragraphLength > std::numeric_limits<int64_t>::max() - length) {
            return reject(Reason::paragraphUTF16LengthOverflow);
        }
        paragraphLength += length;
        const auto fragmentFrame = frame(child);
        if (!fragmentFrame) return reject(Reason::paragraphFragmentFrameUnavailable);
        if (!isValidFragmentFrame(*fragmentFrame)) return reject(Reason::invalidParagraphFragmentFrame);
        fragments.push_back(Fragment{child, std::move(*fragmentValue), length, *fragmentFrame});
    }
    seen.paragraphUTF16Length = paragraphLength;

    // The caret at the end of the last line.
    const auto& current = fragments.back();
    if (!current.isSubstantive() || current.utf16Length < 1 || !(width(current.frame) > 0)) {
        return reject(Reason::currentFragmentTextEmpty);
    }
    seen.currentFragmentUTF16Length = current.utf16Length;
    seen.currentFragmentFrame = current.frame;
    seen.currentHostWidth = width(current.frame);
    const auto paragraphSelection = selection(paragraphGroup);
    if (!paragraphSelection) return reject(Reason::paragraphSelectionUnavailable);
    seen.paragraphSelectedRange = paragraphSelection;
    if (*paragraphSelection != GoogleDocsTextRange{paragraphLength, 0}) return reject(Reason::paragraphSelectionLagging);
    const auto currentSelection = selection(current.element);
    if (!currentSelection) return reject(Reason::currentFragmentSelectionUnavailable);
    seen.currentFragmentSelectedRange = currentSelection;
    if (*currentSelection != GoogleDocsTextRange{current.utf16Length, 0}) {
        return reject(Reason::currentFragmentSelectionLagging);
    }

    // The renderer font against the host.
    const auto hostSize = hostFontSize(paragraphGroup, paragraphLength);
    if (!hostSize) return reject(Reason::paragraphAttributedFontUnavailable);
    seen.hostAttributedFontSize = hostSize;
    seen.hostAttributedFontSizeError = std::abs(*hostSize - font->pointSize());
    if (!(*seen.hostAttributedFontSizeError <= hostFontSizeTolerance)) {
        return reject(Reason::paragraphAttributedFontSizeMismatch);
    }
    const double currentRendererWidth = font->width(current.value);
    seen.currentRendererWidth = currentRendererWidth;
    seen.currentWidthError = std::abs(currentRendererWidth - width(current.frame));
    if (!(*seen.currentWidthError <= widthTolerance)) return reject(Reason::currentFragmentRendererWidthMismatch);

    // The left edge of the line.
    const double caretMinX = caretRect.minX();
    const double hiddenToVisibleX = caretMinX - current.frame.maxX();
    const double inferredLineLeft = hiddenToVisibleX + current.frame.minX();
    seen.hiddenToVisibleX = hiddenToVisibleX;
    seen.inferredLineLeft = inferredLineLeft;
    if (!std::isfinite(hiddenToVisibleX) || !std::isfinite(inferredLineLeft) ||
        !(inferredLineLeft >= pageFrame.minX() - pageTolerance) || !(caretMinX > inferredLineLeft)) {
        return reject(Reason::inferredLineLeftOutsidePage);
    }
    seen.currentCaretAdvanceError = std::abs(hiddenToVisibleX + current.frame.maxX() - caretMinX);
    seen.currentRendererCaretError = std::abs(inferredLineLeft + currentRendererWidth - caretMinX);
    if (!(*seen.currentRendererCaretError <= widthTolerance)) {
        return reject(Reason::currentFragmentRendererCaretMismatch);
    }

    // Earlier long lines aligned with the last one.
    std::vector<const Fragment*> candidates;
    for (std::size_t index = 0; index + 1 < fragments.size(); ++index) {
        const auto& fragment = fragments[index];
        if (fragment.isSubstantive() && fragment.utf16Length >= longLineUTF16Length && width(fragment.frame) > 0) {
            candidates.push_back(&fragment);
        }
    }
    seen.priorLongFragmentCount = static_cast<int64_t>(candidates.size());
    if (candidates.empty()) return reject(Reason::priorLongFragmentUnavailable);
    std::vector<GoogleDocsChromeTerminalParagraphFragmentMetrics> validated;
    validated.reserve(candidates.size());
    double maximumOriginDelta = 0;
    double maximumWidthError = 0;
    int64_t excluded = 0;
    for (const auto* candidate : candidates) {
        const double originDelta = std::abs(candidate->frame.minX() - current.frame.minX());
        maximumOriginDelta = std::max(maximumOriginDelta, originDelta);
        seen.maximumPriorOriginDelta = maximumOriginDelta;
        if (originDelta > widthTolerance) {
            seen.excludedPriorOriginMismatchCount = ++excluded;
            continue;
        }
        const double rendererWidth = font->width(candidate->value);
        const double widthError = std::abs(rendererWidth - width(candidate->frame));
        maximumWidthError = std::max(maximumWidthError, widthError);
        seen.maximumPriorWidthError = maximumWidthError;
        if (widthError > widthTolerance) return reject(Reason::priorLongFragmentRendererWidthMismatch);
        validated.push_back({candidate->utf16Length, candidate->frame, rendererWidth, widthError});
        seen.priorValidatedFragmentCount = static_cast<int64_t>(validated.size());
    }
    if (validated.empty()) return reject(Reason::priorLongFragmentOriginMismatch);

    // The right edge of the line.
    std::optional<double> smallestEdge;
    std::optional<double> largestEdge;
    for (const auto& metrics : validated) {
        const double edge = hiddenToVisibleX + metrics.hostFrame.maxX();
        if (!smallestEdge || edge < *smallestEdge) smallestEdge = edge;
        if (!largestEdge || edge > *largestEdge) largestEdge = edge;
    }
    seen.conservativePriorRightEdge = smallestEdge;
    if (!smallestEdge) return reject(Reason::conservativeRightEdgeUnavailable);
    const double inferredLineRight = std::min(*smallestEdge - lineRightInset, pageFrame.maxX() - lineRightInset);
    seen.inferredLineRight = inferredLineRight;
    if (!std::isfinite(inferredLineRight) || !(caretRect.maxX() < inferredLineRight) ||
        !(inferredLineRight <= pageFrame.maxX() + pageTolerance)) {
        return reject(Reason::conservativeRightEdgeOutsidePage);
    }
    const double remainingInlineWidth = inferredLineRight - caretRect.maxX();
    seen.remainingInlineWidth = remainingInlineWidth;
    if (!isPositiveFinite(remainingInlineWidth)) return reject(Reason::remainingInlineWidthUnavailable);

    // The re-read: nothing may have moved while it measured.
    const auto paragraphReread = selection(paragraphGroup);
    if (!paragraphReread) return reject(Reason::paragraphSelectionRereadUnavailable);
    seen.paragraphSelectedRange = paragraphReread;
    if (*paragraphReread != GoogleDocsTextRange{paragraphLength, 0}) return reject(Reason::paragraphSelectionChanged);
    const auto currentReread = selection(current.element);
    if (!currentReread) return reject(Reason::currentFragmentSelectionRereadUnavailable);
    seen.currentFragmentSelectedRange = currentReread;
    if (*currentReread != GoogleDocsTextRange{current.utf16Length, 0}) {
        return reject(Reason::currentFragmentSelectionChanged);
    }
    const auto documentAgain = reader.childrenResult(from, readTimeout);
    if (documentAgain.is<Children::Failure>()) return reject(Reason::documentChildrenRereadFailed);
    const auto* documentNow = documentAgain.as<Children::Available>();
    if (!documentNow) return reject(Reason::documentChildrenRereadUnavailable);
    if (static_cast<int64_t>(documentNow->value.size()) != documentCount ||
        !reader.elementsEqual(documentNow->value[documentNow->value.size() - 2], paragraphGroup) ||
        !reader.elementsEqual(documentNow->value.back(), markerGroup)) {
        return reject(Reason::terminalStructureChanged);
    }
    const auto markerAgain = reader.childrenResult(markerGroup, readTimeout);
    if (markerAgain.is<Children::Failure>()) return reject(Reason::markerChildrenRereadFailed);
    const auto* markerNow = markerAgain.as<Children::Available>();
    if (!markerNow) return reject(Reason::markerChildrenRereadUnavailable);
    if (markerNow->value.size() != 1 || !reader.elementsEqual(markerNow->value.front(), markerLeaf) ||
        role(markerNow->value.front()) != std::optional<std::string>("AXStaticText")) {
        return reject(Reason::markerStructureChanged);
    }
    if (value(markerNow->value.front()) != std::optional<std::string>(std::string(authorizedMarkerIdentifier))) {
        return reject(Reason::markerLeafValueChanged);
    }
    const auto fragmentsAgain = reader.childrenResult(paragraphGroup, readTimeout);
    if (fragmentsAgain.is<Children::Failure>()) return reject(Reason::paragraphFragmentsRereadFailed);
    const auto* fragmentsNow = fragmentsAgain.as<Children::Available>();
    if (!fragmentsNow) return reject(Reason::paragraphFragmentsRereadUnavailable);
    if (fragmentsNow->value.size() != fragments.size()) return reject(Reason::paragraphFragmentStructureChanged);
    double maximumDrift = 0;
    for (std::size_t index = 0; index < fragments.size(); ++index) {
        const auto& child = fragmentsNow->value[index];
        if (!reader.elementsEqual(child, fragments[index].element)) {
            return reject(Reason::paragraphFragmentStructureChanged);
        }
        if (!SuggestionTextBytes::equals(value(child), std::optional<std::string>(fragments[index].value))) {
            return reject(Reason::paragraphFragmentValueChanged);
        }
        const auto frameNow = frame(child);
        if (!frameNow || !isValidFragmentFrame(*frameNow)) return reject(Reason::paragraphFragmentFrameUnavailable);
        // Only the horizontal geometry matters to the line.
        const double drift = std::max(std::abs(frameNow->minX() - fragments[index].frame.minX()),
                                      std::abs(width(*frameNow) - width(fragments[index].frame)));
        if (drift > driftTolerance) return reject(Reason::paragraphFragmentGeometryChanged);
        maximumDrift = std::max(maximumDrift, drift);
    }
    seen.maximumFinalGeometryDelta = maximumDrift;
    const auto hostSizeAgain = hostFontSize(paragraphGroup, paragraphLength);
    if (!hostSizeAgain) return reject(Reason::paragraphAttributedFontUnavailable);
    if (std::abs(*hostSizeAgain - *hostSize) > hostFontSizeTolerance) {
        return reject(Reason::paragraphAttributedFontSizeMismatch);
    }
    const auto caretNow = rereadCaretRect ? rereadCaretRect() : std::nullopt;
    if (!caretNow || !isValidCaret(*caretNow)) return reject(Reason::visibleCaretRereadUnavailable);
    const auto pageNow = rereadPageFrame ? rereadPageFrame() : std::nullopt;
    if (!pageNow || !isFiniteRect(*pageNow, false)) return reject(Reason::visiblePageRereadUnavailable);
    const double caretDrift = geometryDelta(caretRect, *caretNow);
    const double pageDrift = geometryDelta(pageFrame, *pageNow);
    seen.maximumFinalVisibleGeometryDelta = std::max(caretDrift, pageDrift);
    if (caretDrift > driftTolerance) return reject(Reason::visibleCaretGeometryChanged);
    if (pageDrift > driftTolerance) return reject(Reason::visiblePageGeometryChanged);
    if (!contains(*caretNow, *pageNow)) return reject(Reason::finalCaretOutsidePage);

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
        .currentFragmentMetrics = {current.utf16Length, current.frame, currentRendererWidth, *seen.currentWidthError},
        .currentFragmentSelectedRange = GoogleDocsTextRange{current.utf16Length, 0},
        .hiddenToVisibleX = hiddenToVisibleX,
        .currentCaretAdvanceError = *seen.currentCaretAdvanceError,
        .currentRendererCaretError = *seen.currentRendererCaretError,
        .priorCandidateFragmentCount = static_cast<int64_t>(candidates.size()),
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

template class CaseVariant<
    GoogleDocsChromeTerminalParagraphPlacementRead::Proven,
    GoogleDocsChromeTerminalParagraphPlacementRead::Rejected>;

}  // namespace corvaline
