#pragma once

// A reported caret resolved against the document's trailing marker, and the document text a
// placement read may use with it.

#include "Apps/GoogleDocs/Core/GoogleDocsTerminalBoundaryRead.h"
#include "Apps/GoogleDocs/Core/GoogleDocsTextRange.h"
#include "Platform/Core/CaseVariant.h"

#include <map>
#include <optional>
#include <string>
#include <variant>

namespace corvaline {

struct GoogleDocsPlacementDocumentContext {
    // The normalized document text before the caret, the caret at its end, and the marker that
    // proved it, when one did.
    struct VerifiedDocument {
        std::string text;
        GoogleDocsTextRange selectedRange;
        std::optional<std::string> terminalMarkerIdentifier;
        bool operator==(const VerifiedDocument&) const = default;
    };
    // The host reads its own document context.
    struct HostDefault {
        bool operator==(const HostDefault&) const = default;
    };
    struct Unavailable {
        bool operator==(const Unavailable&) const = default;
    };
    CaseVariant<VerifiedDocument, HostDefault, Unavailable> value{Unavailable{}};

    static GoogleDocsPlacementDocumentContext verifiedDocument(std::string text, GoogleDocsTextRange selectedRange,
                                                               std::optional<std::string> terminalMarkerIdentifier);
    static GoogleDocsPlacementDocumentContext hostDefault();
    static GoogleDocsPlacementDocumentContext unavailable();

    template <class Case> bool is() const { return std::holds_alternative<Case>(value); }
    template <class Case> const Case* as() const { return std::get_if<Case>(&value); }
    bool operator==(const GoogleDocsPlacementDocumentContext&) const = default;
};
extern template class CaseVariant<
    GoogleDocsPlacementDocumentContext::VerifiedDocument, GoogleDocsPlacementDocumentContext::HostDefault,
    GoogleDocsPlacementDocumentContext::Unavailable>;

// How a resolver passes on a document-end reader's refusal.
struct GoogleDocsTerminalBoundaryRejectionClassification {
    bool isRetryable = false;
    GoogleDocsTerminalBoundaryCacheRecovery cacheRecovery = GoogleDocsTerminalBoundaryCacheRecovery::none;
    bool operator==(const GoogleDocsTerminalBoundaryRejectionClassification&) const = default;
};

struct GoogleDocsSelectionResolution {
    GoogleDocsTextRange reportedSelectedRange;
    // Raw coordinates: the proven range when the terminal boundary is proven, else the reported one.
    GoogleDocsTextRange semanticSelectedRange;
    // Absent when the reported range was invalid or the text was unreadable.
    std::optional<std::string> rawAXDocumentText{};
    GoogleDocsTerminalBoundaryRead terminalBoundaryRead{};
    GoogleDocsPlacementDocumentContext placementDocumentContext{};
    bool operator==(const GoogleDocsSelectionResolution&) const = default;

    // A proven terminal boundary: its range becomes the semantic range.
    void adopt(GoogleDocsTerminalBoundaryProof proof);
    // A document-end reader's proof: its marker, range and raw length, with the reader's own
    // diagnostics.
    template <class DocumentEndProof>
    void adopt(const DocumentEndProof& proof, std::map<std::string, std::string> diagnosticFields) {
        adopt(GoogleDocsTerminalBoundaryProof{.markerIdentifier = proof.markerIdentifier,
                                              .semanticSelectedRange = proof.semanticSelectedRange,
                                              .rawDocumentUTF16Length = proof.rawDocumentUTF16Length,
                                              .diagnosticFields = std::move(diagnosticFields)});
    }
    // A refused terminal boundary that asks nothing of the candidate cache.
    void refuse(std::string diagnosticReason, bool isRetryable);
};

}  // namespace corvaline
