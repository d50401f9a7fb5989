#pragma once

// Proves that Chrome's caret in a Docs document sits at the document's semantic end: right
// before the line breaks and the trailing marker that end the accessibility text, even where
// the reported selection lags behind it.
//
// For a document Docs edits in Word format the end of the document is also exposed as the last
// two children of the editor element: a semantic group whose static-text fragments hold the end
// of the document's text, and a marker group holding one static text with the marker. The
// reader cross-checks these structures, the Office-file control and the selections, reads
// everything a second time and requires that nothing changed. Stateless; every read takes
// 0.025 s, and a call makes a fixed set of reads plus four per fragment (at most 64).

#include "Accessibility/AXReading.h"
#include "Accessibility/AXUIElement.h"
#include "Apps/GoogleDocs/Chrome/Extraction/GoogleDocsChromeTerminalDocumentEndRejectionReason.h"
#include "Apps/GoogleDocs/Core/GoogleDocsTextRange.h"
#include "Platform/Core/CaseVariant.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace corvaline {

struct GoogleDocsChromeTerminalDocumentEndProof {
    std::optional<std::string> officeEditingControlIdentity;
    std::optional<std::string> officeEditingGroupIdentity;
    std::optional<std::string> officeEditingLeafIdentity;
    std::string officeEditingFileExtension;
    GoogleDocsTextRange reportedSelectedRange;
    GoogleDocsTextRange semanticSelectedRange;  // the proven caret
    int64_t rawDocumentUTF16Length = 0;
    int64_t markerLineBreakUTF16Length = 0;
    std::string markerIdentifier;
    std::optional<std::string> markerGroupIdentity;
    std::optional<std::string> markerLeafIdentity;
    GoogleDocsTextRange markerGroupSelectedRange;
    GoogleDocsTextRange markerLeafSelectedRange;
    int64_t documentDirectChildCount = 0;
    std::optional<std::string> semanticGroupIdentity;
    int64_t semanticFragmentCount = 0;
    int64_t semanticNonemptyFragmentCount = 0;
    int64_t semanticGroupUTF16Length = 0;
    GoogleDocsTextRange semanticGroupSelectedRange;
    std::optional<std::string> terminalFragmentIdentity;
    int64_t terminalFragmentUTF16Length = 0;
    GoogleDocsTextRange terminalFragmentSelectedRange;
    std::optional<double> terminalFragmentObservedWidth;
    bool operator==(const GoogleDocsChromeTerminalDocumentEndProof&) const = default;
};

// The first failed check, with what was observed before it.
struct GoogleDocsChromeTerminalDocumentEndRejection {
    GoogleDocsChromeTerminalDocumentEndRejectionReason reason =
        GoogleDocsChromeTerminalDocumentEndRejectionReason::invalidReportedSelection;
    GoogleDocsTextRange reportedSelectedRange;
    int64_t rawDocumentUTF16Length = 0;
    std::optional<int64_t> rawSemanticEndUTF16Location{};
    std::optional<GoogleDocsTextRange> observedParentSelectedRange{};
    std::optional<int64_t> documentDirectChildCount{};
    std::optional<int64_t> markerChildCount{};
    std::optional<GoogleDocsTextRange> markerGroupSelectedRange{};
    std::optional<GoogleDocsTextRange> markerLeafSelectedRange{};
    std::optional<int64_t> semanticFragmentCount{};
    std::optional<int64_t> semanticNonemptyFragmentCount{};
    std::optional<int64_t> semanticGroupUTF16Length{};
    std::optional<GoogleDocsTextRange> semanticGroupSelectedRange{};
    std::optional<int64_t> terminalFragmentUTF16Length{};
    std::optional<GoogleDocsTextRange> terminalFragmentSelectedRange{};
    bool operator==(const GoogleDocsChromeTerminalDocumentEndRejection&) const = default;
};

struct GoogleDocsChromeTerminalDocumentEndRead {
    struct Proven {
        GoogleDocsChromeTerminalDocumentEndProof proof;
        bool operator==(const Proven&) const = default;
    };
    struct Rejected {
        GoogleDocsChromeTerminalDocumentEndRejection rejection;
        bool operator==(const Rejected&) const = default;
    };
    CaseVariant<Proven, Rejected> value;

    template <class Case> bool is() const { return std::holds_alternative<Case>(value); }
    template <class Case> const Case* as() const { return std::get_if<Case>(&value); }
    bool operator==(const GoogleDocsChromeTerminalDocumentEndRead&) const = default;
};
extern template class CaseVariant<
    GoogleDocsChromeTerminalDocumentEndRead::Proven, GoogleDocsChromeTerminalDocumentEndRead::Rejected>;

class GoogleDocsChromeTerminalDocumentEndReader final {
public:
    GoogleDocsChromeTerminalDocumentEndReader() = delete;

    static constexpr float readTimeout = 0.025f;
    static constexpr std::size_t maximumFragmentCount = 64;

    static GoogleDocsChromeTerminalDocumentEndRead read(
        const AXUIElement& editor, const std::optional<AXUIElement>& officeEditingFileExtensionElement,
        std::string_view rawAXDocumentText, GoogleDocsTextRange reportedSelectedRange,
        const AXReading<AXUIElement>& reader);
};

}  // namespace corvaline
