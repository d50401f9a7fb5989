#include "SurfaceAdapters/GoogleDocs/Safari/GoogleDocsSafariTerminalDocumentEndReader.h"

#include "Platform/Core/UnicodeText.h"
#include "SuggestionHandoff/SuggestionTextBytes.h"
#include "SurfaceAdapters/GoogleDocs/Core/Extraction/GoogleDocsDraftExtractor.h"

#include <algorithm>
#include <vector>

namespace corvaline {

namespace {

using Candidate = GoogleDocsSafariTerminalDocumentEndReader::Candidate;
constexpr float readTimeout = GoogleDocsSafariTerminalDocumentEndReader::readTimeout;
constexpr std::size_t maximumFragmentCount = GoogleDocsSafariTerminalDocumentEndReader::maximumFragmentCount;
constexpr std::string_view wordFormat = GoogleDocsSafariTerminalDocumentEndReader::wordFormat;
constexpr std::string_view fragmentSeparator = GoogleDocsSafariTerminalDocumentEndReader::fragmentSeparator;

using Reason = GoogleDocsSafariTerminalDocumentEndRejectionReason;
using Read = GoogleDocsSafariTerminalDocumentEndRead;

struct Reading {
    using Children = AXChildrenReadResult<AXUIElement>;

    const AXReading<AXUIElement>& reader;
    const Candidate& candidate;
    std::string_view raw;
    const GoogleDocsTrailingMarkerCandidate& marker;
    GoogleDocsTextRange reported;

    Read reject(Reason reason) const {
        const bool invalid = reason == Reason::invalidReportedSelection;
        return Read{Read::Rejected{GoogleDocsSafariTerminalDocumentEndRejection{
            .reason = reason,
            .reportedSelectedRange = invalid ? reported : GoogleDocsTextRange{reported.location, 0},
            .rawDocumentUTF16Length = marker.rawDocumentUTF16Length,
            .semanticEndUTF16Location = marker.semanticEndUTF16Location}}};
    }

    std::optional<std::string> string(std::string_view attribute, const AXUIElement& element) const {
        return reader.stringAttributeResult(attribute, element, readTimeout).availableValue();
    }
    static bool equal(const std::optional<std::string>& value, std::string_view expected) {
        return value && text::canonicallyEquivalent(*value, expected);
    }
    // Both read, and equal.
    static bool sameRead(const std::optional<std::string>& value, const std::optional<std::string>& expected) {
        return value && expected && text::canonicallyEquivalent(*value, *expected);
    }
    Children children(const AXUIElement& element) const { return reader.childrenResult(element, readTimeout); }
    static const std::vector<AXUIElement>* available(const Children& children) {
        const auto* items = children.as<Children::Available>();
        return items ? &items->value : nullptr;
    }
    bool same(const AXUIElement& first, const AXUIElement& second) const { return reader.elementsEqual(first, second); }

    // The document text read again is the text the caller read.
    bool documentTextUnchanged() const {
        const auto again = GoogleDocsDraftExtractor::directFocusedDocumentTextRead(candidate, reader).readableText();
        return again && SuggestionTextBytes::equals(*again, raw);
    }
    bool selectionAtReportedCaret(std::optional<Reason>* unavailable = nullptr) const {
        const auto range = reader.textRangeAttributeAsRead("AXSelectedTextRange", candidate.element, readTimeout);
        if (!range || range->location < 0 || range->length < 0) {
            if (unavailable) *unavailable = Reason::parentSelectionUnavailable;
            return false;
        }
        return range->location == reported.location && range->length == 0;
    }

    struct Fragment {
        AXUIElement element;
        std::string value;
    };

    Read run() {
        const AXUIElement& area = candidate.element;
        if (!reported.isCaret()) return reject(Reason::invalidReportedSelection);
        if (reported.location != marker.semanticEndUTF16Location) return reject(Reason::reportedSelectionNotAtSemanticEnd);

        // The focused document text area.
        const auto areaRole = string("AXRole", area);
        if (!areaRole) return reject(Reason::focusedRoleUnavailable);
        if (!equal(areaRole, "AXTextArea")) return reject(Reason::unsupportedFocusedRole);
        const auto areaDescription = string("AXDescription", area);
        if (!areaDescription) return reject(Reason::focusedDescriptionUnavailable);
        if (!equal(areaDescription, GoogleDocsFocusedEditableFinder::documentContentDescription)) {
            return reject(Reason::unsupportedFocusedDescription);
        }
        if (!documentTextUnchanged()) return reject(Reason::focusedDocumentTextChanged);
        std::optional<Reason> selectionUnavailable;
        if (!selectionAtReportedCaret(&selectionUnavailable)) {
            return reject(selectionUnavailable.value_or(Reason::parentSelectionChanged));
        }

        // The office-editing control.
        if (!candidate.officeEditingFileExtensionElement) return reject(Reason::officeEditingControlUnavailable);
        const AXUIElement& control = *candidate.officeEditingFileExtensionElement;
        const auto controlRole = string("AXRole", control);
        if (!controlRole) return reject(Reason::officeEditingControlRoleUnavailable);
        if (!equal(controlRole, "AXButton")) return reject(Reason::unsupportedOfficeEditingControlRole);
        const auto controlIdentifier = string("AXDOMIdentifier", control);
        if (!controlIdentifier) return reject(Reason::officeEditingControlIdentifierUnavailable);
        if (!equal(controlIdentifier, "office-editing-file-extension")) {
            return reject(Reason::officeEditingControlIdentifierMismatch);
        }
        const auto controlTitle = string("AXTitle", control);
        if (!controlTitle) return reject(Reason::officeEditingControlTitleUnavailable);
        if (!equal(controlTitle, wordFormat)) return reject(Reason::unsupportedOfficeEditingControlTitle);
        const auto controlDescription = string("AXDescription", control);
        if (!controlDescription) return reject(Reason::officeEditingControlDescriptionUnavailable);
        if (!equal(controlDescription, wordFormat)) return reject(Reason::unsupportedOfficeEditingControlDescription);
        const auto classes = reader.stringListAttribute("AXDOMClassList", control, readTimeout);
        if (!classes) return reject(Reason::officeEditingControlClassesUnavailable);
        const auto hasClass = [&](std::string_view name) {
            return std::any_of(classes->begin(), classes->end(),
                               [&](const std::string& value) { return text::canonicallyEquivalent(value, name); });
        };
        if (!hasClass("office-editing-file-extension") || !hasClass("interactive-office-editing-file-extension")) {
            return reject(Reason::unsupportedOfficeEditingControlClasses);
        }
        if (text::lowercased(candidate.windowTitle).find(".docx") == std::string::npos) {
            return reject(Reason::unsupportedOfficeEditingWindowTitle);
        }
        if (!GoogleDocsSafariTerminalDocumentEndReader::isDescendant(control, candidate.webArea, reader)) {
            return reject(Reason::officeEditingControlOutsideDocumentWebArea);
        }

        // The document's children and the semantic group.
        const auto documentChildren = children(area);
        if (documentChildren.is<Children::Failure>()) return reject(Reason::documentChildrenReadFailed);
        const auto* direct = available(documentChildren);
        if (!direct) return reject(Reason::documentChildrenUnavailable);
        if (direct->size() < 2) return reject(Reason::terminalDirectChildrenUnavailable);
        const AXUIElement semanticGroup = (*direct)[direct->size() - 2];
        const AXUIElement markerGroup = direct->back();
        const auto semanticRole = string("AXRole", semanticGroup);
        if (!semanticRole) return reject(Reason::semanticGroupRoleUnavailable);
        if (!equal(semanticRole, "AXGroup")) return reject(Reason::unsupportedSemanticGroupRole);
        const auto fragmentChildren = children(semanticGroup);
        if (fragmentChildren.is<Children::Failure>()) return reject(Reason::semanticFragmentsReadFailed);
        const auto* fragmentElements = available(fragmentChildren);
        if (!fragmentElements) return reject(Reason::semanticFragmentsUnavailable);
        if (fragmentElements->empty() || fragmentElements->size() > maximumFragmentCount) {
            return reject(Reason::semanticFragmentCountUnsupported);
        }
        std::vector<Fragment> fragments;
        std::string joined;
        for (const AXUIElement& element : *fragmentElements) {
            const auto fragmentRole = string("AXRole", element);
            if (!fragmentRole) return reject(Reason::semanticFragmentRoleUnavailable);
            if (!equal(fragmentRole, "AXStaticText")) return reject(Reason::unsupportedSemanticFragmentRole);
            auto fragmentValue = string("AXValue", element);
            if (!fragmentValue) return reject(Reason::semanticFragmentValueUnavailable);
            if (fragmentValue->empty()) return reject(Reason::semanticFragmentTextEmpty);
            if (!fragments.empty()) joined += fragmentSeparator;
            joined += *fragmentValue;
            fragments.push_back(Fragment{element, std::move(*fragmentValue)});
        }
        // The caret stands at the semantic end: the fragments end the document's own text.
        if (!GoogleDocsTerminalMarkerParser::semanticTextEndsWith(raw, marker, joined)) {
            return reject(Reason::semanticTextDoesNotMatchRawSuffix);
        }

        // The marker group.
        const auto markerRole = string("AXRole", markerGroup);
        if (!markerRole) return reject(Reason::markerGroupRoleUnavailable);
        if (!equal(markerRole, "AXGroup")) return reject(Reason::unsupportedMarkerGroupRole);
        const auto markerChildren = children(markerGroup);
        if (markerChildren.is<Children::Failure>()) return reject(Reason::markerChildrenReadFailed);
        const auto* markerItems = available(markerChildren);
        if (!markerItems) return reject(Reason::markerChildrenUnavailable);
        if (markerItems->size() != 1) return reject(Reason::markerChildCountUnsupported);
        const AXUIElement markerLeaf = markerItems->front();
        const auto leafRole = string("AXRole", markerLeaf);
        if (!leafRole) return reject(Reason::markerLeafRoleUnavailable);
        if (!equal(leafRole, "AXStaticText")) return reject(Reason::unsupportedMarkerLeafRole);
        const auto leafValue = string("AXValue", markerLeaf);
        if (!leafValue) return reject(Reason::markerLeafValueUnavailable);
        if (!equal(leafValue, marker.identifier)) return reject(Reason::markerLeafValueMismatch);
        for (const AXUIElement* element : {&markerGroup, &markerLeaf}) {
            const auto editable = reader.elementAttribute("AXEditableAncestor", *element, readTimeout);
            if (!editable) return reject(Reason::markerEditableAncestorUnavailable);
            if (!same(*editable, area)) return reject(Reason::markerEditableAncestorMismatch);
            const auto focusable = reader.elementAttribute("AXFocusableAncestor", *element, readTimeout);
            if (!focusable) return reject(Reason::markerFocusableAncestorUnavailable);
            if (!same(*focusable, area)) return reject(Reason::markerFocusableAncestorMismatch);
        }

        // Settlement: nothing may have moved since the first reads.
        if (!documentTextUnchanged() || !selectionAtReportedCaret()) return reject(Reason::documentStateChanged);
        if (!terminalStructureUnchanged(direct->size(), semanticGroup, markerGroup, markerLeaf, *leafRole, *leafValue,
                                        fragments)) {
            return reject(Reason::terminalStructureChanged);
        }
        if (!sameRead(string("AXRole", control), controlRole) ||
            !sameRead(string("AXDOMIdentifier", control), controlIdentifier) ||
            !sameRead(string("AXTitle", control), controlTitle) ||
            !sameRead(string("AXDescription", control), controlDescription) ||
            reader.stringListAttribute("AXDOMClassList", control, readTimeout) != classes) {
            return reject(Reason::officeEditingStructureChanged);
        }

        const GoogleDocsTextRange caret{reported.location, 0};
        return Read{Read::Proven{GoogleDocsSafariTerminalDocumentEndProof{
            .markerIdentifier = marker.identifier,
            .reportedSelectedRange = caret,
            .semanticSelectedRange = caret,
            .rawDocumentUTF16Length = marker.rawDocumentUTF16Length,
            .markerSeparatorUTF16Length = marker.separatorUTF16Length,
            .documentDirectChildCount = static_cast<int64_t>(direct->size()),
            .semanticFragmentCount = static_cast<int64_t>(fragments.size()),
            .semanticGroupUTF16Length = static_cast<int64_t>(text::utf16Length(joined)),
            .officeEditingControlIdentity = reader.stableIdentity(control),
            .markerGroupIdentity = reader.stableIdentity(markerGroup),
            .markerLeafIdentity = reader.stableIdentity(markerLeaf),
        }}};
    }

    bool terminalStructureUnchanged(std::size_t directCount, const AXUIElement& semanticGroup, const AXUIElement& markerGroup,
                                    const AXUIElement& markerLeaf, const std::string& leafRole,
                                    const std::string& leafValue, const std::vector<Fragment>& fragments) const {
        const auto directAgain = children(candidate.element);
        const auto* direct = available(directAgain);
        if (!direct || direct->size() != directCount || !same((*direct)[direct->size() - 2], semanticGroup) ||
            !same(direct->back(), markerGroup)) {
            return false;
        }
        const auto markerAgain = children(markerGroup);
        const auto* markerItems = available(markerAgain);
        if (!markerItems || markerItems->size() != 1 || !same(markerItems->front(), markerLeaf) ||
            !equal(string("AXRole", markerLeaf), leafRole) || !equal(string("AXValue", markerLeaf), leafValue)) {
            return false;
        }
        const auto fragmentsAgain = children(semanticGroup);
        const auto* items = available(fragmentsAgain);
        if (!items || items->size() != fragments.size()) return false;
        for (std::size_t index = 0; index < fragments.size(); ++index) {
            const AXUIElement& again = (*items)[index];
            if (!same(again, fragments[index].element) || !equal(string("AXRole", again), "AXStaticText")) return false;
            const auto value = string("AXValue", again);
            if (!value || !SuggestionTextBytes::equals(*value, fragments[index].value)) return false;
        }
        return true;
    }
};

}  // namespace

GoogleDocsSafariTerminalDocumentEndRead GoogleDocsSafariTerminalDocumentEndReader::read(
    const Candidate& candidate, std::string_view rawAXDocumentText,
    const GoogleDocsTrailingMarkerCandidate& markerCandidate, GoogleDocsTextRange reportedSelectedRange,
    const AXReading<AXUIElement>& reader) {
    Reading reading{reader, candidate, rawAXDocumentText, markerCandidate, reportedSelectedRange};
    return reading.run();
}

bool GoogleDocsSafariTerminalDocumentEndReader::isDescendant(const AXUIElement& element, const AXUIElement& ancestor,
                                                             const AXReading<AXUIElement>& reader) {
    std::optional<AXUIElement> current = element;
    for (int compared = 0; compared < 48 && current; ++compared) {
        if (reader.elementsEqual(*current, ancestor)) return true;
        if (compared == 47) break;
        current = reader.elementAttribute("AXParent", *current, readTimeout);
    }
    return false;
}

template class CaseVariant<
    GoogleDocsSafariTerminalDocumentEndRead::Proven, GoogleDocsSafariTerminalDocumentEndRead::Rejected>;

}  // namespace corvaline
