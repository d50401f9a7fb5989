#include "Apps/GoogleDocs/Contract/GoogleDocsSurfaceProductContract.h"

#include "SurfaceProductContracts/ContractFieldEquality.h"

namespace corvaline {

std::string_view name(GoogleDocsBrowserKind kind) {
    switch (kind) {
        case GoogleDocsBrowserKind::chrome: return "chrome";
        case GoogleDocsBrowserKind::safari: return "safari";
    }
    return {};
}

std::string_view name(GoogleDocsDraftSource source) {
    switch (source) {
        case GoogleDocsDraftSource::verifiedAXDocumentText: return "verifiedAXDocumentText";
        case GoogleDocsDraftSource::verifiedAXDocumentTextRetainingInputBuffer:
            return "verifiedAXDocumentTextRetainingInputBuffer";
        case GoogleDocsDraftSource::verifiedAXDocumentTextPlusInputBuffer: return "verifiedAXDocumentTextPlusInputBuffer";
        case GoogleDocsDraftSource::inputBuffer: return "inputBuffer";
    }
    return {};
}

bool GoogleDocsSurfaceProductContract::operator==(const GoogleDocsSurfaceProductContract& other) const {
    return contract_fields::allEqual(
        std::tie(surfaceID, revisionId, browserKind, pageURL, userDraft, draftSource),
        std::tie(other.surfaceID, other.revisionId, other.browserKind, other.pageURL, other.userDraft,
                 other.draftSource));
}

}  // namespace corvaline
