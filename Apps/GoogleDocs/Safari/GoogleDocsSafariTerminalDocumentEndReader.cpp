#include "Apps/GoogleDocs/Safari/GoogleDocsSafariTerminalDocumentEndReader.h"

#include "Apps/GoogleDocs/Core/Extraction/GoogleDocsDraftExtractor.h"
#include "Platform/Core/UnicodeText.h"
#include "SuggestionHandoff/SuggestionTextBytes.h"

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

    // What the office-editing control read as, read again at settlement.
    struct ControlReads {
        std::optional<AXUIElement> control;
        std::optional<std::string> role;
        std::optional<std::string> identifier;
        std::optional<std::string> title;
        std::optional<std::string> description;
        std::optional<std::vector<std::string>> classes;
    };
    // The document's terminal structure as first read: its direct children, the semantic group of
    // text fragments before the caret and the marker group after it.
    struct Terminal {
        std::size_t directCount = 0;
        std::optional<AXUIElement> semanticGroup;
        std::optional<AXUIElement> markerGroup;
        std::optional<AXUIElement> markerLeaf;
        std::optional<std::string> leafRole;
        std::optional<std::string> leafValue;
        std::vector<Fragment> fragments;
        std::string joined;
    };

    Read run() {
        if (!reported.isCaret()) return reject(Reason::invalidReportedSelection);
        if (reported.location != marker.semanticEndUTF16Location) return reject(Reason::reportedSelectionNotAtSemanticEnd);
        if (const std::optional<Reason> rejected = focusedAreaRejection()) return reject(*rejected);
        ControlReads control;
        if (const std::optional<Reason> rejected = officeEditingControlRejection(control)) return reject(*rejected);
        Terminal terminal;
        if (const std::optional<Reason> rejected = semanticGroupRejection(terminal)) return reject(*rejected);
        if (const std::optional<Reason> rejected = markerGroupRejection(terminal)) return reject(*rejected);

        // Settlement: nothing may have moved since the first reads.
        if (!documentTextUnchanged() || !selectionAtReportedCaret()) return reject(Reason::documentStateChanged);
        if (!terminalStructureUnchanged(terminal.directCount, *terminal.semanticGroup, *terminal.markerGroup, *terminal.markerLeaf,
                                        *terminal.leafRole, *terminal.leafValue, terminal.fragments)) {
            return reject(Reason::terminalStructureChanged);
        }
        const AXUIElement& element = *control.control;
        if (!sameRead(string("AXRole", element), control.role) ||
            !sameRead(string("AXDOMIdentifier", element), control.identifier) ||
            !sameRead(string("AXTitle", element), control.title) ||
            !sameRead(string("AXDescription", element), control.description) ||
            reader.stringListAttribute("AXDOMClassList", element, readTimeout) != control.classes) {
            return reject(Reason::officeEditingStructureChanged);
        }

        const GoogleDocsTextRange caret{reported.location, 0};
        return Read{Read::Proven{GoogleDocsSafariTerminalDocumentEndProof{
            .markerIdentifier = marker.identifier,
            .reportedSelectedRange = caret,
            .semanticSelectedRange = caret,
            .rawDocumentUTF16Length = marker.rawDocumentUTF16Length,
            .markerSeparatorUTF16Length = marker.separatorUTF16Length,
            .documentDirectChildCount = static_cast<int64_t>(terminal.directCount),
            .semanticFragmentCount = static_cast<int64_t>(terminal.fragments.size()),
            .semanticGroupUTF16Length = static_cast<int64_t>(text::utf16Length(terminal.joined)),
            .officeEditingControlIdentity = reader.stableIdentity(element),
            .markerGroupIdentity = reader.stableIdentity(*terminal.markerGroup),
            .markerLeafIdentity = reader.stableIdentity(*terminal.markerLeaf),
        }}};
    }

    // The focused document text area, its text unchanged and its caret where it was reported.
    std::optional<Reason> focusedAreaRejection() const {
        const AXUIElement& area = candidate.element;
        const auto areaRole = string("AXRole", area);
        if (!areaRole) return Reason::focusedRoleUnavailable;
        if (!equal(areaRole, "AXTextArea")) return Reason::unsupportedFocusedRole;
        const auto areaDescription = string("AXDescription", area);
        if (!areaDescription) return Reason::focusedDescriptionUnavailable;
        if (!equal(areaDescription, GoogleDocsFocusedEditableFinder::documentContentDescription)) {
            return Reason::unsupportedFocusedDescription;
        }
        if (!documentTextUnchanged()) return Reason::focusedDocumentTextChanged;
        std::optional<Reason> selectionUnavailable;
        if (!selectionAtReportedCaret(&selectionUnavailable)) return selectionUnavailable.value_or(Reason::parentSelectionChanged);
        return std::nullopt;
    }

    // The office-editing control of a Word document, inside the document's web area.
    std::optional<Reason> officeEditingControlRejection(ControlReads& reads) const {
        if (!candidate.officeEditingFileExtensionElement) return Reason::officeEditingControlUnavailable;
        const AXUIElement& control = *candidate.officeEditingFileExtensionElement;
        reads.control = control;
        reads.role = string("AXRole", control);
        if (!reads.role) return Reason::officeEditingControlRoleUnavailable;
        if (!equal(reads.role, "AXButton")) return Reason::unsupportedOfficeEditingControlRole;
        reads.identifier = string("AXDOMIdentifier", control);
        if (!reads.identifier) return Reason::officeEditingControlIdentifierUnavailable;
        if (!equal(reads.identifier, "office-editing-file-extension")) return Reason::officeEditingControlIdentifierMismatch;
        reads.title = string("AXTitle", control);
        if (!reads.title) return Reason::officeEditingControlTitleUnavailable;
        if (!equal(reads.title, wordFormat)) return Reason::unsupportedOfficeEditingControlTitle;
        reads.description = string("AXDescription", control);
        if (!reads.description) return Reason::officeEditingControlDescriptionUnavailable;
        if (!equal(reads.description, wordFormat)) return Reason::unsupportedOfficeEditingControlDescription;
        reads.classes = reader.stringListAttribute("AXDOMClassList", control, readTimeout);
        if (!reads.classes) return Reason::officeEditingControlClassesUnavailable;
        const auto hasClass = [&](std::string_view name) {
            return std::any_of(reads.classes->begin(), reads.classes->end(),
                               [&](const std::string& value) { return text::canonicallyEquivalent(value, name); });
        };
        if (!hasClass("office-editing-file-extension") || !hasClass("interactive-office-editing-file-extension")) {
            return Reason::unsupportedOfficeEditingControlClasses;
        }
        if (text::lowercased(candidate.windowTitle).find(".docx") == std::string::npos) {
            return Reason::unsupportedOfficeEditingWindowTitle;
        }
        if (!GoogleDocsSafariTerminalDocumentEndReader::isDescendant(control, candidate.webArea, reader)) {
            return Reason::officeEditingControlOutsideDocumentWebArea;
        }
        return std::nullopt;
    }

    // The document's children and the semantic group, whose fragments end the document's text.
    std::optional<Reason> semanticGroupRejection(Terminal& terminal) const {
        const auto documentChildren = children(candidate.element);
        if (documentChildren.is<Children::Failure>()) return Reason::documentChildrenReadFailed;
        const auto* direct = available(documentChildren);
        if (!direct) return Reason::documentChildrenUnavailable;
        if (direct->size() < 2) return Reason::terminalDirectChildrenUnavailable;
        terminal.directCount = direct->size();
        terminal.semanticGroup = (*direct)[direct->size() - 2];
        terminal.markerGroup = direct->back();
        const auto semanticRole = string("AXRole", *terminal.semanticGroup);
        if (!semanticRole) return Reason::semanticGroupRoleUnavailable;
        if (!equal(semanticRole, "AXGroup")) return Reason::unsupportedSemanticGroupRole;
        const auto fragmentChildren = children(*terminal.semanticGroup);
        if (fragmentChildren.is<Children::Failure>()) return Reason::semanticFragmentsReadFailed;
        const auto* fragmentElements = available(fragmentChildren);
        if (!fragmentElements) return Reason::semanticFragmentsUnavailable;
        if (fragmentElements->empty() || fragmentElements->size() > maximumFragmentCount) {
            return Reason::semanticFragmentCountUnsupported;
        }
        for (const AXUIElement& element : *fragmentElements) {
            const auto fragmentRole = string("AXRole", element);
            if (!fragmentRole) return Reason::semanticFragmentRoleUnavailable;
            if (!equal(fragmentRole, "AXStaticText")) return Reason::unsupportedSemanticFragmentRole;
            auto fragmentValue = string("AXValue", element);
            if (!fragmentValue) return Reason::semanticFragmentValueUnavailable;
            if (fragmentValue->empty()) return Reason::semanticFragmentTextEmpty;
            if (!terminal.fragments.empty()) terminal.joined += fragmentSeparator;
            terminal.joined += *fragmentValue;
            terminal.fragments.push_back(Fragment{element, std::move(*fragmentValue)});
        }
        // The caret stands at the semantic end: the fragments end the document's own text.
        if (!GoogleDocsTerminalMarkerParser::semanticTextEndsWith(raw, marker, terminal.joined)) {
            return Reason::semanticTextDoesNotMatchRawSuffix;
        }
        return std::nullopt;
    }

    // The marker group: one leaf with the marker, both editable and focusable within the area.
    std::optional<Reason> markerGroupRejection(Terminal& terminal) const {
        const AXUIElement& markerGroup = *terminal.markerGroup;
        const auto markerRole = string("AXRole", markerGroup);
        if (!markerRole) return Reason::markerGroupRoleUnavailable;
        if (!equal(markerRole, "AXGroup")) return Reason::unsupportedMarkerGroupRole;
        const auto markerChildren = children(markerGroup);
        if (markerChildren.is<Children::Failure>()) return Reason::markerChildrenReadFailed;
        const auto* markerItems = available(markerChildren);
        if (!markerItems) return Reason::markerChildrenUnavailable;
        if (markerItems->size() != 1) return Reason::markerChildCountUnsupported;
        terminal.markerLeaf = markerItems->front();
        const AXUIElement& markerLeaf = *terminal.markerLeaf;
        terminal.leafRole = string("AXRole", markerLeaf);
        if (!terminal.leafRole) return Reason::markerLeafRoleUnavailable;
        if (!equal(terminal.leafRole, "AXStaticText")) return Reason::unsupportedMarkerLeafRole;
        terminal.leafValue = string("AXValue", markerLeaf);
        if (!terminal.leafValue) return Reason::markerLeafValueUnavailable;
        if (!equal(terminal.leafValue, marker.identifier)) return Reason::markerLeafValueMismatch;
        for (const AXUIElement* element : {&markerGroup, &markerLeaf}) {
            const auto editable = reader.elementAttribute("AXEditableAncestor", *element, readTimeout);
            if (!editable) return Reason::markerEditableAncestorUnavailable;
            if (!same(*editable, candidate.element)) return Reason::markerEditableAncestorMismatch;
            const auto focusable = reader.elementAttribute("AXFocusableAncestor", *element, readTimeout);
            if (!focusable) return Reason::markerFocusableAncestorUnavailable;
            if (!same(*focusable, candidate.element)) return Reason::markerFocusableAncestorMismatch;
        }
        return std::nullopt;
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
