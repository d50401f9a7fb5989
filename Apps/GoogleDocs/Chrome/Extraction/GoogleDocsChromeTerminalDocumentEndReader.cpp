#include "Apps/GoogleDocs/Chrome/Extraction/GoogleDocsChromeTerminalDocumentEndReader.h"

#include "Apps/GoogleDocs/Core/GoogleDocsTerminalMarkerParser.h"
#include "Platform/Core/UnicodeText.h"
#include "SuggestionHandoff/SuggestionTextBytes.h"

#include <cmath>
#include <vector>

namespace corvaline {

namespace {

using Reason = GoogleDocsChromeTerminalDocumentEndRejectionReason;
using Read = GoogleDocsChromeTerminalDocumentEndRead;
constexpr float readTimeout = GoogleDocsChromeTerminalDocumentEndReader::readTimeout;
constexpr std::size_t maximumFragmentCount = GoogleDocsChromeTerminalDocumentEndReader::maximumFragmentCount;

// One call's reads and observations.
struct Reading {
    using Children = AXChildrenReadResult<AXUIElement>;

    const AXReading<AXUIElement>& reader;
    GoogleDocsChromeTerminalDocumentEndRejection observed{};

    Read reject(Reason reason) {
        observed.reason = reason;
        return Read{Read::Rejected{observed}};
    }

    std::optional<std::string> string(std::string_view attribute, const AXUIElement& element) const {
        return reader.stringAttributeResult(attribute, element, readTimeout).availableValue();
    }
    std::optional<std::string> role(const AXUIElement& element) const { return string("AXRole", element); }
    std::optional<std::string> value(const AXUIElement& element) const { return string("AXValue", element); }
    Children children(const AXUIElement& element) const { return reader.childrenResult(element, readTimeout); }
    static const std::vector<AXUIElement>* available(const Children& children) {
        const auto* items = children.as<Children::Available>();
        return items ? &items->value : nullptr;
    }
    // Missing, or a negative location or length, is nothing.
    std::optional<GoogleDocsTextRange> selectedRange(const AXUIElement& element) const {
        const auto range = reader.textRangeAttributeAsRead("AXSelectedTextRange", element, readTimeout);
        if (!range || range->location < 0 || range->length < 0) return std::nullopt;
        return GoogleDocsTextRange{range->location, range->length};
    }
    bool same(const AXUIElement& first, const AXUIElement& second) const { return reader.elementsEqual(first, second); }

    // The sole child of an element, or the reason its children do not give one.
    std::variant<AXUIElement, Reason> onlyChild(const AXUIElement& element, Reason failed, Reason unavailable,
                                            Reason unsupported, std::optional<int64_t>* count = nullptr) const {
        const auto result = children(element);
        if (result.is<Children::Failure>()) return failed;
        const auto* items = available(result);
        if (!items) return unavailable;
        if (count) *count = static_cast<int64_t>(items->size());
        if (items->size() != 1) return unsupported;
        return items->front();
    }

    struct Fragment {
        AXUIElement element;
        std::string role;
        std::string value;
    };

    Read run(const AXUIElement& editor, const std::optional<AXUIElement>& control, std::string_view raw,
             GoogleDocsTextRange reported) {
        const GoogleDocsTextRange caret{reported.location, 0};
        observed.reportedSelectedRange = reported.isCaret() ? caret : reported;
        observed.rawDocumentUTF16Length = static_cast<int64_t>(text::utf16Length(raw));
        const std::optional<GoogleDocsTextRange> zero = GoogleDocsTextRange{0, 0};

        // Inputs.
        if (!reported.isCaret()) return reject(Reason::invalidReportedSelection);
        const auto marker = GoogleDocsTerminalMarkerParser::parse(raw);
        if (!marker) return reject(Reason::trailingMarkerCandidateMissing);
        const int64_t semanticEnd = marker->semanticEndUTF16Location;
        observed.rawSemanticEndUTF16Location = semanticEnd;
        if (reported.location > semanticEnd) return reject(Reason::reportedSelectionAfterSemanticEnd);

        // The Office-file control must show a Word document.
        if (!control) return reject(Reason::officeEditingControlUnavailable);
        const auto controlRole = role(*control);
        if (!controlRole) return reject(Reason::officeEditingControlRoleUnavailable);
        if (*controlRole != "AXButton") return reject(Reason::unsupportedOfficeEditingControlRole);
        const auto controlIdentifier = string("AXDOMIdentifier", *control);
        if (!controlIdentifier) return reject(Reason::officeEditingControlIdentifierUnavailable);
        if (*controlIdentifier != "office-editing-file-extension") {
            return reject(Reason::officeEditingControlIdentifierMismatch);
        }
        const auto controlDescription = string("AXDescription", *control);
        if (!controlDescription) return reject(Reason::officeEditingControlDescriptionUnavailable);
        if (*controlDescription != "Microsoft Word format") {
            return reject(Reason::unsupportedOfficeEditingControlDescription);
        }
        const auto group = onlyChild(*control, Reason::officeEditingControlChildrenReadFailed,
                                     Reason::officeEditingControlChildrenUnavailable,
                                     Reason::officeEditingControlChildCountUnsupported);
        if (const auto* reason = std::get_if<Reason>(&group)) return reject(*reason);
        const AXUIElement officeGroup = std::get<AXUIElement>(group);
        const auto groupRole = role(officeGroup);
        if (!groupRole) return reject(Reason::officeEditingGroupRoleUnavailable);
        if (*groupRole != "AXGroup") return reject(Reason::unsupportedOfficeEditingGroupRole);
        const auto leaf = onlyChild(officeGroup, Reason::officeEditingGroupChildrenReadFailed,
                                    Reason::officeEditingGroupChildrenUnavailable,
                                    Reason::officeEditingGroupChildCountUnsupported);
        if (const auto* reason = std::get_if<Reason>(&leaf)) return reject(*reason);
        const AXUIElement officeLeaf = std::get<AXUIElement>(leaf);
        const auto leafRole = role(officeLeaf);
        if (!leafRole) return reject(Reason::officeEditingLeafRoleUnavailable);
        if (*leafRole != "AXStaticText") return reject(Reason::unsupportedOfficeEditingLeafRole);
        const auto fileExtension = value(officeLeaf);
        if (!fileExtension) return reject(Reason::officeEditingFileExtensionUnavailable);
        if (*fileExtension != ".DOCX") return reject(Reason::unsupportedOfficeEditingFileExtension);

        // The editor's selection and the marker group.
        const auto parentSelection = selectedRange(editor);
        if (!parentSelection) return reject(Reason::initialParentSelectionUnavailable);
        observed.observedParentSelectedRange = parentSelection;
        if (*parentSelection != caret) return reject(Reason::initialParentSelectionMismatch);
        const auto documentChildren = children(editor);
        if (documentChildren.is<Children::Failure>()) return reject(Reason::documentChildrenReadFailed);
        const auto* direct = available(documentChildren);
        if (!direct) return reject(Reason::documentChildrenUnavailable);
        observed.documentDirectChildCount = static_cast<int64_t>(direct->size());
        if (direct->size() < 2) return reject(Reason::terminalDirectChildrenUnavailable);
        const AXUIElement markerGroup = (*direct)[direct->size() - 1];
        const AXUIElement semanticGroup = (*direct)[direct->size() - 2];
        const auto markerGroupRole = role(markerGroup);
        if (!markerGroupRole) return reject(Reason::markerGroupRoleUnavailable);
        if (*markerGroupRole != "AXGroup") return reject(Reason::unsupportedMarkerGroupRole);
        const auto markerGroupSelection = selectedRange(markerGroup);
        if (!markerGroupSelection) return reject(Reason::markerGroupSelectionUnavailable);
        observed.markerGroupSelectedRange = markerGroupSelection;
        if (markerGroupSelection != zero) return reject(Reason::markerGroupSelectionUnsupported);
        const auto markerChild = onlyChild(markerGroup, Reason::markerChildrenReadFailed, Reason::markerChildrenUnavailable,
                                           Reason::markerChildCountUnsupported, &observed.markerChildCount);
        if (const auto* reason = std::get_if<Reason>(&markerChild)) return reject(*reason);
        const AXUIElement markerLeaf = std::get<AXUIElement>(markerChild);
        const auto markerLeafRole = role(markerLeaf);
        if (!markerLeafRole) return reject(Reason::markerLeafRoleUnavailable);
        if (*markerLeafRole != "AXStaticText") return reject(Reason::unsupportedMarkerLeafRole);
        const auto markerValue = value(markerLeaf);
        if (!markerValue) return reject(Reason::markerLeafValueUnavailable);
        if (*markerValue != marker->identifier) return reject(Reason::markerLeafValueMismatch);
        const auto markerLeafSelection = selectedRange(markerLeaf);
        if (!markerLeafSelection) return reject(Reason::markerLeafSelectionUnavailable);
        observed.markerLeafSelectedRange = markerLeafSelection;
        if (markerLeafSelection != zero) return reject(Reason::markerLeafSelectionUnsupported);

        // The semantic group and its fragments.
        const auto semanticRole = role(semanticGroup);
        if (!semanticRole) return reject(Reason::semanticGroupRoleUnavailable);
        if (*semanticRole != "AXGroup") return reject(Reason::unsupportedSemanticGroupRole);
        const auto fragmentChildren = children(semanticGroup);
        if (fragmentChildren.is<Children::Failure>()) return reject(Reason::semanticFragmentsReadFailed);
        const auto* fragmentElements = available(fragmentChildren);
        if (!fragmentElements) return reject(Reason::semanticFragmentsUnavailable);
        observed.semanticFragmentCount = static_cast<int64_t>(fragmentElements->size());
        if (fragmentElements->empty() || fragmentElements->size() > maximumFragmentCount) {
            return reject(Reason::semanticFragmentCountUnsupported);
        }
        const auto semanticSelection = selectedRange(semanticGroup);
        if (!semanticSelection) return reject(Reason::semanticGroupSelectionUnavailable);
        observed.semanticGroupSelectedRange = semanticSelection;
        if (semanticSelection->length != 0) return reject(Reason::semanticGroupSelectionLagging);

        const AXUIElement& lastElement = fragmentElements->back();
        const auto lastRole = role(lastElement);
        if (!lastRole) return reject(Reason::semanticFragmentRoleUnavailable);
        if (*lastRole != "AXStaticText") return reject(Reason::unsupportedSemanticFragmentRole);
        const auto lastValue = value(lastElement);
        if (!lastValue) return reject(Reason::semanticFragmentValueUnavailable);
        const auto lastSelection = selectedRange(lastElement);
        if (!lastSelection) return reject(Reason::terminalFragmentSelectionUnavailable);
        const auto lastLength = static_cast<int64_t>(text::utf16Length(*lastValue));
        if (!lastValue->empty() && reported.location < semanticEnd) {
            if (*lastSelection != GoogleDocsTextRange{lastLength, 0}) {
                observed.terminalFragmentUTF16Length = lastLength;
                observed.terminalFragmentSelectedRange = lastSelection;
                return reject(Reason::terminalFragmentSelectionLagging);
            }
        }

        std::vector<Fragment> fragments;
        fragments.reserve(fragmentElements->size());
        std::string semanticText;
        int64_t total = 0;
        int64_t nonempty = 0;
        std::optional<std::size_t> terminal;
        int64_t terminalLength = 0;
        for (std::size_t index = 0; index < fragmentElements->size(); ++index) {
            const AXUIElement& element = (*fragmentElements)[index];
            const bool isLast = index + 1 == fragmentElements->size();
            const auto fragmentRole = isLast ? lastRole : role(element);
            if (!fragmentRole) return reject(Reason::semanticFragmentRoleUnavailable);
            const auto fragmentValue = isLast ? lastValue : value(element);
            if (!fragmentValue) return reject(Reason::semanticFragmentValueUnavailable);
            if (*fragmentRole != "AXStaticText") return reject(Reason::unsupportedSemanticFragmentRole);
            const auto length = static_cast<int64_t>(text::utf16Length(*fragmentValue));
            if (__builtin_add_overflow(total, length, &total) || total > semanticEnd) {
                return reject(Reason::semanticFragmentLengthOverflow);
            }
            semanticText += *fragmentValue;
            if (!fragmentValue->empty()) {
                ++nonempty;
                terminal = index;
                terminalLength = length;
            }
            fragments.push_back(Fragment{element, *fragmentRole, *fragmentValue});
        }
        observed.semanticNonemptyFragmentCount = nonempty;
        observed.semanticGroupUTF16Length = total;
        if (total < 1 || !terminal) return reject(Reason::semanticFragmentTextEmpty);
        observed.terminalFragmentUTF16Length = terminalLength;

        // The fragments must spell the end of the document's own text, unit by unit.
        const std::u16string units = text::toUTF16(raw);
        const std::u16string semanticUnits = text::toUTF16(semanticText);
        if (units.compare(static_cast<std::size_t>(semanticEnd - total), static_cast<std::size_t>(total),
                          semanticUnits) != 0) {
            return reject(Reason::semanticTextDoesNotMatchRawSuffix);
        }
        if (semanticSelection->location != total) return reject(Reason::semanticGroupSelectionLagging);
        const GoogleDocsTextRange terminalEnd{terminalLength, 0};
        const AXUIElement terminalElement = fragments[*terminal].element;
        const auto terminalSelection =
            *terminal + 1 == fragments.size() ? lastSelection : selectedRange(terminalElement);
        if (!terminalSelection) return reject(Reason::terminalFragmentSelectionUnavailable);
        observed.terminalFragmentSelectedRange = terminalSelection;
        if (*terminalSelection != terminalEnd) return reject(Reason::terminalFragmentSelectionLagging);
        std::optional<double> observedWidth;
        if (const auto frame = reader.frame(terminalElement, readTimeout)) {
            if (std::isfinite(frame->size.width) && frame->size.width > 0) observedWidth = frame->size.width;
        }

        // The second reading: nothing may have changed.
        const auto documentReread = children(editor);
        if (documentReread.is<Children::Failure>()) return reject(Reason::documentChildrenRereadFailed);
        const auto* directAgain = available(documentReread);
        if (!directAgain) return reject(Reason::documentChildrenRereadUnavailable);
        if (directAgain->size() != direct->size() || !same((*directAgain)[directAgain->size() - 2], semanticGroup) ||
            !same(directAgain->back(), markerGroup) || role(semanticGroup) != semanticRole ||
            role(markerGroup) != markerGroupRole) {
            return reject(Reason::terminalStructureChanged);
        }
        const auto markerReread = children(markerGroup);
        if (markerReread.is<Children::Failure>()) return reject(Reason::markerChildrenRereadFailed);
        const auto* markerAgain = available(markerReread);
        if (!markerAgain) return reject(Reason::markerChildrenRereadUnavailable);
        if (markerAgain->size() != 1 || !same(markerAgain->front(), markerLeaf) || role(markerLeaf) != markerLeafRole) {
            return reject(Reason::markerStructureChanged);
        }
        if (value(markerLeaf) != std::optional<std::string>(marker->identifier)) {
            return reject(Reason::markerLeafValueChanged);
        }
        if (selectedRange(markerGroup) != zero || selectedRange(markerLeaf) != zero) {
            return reject(Reason::markerSelectionChanged);
        }
        const auto fragmentReread = children(semanticGroup);
        if (fragmentReread.is<Children::Failure>()) return reject(Reason::semanticFragmentsRereadFailed);
        const auto* fragmentsAgain = available(fragmentReread);
        if (!fragmentsAgain) return reject(Reason::semanticFragmentsRereadUnavailable);
        if (fragmentsAgain->size() != fragments.size()) return reject(Reason::semanticFragmentStructureChanged);
        for (std::size_t index = 0; index < fragments.size(); ++index) {
            const AXUIElement& again = (*fragmentsAgain)[index];
            if (!same(again, fragments[index].element) ||
                role(again) != std::optional<std::string>("AXStaticText")) {
                return reject(Reason::semanticFragmentStructureChanged);
            }
            const auto valueAgain = value(again);
            if (!valueAgain || !SuggestionTextBytes::equals(*valueAgain, fragments[index].value)) {
                return reject(Reason::semanticFragmentValueChanged);
            }
        }
        if (selectedRange(semanticGroup) != GoogleDocsTextRange{semanticSelection->location, 0}) {
            return reject(Reason::semanticSelectionChanged);
        }
        if (*terminal >= fragmentsAgain->size() || !same((*fragmentsAgain)[*terminal], terminalElement) ||
            selectedRange(terminalElement) != terminalEnd) {
            return reject(Reason::terminalFragmentSelectionChanged);
        }
        if (const auto reason = rereadOfficeControl(*control, officeGroup, officeLeaf, *controlRole, *controlIdentifier,
                                                    *controlDescription, *groupRole, *leafRole)) {
            return reject(*reason);
        }
        if (value(officeLeaf) != fileExtension) return reject(Reason::officeEditingFileExtensionChanged);
        const auto parentAgain = selectedRange(editor);
        if (!parentAgain) return reject(Reason::parentSelectionRereadUnavailable);
        if (*parentAgain != caret) {
            observed.observedParentSelectedRange = parentAgain;
            return reject(Reason::parentSelectionChanged);
        }

        return Read{Read::Proven{GoogleDocsChromeTerminalDocumentEndProof{
            .officeEditingControlIdentity = reader.stableIdentity(*control),
            .officeEditingGroupIdentity = reader.stableIdentity(officeGroup),
            .officeEditingLeafIdentity = reader.stableIdentity(officeLeaf),
            .officeEditingFileExtension = *fileExtension,
            .reportedSelectedRange = caret,
            .semanticSelectedRange = GoogleDocsTextRange{semanticEnd, 0},
            .rawDocumentUTF16Length = observed.rawDocumentUTF16Length,
            .markerLineBreakUTF16Length = marker->separatorUTF16Length,
            .markerIdentifier = marker->identifier,
            .markerGroupIdentity = reader.stableIdentity(markerGroup),
            .markerLeafIdentity = reader.stableIdentity(markerLeaf),
            .markerGroupSelectedRange = {0, 0},
            .markerLeafSelectedRange = {0, 0},
            .documentDirectChildCount = static_cast<int64_t>(direct->size()),
            .semanticGroupIdentity = reader.stableIdentity(semanticGroup),
            .semanticFragmentCount = static_cast<int64_t>(fragments.size()),
            .semanticNonemptyFragmentCount = nonempty,
            .semanticGroupUTF16Length = total,
            .semanticGroupSelectedRange = {total, 0},
            .terminalFragmentIdentity = reader.stableIdentity(terminalElement),
            .terminalFragmentUTF16Length = terminalLength,
            .terminalFragmentSelectedRange = terminalEnd,
            .terminalFragmentObservedWidth = observedWidth,
        }}};
    }

    // The control, its group and its leaf read again; absent when all is as first read.
    std::optional<Reason> rereadOfficeControl(const AXUIElement& control, const AXUIElement& group, const AXUIElement& leaf,
                                              const std::string& controlRole, const std::string& controlIdentifier,
                                              const std::string& controlDescription, const std::string& groupRole,
                                              const std::string& leafRole) const {
        if (role(control) != controlRole || string("AXDOMIdentifier", control) != controlIdentifier ||
            string("AXDescription", control) != controlDescription) {
            return Reason::officeEditingStructureChanged;
        }
        const auto controlChildren = children(control);
        const auto* groups = available(controlChildren);
        if (!groups) return Reason::officeEditingControlRereadUnavailable;
        if (groups->size() != 1 || !same(groups->front(), group) || role(group) != groupRole) {
            return Reason::officeEditingStructureChanged;
        }
        const auto groupChildren = children(group);
        const auto* leaves = available(groupChildren);
        if (!leaves) return Reason::officeEditingControlRereadUnavailable;
        if (leaves->size() != 1 || !same(leaves->front(), leaf) || role(leaf) != leafRole) {
            return Reason::officeEditingStructureChanged;
        }
        return std::nullopt;
    }
};

}  // namespace

GoogleDocsChromeTerminalDocumentEndRead GoogleDocsChromeTerminalDocumentEndReader::read(
    const AXUIElement& editor, const std::optional<AXUIElement>& officeEditingFileExtensionElement,
    std::string_view rawAXDocumentText, GoogleDocsTextRange reportedSelectedRange,
    const AXReading<AXUIElement>& reader) {
    Reading reading{reader};
    return reading.run(editor, officeEditingFileExtensionElement, rawAXDocumentText, reportedSelectedRange);
}

template class CaseVariant<
    GoogleDocsChromeTerminalDocumentEndRead::Proven, GoogleDocsChromeTerminalDocumentEndRead::Rejected>;

}  // namespace corvaline
