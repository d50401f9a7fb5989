#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "Apps/GoogleDocs/Contract/GoogleDocsSurfaceProductContract.h"
#include "ProductAdapters/DocumentContextFrameCache.h"
#include "ProductAdapters/PlainTextContextPolicy.h"
#include "ProductWritingContracts/PlainTextProductWritingContract.h"

namespace corvaline {

using GoogleDocsDocumentContextFrame = DocumentContextFrame;

// A Google Docs frame is identified by its surface and context alone, so a rebuild that
// cuts the same context keeps the identifier.
struct GoogleDocsDocumentContextPolicy {
    using Frame = GoogleDocsDocumentContextFrame;

    static Frame rebuiltFrame(std::string_view surfaceID, std::string_view draft);
    static std::optional<std::string> reusedUserContext(const Frame& frame, std::string_view surfaceID,
                                                        std::string_view draft);
    static std::pair<std::string_view, std::string_view> splitCompletedContextAndCurrentParagraph(std::string_view draft);
    static std::string stableFrameID(std::string_view surfaceID, std::string_view context);
};

using GoogleDocsDocumentContextFrameCache = DocumentContextFrameCache<GoogleDocsDocumentContextPolicy>;

// Google Docs' surface product contract to the plain-text writing contract. Made once per
// product runtime; called on the main thread for every surface read. Copies share one cache.
struct GoogleDocsPlainTextProductAdapter {
    std::shared_ptr<GoogleDocsDocumentContextFrameCache> contextFrameCache;

    GoogleDocsPlainTextProductAdapter();

    PlainTextProductWritingContract plainTextContract(const GoogleDocsSurfaceProductContract& contract) const;
    PlainTextContextPolicyDiagnostics contextDiagnostics() const;
};

}  // namespace corvaline
