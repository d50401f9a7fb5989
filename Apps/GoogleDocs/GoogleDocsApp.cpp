#include "Apps/GoogleDocs/GoogleDocsApp.h"

#include <memory>
#include <string>

#include "Application/Runtime/ProductPipelines/ProductPipelineMerging.h"
#include "Application/Runtime/ProductPipelines/ProductWritingPipelineSupport.h"
#include "Apps/GoogleDocs/Contract/GoogleDocsSurfaceProductContract.h"
#include "Apps/GoogleDocs/Diagnostics/GoogleDocsPipelineDiagnostics.h"
#include "Apps/GoogleDocs/Product/GoogleDocsPlainTextProductAdapter.h"
#include "SurfaceAdapters/Browser/BrowserHosts.h"
#include "WritingAdapters/PlainTextWritingAdapter.h"

namespace corvaline {

// Google Docs' product context adapter over the plain-text writing adapter, for both browsers;
// the writing-ready event carries the adapter's context diagnostics.
WritingContractMaker GoogleDocsApp::writingContractMaker(const SupportedApp& app) {
    auto writingAdapter = std::make_shared<const PlainTextWritingAdapter>();
    auto productAdapter = std::make_shared<const GoogleDocsPlainTextProductAdapter>();
    return ProductWritingPipelineSupport::makeWritingContract<GoogleDocsSurfaceProductContract, PlainTextProductWritingContract>(
        std::string(app.bundleId()), std::string(app.writingEventNamespace()),
        [productAdapter](const GoogleDocsSurfaceProductContract& contract) { return productAdapter->plainTextContract(contract); },
        [writingAdapter](const PlainTextProductWritingContract& contract) { return writingAdapter->autocompleteContract(contract); },
        merging(&GoogleDocsPipelineDiagnostics::productFields, &GoogleDocsPipelineDiagnostics::productWritingFields),
        [productAdapter] { return PlainTextPipelineSupport::contextDiagnosticFields("googleDocs", productAdapter->contextDiagnostics()); });
}

// The Chrome host switches the browser's web accessibility on itself, before a live read, so the
// runtime does not.
SupportedApp GoogleDocsApp::chromeRow() {
    return {.id = "google-docs-chrome",
            .displayName = "Google Docs in Chrome",
            .host = RuntimeHostID::chrome,
            .hostBundleId = chromeBrowserHost.bundleId,
            .hostDisplayName = chromeBrowserHost.displayName,
            .runtimeAdapterID = "googleDocs.chrome",
            .diagnosticNamespace = "googleDocsChrome",
            .refreshDelayNanoseconds = 80'000'000,
            .firstSurfaceAcquisitionRetryLimit = 3,
            .makeApp = &GoogleDocsApp::chromeRuntimeApp};
}

SupportedApp GoogleDocsApp::safariRow() {
    return {.id = "google-docs-safari",
            .displayName = "Google Docs in Safari",
            .host = RuntimeHostID::safari,
            .hostBundleId = safariBrowserHost.bundleId,
            .hostDisplayName = safariBrowserHost.displayName,
            .runtimeAdapterID = "googleDocs.safari",
            .diagnosticNamespace = "googleDocsSafari",
            .refreshDelayNanoseconds = 80'000'000,
            .firstSurfaceAcquisitionRetryLimit = 3,
            .makeApp = &GoogleDocsApp::safariRuntimeApp};
}

}  // namespace corvaline
