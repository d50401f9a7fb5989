#pragma once

// Proves that Safari's collapsed caret in a Docs document is the document's semantic end: the
// text area is the Docs document, the document is a Word-format file edited in Docs (the
// office-editing control and the window title say so), the text area's last two children hold
// the end of the document's text and the trailing marker, and a settlement re-read finds that
// nothing moved. Stateless; every read takes 0.025 s.

#include "Accessibility/AXReading.h"
#include "Accessibility/AXUIElement.h"
#include "Apps/GoogleDocs/Core/Extraction/GoogleDocsFocusedEditableFinder.h"
#include "Apps/GoogleDocs/Core/GoogleDocsTerminalMarkerParser.h"
#include "Apps/GoogleDocs/Core/GoogleDocsTextRange.h"
#include "Apps/GoogleDocs/Safari/GoogleDocsSafariTerminalDocumentEndRejectionReason.h"
#include "Platform/Core/CaseVariant.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace corvaline {

struct GoogleDocsSafariTerminalDocumentEndProof {
    std::string markerIdentifier;
    GoogleDocsTextRange reportedSelectedRange;
    GoogleDocsTextRange semanticSelectedRange;
    int64_t rawDocumentUTF16Length = 0;
    int64_t markerSeparatorUTF16Length = 0;
    int64_t documentDirectChildCount = 0;
    int64_t semanticFragmentCount = 0;
    int64_t semanticGroupUTF16Length = 0;
    std::optional<std::string> officeEditingControlIdentity;
    std::optional<std::string> markerGroupIdentity;
    std::optional<std::string> markerLeafIdentity;
    bool operator==(const GoogleDocsSafariTerminalDocumentEndProof&) const = default;
};

struct GoogleDocsSafariTerminalDocumentEndRejection {
    GoogleDocsSafariTerminalDocumentEndRejectionReason reason =
        GoogleDocsSafariTerminalDocumentEndRejectionReason::invalidReportedSelection;
    GoogleDocsTextRange reportedSelectedRange;
    int64_t rawDocumentUTF16Length = 0;
    int64_t semanticEndUTF16Location = 0;
    bool operator==(const GoogleDocsSafariTerminalDocumentEndRejection&) const = default;
};

struct GoogleDocsSafariTerminalDocumentEndRead {
    struct Proven {
        GoogleDocsSafariTerminalDocumentEndProof proof;
        bool operator==(const Proven&) const = default;
    };
    struct Rejected {
        GoogleDocsSafariTerminalDocumentEndRejection rejection;
        bool operator==(const Rejected&) const = default;
    };
    CaseVariant<Proven, Rejected> value;

    template <class Case> bool is() const { return std::holds_alternative<Case>(value); }
    template <class Case> const Case* as() const { return std::get_if<Case>(&value); }
    bool operator==(const GoogleDocsSafariTerminalDocumentEndRead&) const = default;
};
extern template class CaseVariant<
    GoogleDocsSafariTerminalDocumentEndRead::Proven, GoogleDocsSafariTerminalDocumentEndRead::Rejected>;

class GoogleDocsSafariTerminalDocumentEndReader final {
public:
    GoogleDocsSafariTerminalDocumentEndReader() = delete;

    static constexpr float readTimeout = 0.025f;
    static constexpr std::size_t maximumFragmentCount = 64;
    static constexpr std::string_view wordFormat = "Microsoft Word format";
    static constexpr std::string_view fragmentSeparator = " \n";

    using Candidate = GoogleDocsFocusedEditableFinder::FocusedEditableCandidate;

    static GoogleDocsSafariTerminalDocumentEndRead read(const Candidate& candidate, std::string_view rawAXDocumentText,
                                                        const GoogleDocsTrailingMarkerCandidate& markerCandidate,
                                                        GoogleDocsTextRange reportedSelectedRange,
                                                        const AXReading<AXUIElement>& reader);

    // The element or one of its first 47 parents is the ancestor.
    static bool isDescendant(const AXUIElement& element, const AXUIElement& ancestor,
                             const AXReading<AXUIElement>& reader);
};

}  // namespace corvaline
