#pragma once

// What the selection resolvers learn about the document's trailing marker, and what Chrome's
// visual line reader learns about the text after the caret.

#include "Apps/GoogleDocs/Core/GoogleDocsTextRange.h"
#include "Platform/Core/CaseVariant.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"

#include <map>
#include <optional>
#include <string>
#include <variant>

namespace corvaline {

struct GoogleDocsVisualBoundaryProof {
    // visualLineEnd or midLine; absent when the evidence was insufficient.
    std::optional<GoogleDocsComposeBoundaryKind> boundaryKind;
    std::string reason;
    std::optional<GoogleDocsTextRange> nextRange;  // raw coordinates
    std::optional<SuggestionRect> nextTextRect;
    std::optional<std::string> nextTextBoundsSource;
    std::optional<SuggestionRect> caretRect;
    std::optional<double> verticalDelta;
    std::optional<double> horizontalDelta;
    bool operator==(const GoogleDocsVisualBoundaryProof& other) const;
};

// What the live candidate cache must forget after a rejected marker proof.
enum class GoogleDocsTerminalBoundaryCacheRecovery {
    none,
    invalidateIncompleteOfficeDiscovery,
    invalidateCachedOfficeEditingElement,
};
std::string_view name(GoogleDocsTerminalBoundaryCacheRecovery recovery);

struct GoogleDocsTerminalBoundaryProof {
    std::string markerIdentifier;
    GoogleDocsTextRange semanticSelectedRange;
    int64_t rawDocumentUTF16Length = 0;
    std::map<std::string, std::string> diagnosticFields;
    bool operator==(const GoogleDocsTerminalBoundaryProof&) const = default;
};

struct GoogleDocsTerminalBoundaryRejection {
    std::string diagnosticReason;
    bool isRetryable = false;
    GoogleDocsTerminalBoundaryCacheRecovery cacheRecovery = GoogleDocsTerminalBoundaryCacheRecovery::none;
    bool operator==(const GoogleDocsTerminalBoundaryRejection&) const = default;
};

struct GoogleDocsTerminalBoundaryRead {
    struct Proven {
        GoogleDocsTerminalBoundaryProof proof;
        bool operator==(const Proven&) const = default;
    };
    struct Rejected {
        GoogleDocsTerminalBoundaryRejection rejection;
        bool operator==(const Rejected&) const = default;
    };
    struct NotPresent {
        bool operator==(const NotPresent&) const = default;
    };
    CaseVariant<Proven, Rejected, NotPresent> value{NotPresent{}};

    static GoogleDocsTerminalBoundaryRead proven(GoogleDocsTerminalBoundaryProof proof);
    static GoogleDocsTerminalBoundaryRead rejected(GoogleDocsTerminalBoundaryRejection rejection);
    static GoogleDocsTerminalBoundaryRead notPresent();

    template <class Case> bool is() const { return std::holds_alternative<Case>(value); }
    template <class Case> const Case* as() const { return std::get_if<Case>(&value); }
    const GoogleDocsTerminalBoundaryProof* provenProof() const;

    bool operator==(const GoogleDocsTerminalBoundaryRead&) const = default;
};
extern template class CaseVariant<
    GoogleDocsTerminalBoundaryRead::Proven, GoogleDocsTerminalBoundaryRead::Rejected,
    GoogleDocsTerminalBoundaryRead::NotPresent>;

}  // namespace corvaline
