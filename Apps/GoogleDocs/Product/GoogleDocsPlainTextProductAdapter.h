#pragma once

#include <string_view>

#include "Apps/GoogleDocs/Contract/GoogleDocsSurfaceProductContract.h"
#include "ProductAdapters/DocumentContextFrameCache.h"
#include "ProductAdapters/DocumentPlainTextProductAdapter.h"
#include "ProductAdapters/PlainTextContextPolicy.h"

namespace corvaline {

// A Google Docs frame is identified by its surface and context alone, so a rebuild that
// cuts the same context keeps the identifier.
struct GoogleDocsPlainTextProduct {
    using Contract = GoogleDocsSurfaceProductContract;
    static constexpr std::string_view frameIDPrefix = "google-docs:";
    static constexpr DocumentContextFrameIdentity frameIdentity = DocumentContextFrameIdentity::context;
};

using GoogleDocsDocumentContextFrame = DocumentContextFrame;
using GoogleDocsDocumentContextPolicy = DocumentContextPolicy<GoogleDocsPlainTextProduct>;
using GoogleDocsDocumentContextFrameCache = DocumentContextFrameCache<GoogleDocsDocumentContextPolicy>;
// Google Docs' surface product contract to the plain-text writing contract.
using GoogleDocsPlainTextProductAdapter = DocumentPlainTextProductAdapter<GoogleDocsPlainTextProduct>;

}  // namespace corvaline
