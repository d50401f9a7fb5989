#pragma once

// The draft a Docs read continues: the verified text before the caret reconciled with the
// journal of what was typed since the last authoritative read.

#include "SurfaceAdapters/GoogleDocs/Core/GoogleDocsTerminalMarkerParser.h"
#include "SurfaceProductContracts/GoogleDocs/GoogleDocsSurfaceProductContract.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvaline {

// Chrome projects typing over an anchored selection; Safari reconciles every read.
enum class GoogleDocsDraftExtractionPolicy {
    selectionAnchoredProjection,
    authoritativeReconciliation,
};
std::string_view name(GoogleDocsDraftExtractionPolicy policy);

struct GoogleDocsDraftRead {
    // The document text as read; empty when none was read.
    std::string rawAXDocumentText;
    bool isAuthoritativelyEmptyDocument = false;
    GoogleDocsDocumentTextSource documentTextSource = GoogleDocsDocumentTextSource::none;
    int64_t documentTextAreaLength = 0;
    int64_t staticFragmentTextLength = 0;
    int64_t staticFragmentCount = 0;
    // The journal's buffer without its U+0000s.
    std::string inputBuffer;
    // The verified text before the caret that the rest of the buffer was appended to.
    std::optional<std::string> verifiedProjectionBaseDraft;
    std::string userDraft;
    GoogleDocsDraftSource source = GoogleDocsDraftSource::verifiedAXDocumentText;

    // Texts compare as bytes.
    bool operator==(const GoogleDocsDraftRead& other) const;
};

// Whether a verified text may stand in for the journal's projection.
class GoogleDocsDraftProjectionValidation final {
public:
    GoogleDocsDraftProjectionValidation() = delete;

    // The verified draft is the base draft followed by more than the buffer, the buffer first:
    // the document caught up with the typing and went beyond it.
    static bool verifiedAXSupersedesInputBuffer(std::string_view verifiedDraft, bool hasExactCaretOffset,
                                                std::string_view liveBuffer,
                                                const std::optional<std::string>& inputBufferBaseDraft,
                                                bool inputBufferIsAppendOnlySinceBaseDraft);
    // The verified draft is what a delete or an edit left: the base draft (already projected)
    // followed by the buffer, both normalized.
    static bool verifiedAXMatchesDestructiveProjection(const std::optional<std::string>& verifiedDraft,
                                                       std::string_view liveBuffer,
                                                       const std::optional<std::string>& inputBufferBaseDraft);
    // The same of a verified draft and a base draft a read has normalized already.
    static bool normalizedVerifiedAXMatchesDestructiveProjection(std::string_view normalizedVerifiedDraft,
                                                                 std::string_view liveBuffer,
                                                                 std::string_view normalizedBaseDraft);
};

}  // namespace corvaline
