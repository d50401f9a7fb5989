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

    // What the steps read, for the next steps and the proof.
    std::optional<GoogleDocsTrailingMarkerCandidate> marker{};
    int64_t semanticEnd = 0;
    GoogleDocsTextRange caret{};
    std::optional<std::string> controlRole{};
    std::optional<std::string> controlIdentifier{};
    std::optional<std::string> controlDescription{};
    std::optional<AXUIElement> officeGroup{};
    std::optional<std::string> groupRole{};
    std::optional<AXUIElement> officeLeaf{};
    std::optional<std::string> leafRole{};
    std::optional<std::string> fileExtension{};
    std::size_t directCount = 0;
    std::optional<AXUIElement> markerGroup{};
    std::optional<AXUIElement> semanticGroup{};
    std::optional<std::string> markerGroupRole{};
    std::optional<AXUIElement> markerLeaf{};
    std::optional<std::string> markerLeafRole{};
    std::optional<std::string> semanticRole{};
    std::optional<GoogleDocsTextRange> semanticSelection{};
    std::optional<GoogleDocsTextRange> lastSelection{};
    std::vector<Fragment> fragments{};
    std::string semanticText{};
    int64_t total = 0;
    int64_t nonempty = 0;
    std::optional<std::size_t> terminal{};
    int64_t terminalLength = 0;
    std::optional<AXUIElement> terminalElement{};
    std::optional<double> observedWidth{};

    Read run(const AXUIElement& editor, const std::optional<AXUIElement>& control, std::string_view raw,
             GoogleDocsTextRange reported) {
        if (const auto reason = checkInputs(raw, reported)) return reject(*reason);
        if (const auto reason = readOfficeControl(control)) return reject(*reason);
        if (const auto reason = readMarkerGroup(editor)) return reject(*reason);
        if (const auto reason = readSemanticFragments(reported)) return reject(*reason);
        if (const auto reason = checkSemanticText(raw)) return reject(*reason);
        if (const auto reason = rereadUnchanged(editor, *control)) return reject(*reason);
        return proven(*control);
    }

    // Inputs: a caret, and a marker at the text's end whose separators the caret does not pass.
    std::optional<Reason> checkInputs(std::string_view raw, GoogleDocsTextRange reported) {
        caret = {reported.location, 0};
        observed.reportedSelectedRange = reported.isCaret() ? caret : reported;
        marker = GoogleDocsTerminalMarkerParser::parse(raw);
        // The parse counts the text; without a marker it is counted here.
        observed.rawDocumentUTF16Length =
            marker ? marker->rawDocumentUTF16Length : static_cast<int64_t>(text::utf16Length(raw));
        if (!reported.isCaret()) return Reason::invalidReportedSelection;
        if (!marker) return Reason::trailingMarkerCandidateMissing;
        semanticEnd = marker->semanticEndUTF16Location;
        observed.rawSemanticEndUTF16Location = semanticEnd;
        if (reported.location > semanticEnd) return Reason::reportedSelectionAfterSemanticEnd;
        return std::nullopt;
    }

    // The Office-file control must show a Word document.
    std::optional<Reason> readOfficeControl(const std::optional<AXUIElement>& control) {
        if (!control) return Reason::officeEditingControlUnavailable;
        controlRole = role(*control);
        if (!controlRole) return Reason::officeEditingControlRoleUnavailable;
        if (*controlRole != "AXButton") return Reason::unsupportedOfficeEditingControlRole;
        controlIdentifier = string("AXDOMIdentifier", *control);
        if (!controlIdentifier) return Reason::officeEditingControlIdentifierUnavailable;
        if (*controlIdentifier != "office-editing-file-extension") return Reason::officeEditingControlIdentifierMismatch;
        controlDescription = string("AXDescription", *control);
        if (!controlDescription) return Reason::officeEditingControlDescriptionUnavailable;
        if (*controlDescription != "Microsoft Word format") return Reason::unsupportedOfficeEditingControlDescription;
        const auto group = onlyChild(*control, Reason::officeEditingControlChildrenReadFailed,
                                     Reason::officeEditingControlChildrenUnavailable,
                                     Reason::officeEditingControlChildCountUnsupported);
        if (const auto* reason = std::get_if<Reason>(&group)) return *reason;
        officeGroup = std::get<AXUIElement>(group);
        groupRole = role(*officeGroup);
        if (!groupRole) return Reason::officeEditingGroupRoleUnavailable;
        if (*groupRole != "AXGroup") return Reason::unsupportedOfficeEditingGroupRole;
        const auto leaf = onlyChild(*officeGroup, Reason::officeEditingGroupChildrenReadFailed,
                                    Reason::officeEditingGroupChildrenUnavailable,
                                    Reason::officeEditingGroupChildCountUnsupported);
        if (const auto* reason = std::get_if<Reason>(&leaf)) return *reason;
        officeLeaf = std::get<AXUIElement>(leaf);
        leafRole = role(*officeLeaf);
        if (!leafRole) return Reason::officeEditingLeafRoleUnavailable;
        if (*leafRole != "AXStaticText") return Reason::unsupportedOfficeEditingLeafRole;
        fileExtension = value(*officeLeaf);
        if (!fileExtension) return Reason::officeEditingFileExtensionUnavailable;
        if (*fileExtension != ".DOCX") return Reason::unsupportedOfficeEditingFileExtension;
        return std::nullopt;
    }

    // The editor's selection at the caret, and the marker group's one leaf holding the marker,
    // both selected at their start.
    std::optional<Reason> readMarkerGroup(const AXUIElement& editor) {
        const std::optional<GoogleDocsTextRange> zero = GoogleDocsTextRange{0, 0};
        const auto parentSelection = selectedRange(editor);
        if (!parentSelection) return Reason::initialParentSelectionUnavailable;
        observed.observedParentSelectedRange = parentSelection;
        if (*parentSelection != caret) return Reason::initialParentSelectionMismatch;
        const auto documentChildren = children(editor);
        if (documentChildren.is<Children::Failure>()) return Reason::documentChildrenReadFailed;
        const auto* direct = available(documentChildren);
        if (!direct) return Reason::documentChildrenUnavailable;
        directCount = direct->size();
        observed.documentDirectChildCount = static_cast<int64_t>(directCount);
        if (directCount < 2) return Reason::terminalDirectChildrenUnavailable;
        markerGroup = (*direct)[directCount - 1];
        semanticGroup = (*direct)[directCount - 2];
        markerGroupRole = role(*markerGroup);
        if (!markerGroupRole) return Reason::markerGroupRoleUnavailable;
        if (*markerGroupRole != "AXGroup") return Reason::unsupportedMarkerGroupRole;
        const auto markerGroupSelection = selectedRange(*markerGroup);
        if (!markerGroupSelection) return Reason::markerGroupSelectionUnavailable;
        observed.markerGroupSelectedRange = markerGroupSelection;
        if (markerGroupSelection != zero) return Reason::markerGroupSelectionUnsupported;
        const auto markerChild = onlyChild(*markerGroup, Reason::markerChildrenReadFailed, Reason::markerChildrenUnavailable,
                                           Reason::markerChildCountUnsupported, &observed.markerChildCount);
        if (const auto* reason = std::get_if<Reason>(&markerChild)) return *reason;
        markerLeaf = std::get<AXUIElement>(markerChild);
        markerLeafRole = role(*markerLeaf);
        if (!markerLeafRole) return Reason::markerLeafRoleUnavailable;
        if (*markerLeafRole != "AXStaticText") return Reason::unsupportedMarkerLeafRole;
        const auto markerValue = value(*markerLeaf);
        if (!markerValue) return Reason::markerLeafValueUnavailable;
        if (*markerValue != marker->identifier) return Reason::markerLeafValueMismatch;
        const auto markerLeafSelection = selectedRange(*markerLeaf);
        if (!markerLeafSelection) return Reason::markerLeafSelectionUnavailable;
        observed.markerLeafSelectedRange = markerLeafSelection;
        if (markerLeafSelection != zero) return Reason::markerLeafSelectionUnsupported;
        return std::nullopt;
    }

    // The semantic group and its fragments: static texts no longer together than the
    // document's own text, the last non-empty one the terminal fragment.
    std::optional<Reason> readSemanticFragments(GoogleDocsTextRange reported) {
        semanticRole = role(*semanticGroup);
        if (!semanticRole) return Reason::semanticGroupRoleUnavailable;
        if (*semanticRole != "AXGroup") return Reason::unsupportedSemanticGroupRole;
        const auto fragmentChildren = children(*semanticGroup);
        if (fragmentChildren.is<Children::Failure>()) return Reason::semanticFragmentsReadFailed;
        const auto* fragmentElements = available(fragmentChildren);
        if (!fragmentElements) return Reason::semanticFragmentsUnavailable;
        observed.semanticFragmentCount = static_cast<int64_t>(fragmentElements->size());
        if (fragmentElements->empty() || fragmentElements->size() > maximumFragmentCount) {
            return Reason::semanticFragmentCountUnsupported;
        }
        semanticSelection = selectedRange(*semanticGroup);
        if (!semanticSelection) return Reason::semanticGroupSelectionUnavailable;
        observed.semanticGroupSelectedRange = semanticSelection;
        if (semanticSelection->length != 0) return Reason::semanticGroupSelectionLagging;

        const AXUIElement& lastElement = fragmentElements->back();
        const auto lastRole = role(lastElement);
        if (!lastRole) return Reason::semanticFragmentRoleUnavailable;
        if (*lastRole != "AXStaticText") return Reason::unsupportedSemanticFragmentRole;
        const auto lastValue = value(lastElement);
        if (!lastValue) return Reason::semanticFragmentValueUnavailable;
        lastSelection = selectedRange(lastElement);
        if (!lastSelection) return Reason::terminalFragmentSelectionUnavailable;
        const auto lastLength = static_cast<int64_t>(text::utf16Length(*lastValue));
        if (!lastValue->empty() && reported.location < semanticEnd) {
            if (*lastSelection != GoogleDocsTextRange{lastLength, 0}) {
                observed.terminalFragmentUTF16Length = lastLength;
                observed.terminalFragmentSelectedRange = lastSelection;
                return Reason::terminalFragmentSelectionLagging;
            }
        }

        fragments.reserve(fragmentElements->size());
        for (std::size_t index = 0; index < fragmentElements->size(); ++index) {
            const AXUIElement& element = (*fragmentElements)[index];
            const bool isLast = index + 1 == fragmentElements->size();
            const auto fragmentRole = isLast ? lastRole : role(element);
            if (!fragmentRole) return Reason::semanticFragmentRoleUnavailable;
            const auto fragmentValue = isLast ? lastValue : value(element);
            if (!fragmentValue) return Reason::semanticFragmentValueUnavailable;
            if (*fragmentRole != "AXStaticText") return Reason::unsupportedSemanticFragmentRole;
            const auto length = static_cast<int64_t>(text::utf16Length(*fragmentValue));
            if (__builtin_add_overflow(total, length, &total) || total > semanticEnd) {
                return Reason::semanticFragmentLengthOverflow;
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
        if (total < 1 || !terminal) return Reason::semanticFragmentTextEmpty;
        observed.terminalFragmentUTF16Length = terminalLength;
        return std::nullopt;
    }

    // The fragments must spell the end of the document's own text, unit by unit, and the
    // selections stand at the end of the group and of its terminal fragment.
    std::optional<Reason> checkSemanticText(std::string_view raw) {
        if (static_cast<int64_t>(text::utf16Length(semanticText)) != total ||
            !GoogleDocsTerminalMarkerParser::semanticTextEndsWith(raw, *marker, semanticText)) {
            return Reason::semanticTextDoesNotMatchRawSuffix;
        }
        if (semanticSelection->location != total) return Reason::semanticGroupSelectionLagging;
        const GoogleDocsTextRange terminalEnd{terminalLength, 0};
        terminalElement = fragments[*terminal].element;
        const auto terminalSelection =
            *terminal + 1 == fragments.size() ? lastSelection : selectedRange(*terminalElement);
        if (!terminalSelection) return Reason::terminalFragmentSelectionUnavailable;
        observed.terminalFragmentSelectedRange = terminalSelection;
        if (*terminalSelection != terminalEnd) return Reason::terminalFragmentSelectionLagging;
        if (const auto frame = reader.frame(*terminalElement, readTimeout)) {
            if (std::isfinite(frame->size.width) && frame->size.width > 0) observedWidth = frame->size.width;
        }
        return std::nullopt;
    }

    // The second reading: nothing may have changed.
    std::optional<Reason> rereadUnchanged(const AXUIElement& editor, const AXUIElement& control) {
        if (const auto reason = rereadTerminalGroups(editor)) return reason;
        if (const auto reason = rereadSemanticFragments()) return reason;
        if (const auto reason = rereadOfficeControl(control, *officeGroup, *officeLeaf, *controlRole, *controlIdentifier,
                                                    *controlDescription, *groupRole, *leafRole)) {
            return reason;
        }
        if (value(*officeLeaf) != fileExtension) return Reason::officeEditingFileExtensionChanged;
        const auto parentAgain = selectedRange(editor);
        if (!parentAgain) return Reason::parentSelectionRereadUnavailable;
        if (*parentAgain != caret) {
            observed.observedParentSelectedRange = parentAgain;
            return Reason::parentSelectionChanged;
        }
        return std::nullopt;
    }

    std::optional<Reason> rereadTerminalGroups(const AXUIElement& editor) const {
        const std::optional<GoogleDocsTextRange> zero = GoogleDocsTextRange{0, 0};
        const auto documentReread = children(editor);
        if (documentReread.is<Children::Failure>()) return Reason::documentChildrenRereadFailed;
        const auto* directAgain = available(documentReread);
        if (!directAgain) return Reason::documentChildrenRereadUnavailable;
        if (directAgain->size() != directCount || !same((*directAgain)[directAgain->size() - 2], *semanticGroup) ||
            !same(directAgain->back(), *markerGroup) || role(*semanticGroup) != semanticRole ||
            role(*markerGroup) != markerGroupRole) {
            return Reason::terminalStructureChanged;
        }
        const auto markerReread = children(*markerGroup);
        if (markerReread.is<Children::Failure>()) return Reason::markerChildrenRereadFailed;
        const auto* markerAgain = available(markerReread);
        if (!markerAgain) return Reason::markerChildrenRereadUnavailable;
        if (markerAgain->size() != 1 || !same(markerAgain->front(), *markerLeaf) || role(*markerLeaf) != markerLeafRole) {
            return Reason::markerStructureChanged;
        }
        if (value(*markerLeaf) != std::optional<std::string>(marker->identifier)) return Reason::markerLeafValueChanged;
        if (selectedRange(*markerGroup) != zero || selectedRange(*markerLeaf) != zero) {
            return Reason::markerSelectionChanged;
        }
        return std::nullopt;
    }

    std::optional<Reason> rereadSemanticFragments() const {
        const auto fragmentReread = children(*semanticGroup);
        if (fragmentReread.is<Children::Failure>()) return Reason::semanticFragmentsRereadFailed;
        const auto* fragmentsAgain = available(fragmentReread);
        if (!fragmentsAgain) return Reason::semanticFragmentsRereadUnavailable;
        if (fragmentsAgain->size() != fragments.size()) return Reason::semanticFragmentStructureChanged;
        for (std::size_t index = 0; index < fragments.size(); ++index) {
            const AXUIElement& again = (*fragmentsAgain)[index];
            if (!same(again, fragments[index].element) ||
                role(again) != std::optional<std::string>("AXStaticText")) {
                return Reason::semanticFragmentStructureChanged;
            }
            const auto valueAgain = value(again);
            if (!valueAgain || !SuggestionTextBytes::equals(*valueAgain, fragments[index].value)) {
                return Reason::semanticFragmentValueChanged;
            }
        }
        if (selectedRange(*semanticGroup) != GoogleDocsTextRange{semanticSelection->location, 0}) {
            return Reason::semanticSelectionChanged;
        }
        if (*terminal >= fragmentsAgain->size() || !same((*fragmentsAgain)[*terminal], *terminalElement) ||
            selectedRange(*terminalElement) != GoogleDocsTextRange{terminalLength, 0}) {
            return Reason::terminalFragmentSelectionChanged;
        }
        return std::nullopt;
    }

    Read proven(const AXUIElement& control) const {
        const GoogleDocsTextRange terminalEnd{terminalLength, 0};
        return Read{Read::Proven{GoogleDocsChromeTerminalDocumentEndProof{
            .officeEditingControlIdentity = reader.stableIdentity(control),
            .officeEditingGroupIdentity = reader.stableIdentity(*officeGroup),
            .officeEditingLeafIdentity = reader.stableIdentity(*officeLeaf),
            .officeEditingFileExtension = *fileExtension,
            .reportedSelectedRange = caret,
            .semanticSelectedRange = GoogleDocsTextRange{semanticEnd, 0},
            .rawDocumentUTF16Length = observed.rawDocumentUTF16Length,
            .markerLineBreakUTF16Length = marker->separatorUTF16Length,
            .markerIdentifier = marker->identifier,
            .markerGroupIdentity = reader.stableIdentity(*markerGroup),
            .markerLeafIdentity = reader.stableIdentity(*markerLeaf),
            .markerGroupSelectedRange = {0, 0},
            .markerLeafSelectedRange = {0, 0},
            .documentDirectChildCount = static_cast<int64_t>(directCount),
            .semanticGroupIdentity = reader.stableIdentity(*semanticGroup),
            .semanticFragmentCount = static_cast<int64_t>(fragments.size()),
            .semanticNonemptyFragmentCount = nonempty,
            .semanticGroupUTF16Length = total,
            .semanticGroupSelectedRange = {total, 0},
            .terminalFragmentIdentity = reader.stableIdentity(*terminalElement),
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
