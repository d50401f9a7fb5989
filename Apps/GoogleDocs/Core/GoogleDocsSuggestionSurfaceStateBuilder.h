#pragma once

// What leaves the reading core is built from one set of compose facts: the engine's surface
// state and the product contract. Both apply the same test, so a read gets both or neither.

#include "Apps/GoogleDocs/Contract/GoogleDocsSurfaceProductContract.h"
#include "Apps/GoogleDocs/Core/GoogleDocsComposeFacts.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace corvaline {

class GoogleDocsSuggestionSurfaceStateBuilder final {
public:
    GoogleDocsSuggestionSurfaceStateBuilder() = delete;

    // Absent without a surface identifier, a draft, the required editor accessibility, a caret
    // or a supported document end.
    static std::optional<SuggestionSurfaceState> build(const GoogleDocsComposeFacts& facts);
    // The verified projection base draft, else the journal's base draft, when it is not blank
    // and the draft begins with its bytes; else the draft itself.
    static std::string projectionBaseDraft(const GoogleDocsComposeFacts& facts);
};

class GoogleDocsSurfaceProductContractBuilder final {
public:
    GoogleDocsSurfaceProductContractBuilder() = delete;

    static std::optional<GoogleDocsSurfaceProductContract> build(const GoogleDocsComposeFacts& facts);
};

class GoogleDocsSurfaceDiagnostics final {
public:
    GoogleDocsSurfaceDiagnostics() = delete;

    // A paste proof the Safari font-size calibration ignored.
    static std::map<std::string, std::string> safariIgnoredFontSizeProofDiagnosticFields(std::string_view ignoredReason,
                                                                                         std::string_view surfaceID);
};

}  // namespace corvaline
