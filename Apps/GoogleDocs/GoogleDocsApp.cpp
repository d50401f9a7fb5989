#include "Apps/GoogleDocs/GoogleDocsApp.h"

#include <memory>
#include <string>

#include "Application/Runtime/ProductPipelines/AppProductAdapter.h"
#include "Application/Runtime/ProductPipelines/ProductPipelineMerging.h"
#include "Application/Runtime/ProductPipelines/ProductWritingPipelineSupport.h"
#include "Apps/GoogleDocs/Contract/GoogleDocsSurfaceProductContract.h"
#include "Apps/GoogleDocs/Diagnostics/GoogleDocsPipelineDiagnostics.h"
#include "Apps/GoogleDocs/Product/GoogleDocsPlainTextProductAdapter.h"
#include "SurfaceAdapters/Browser/BrowserHosts.h"

namespace corvaline {

namespace {

AppProductAdapter productAdapter(const SupportedApp& app, const AppWritingAdapter& writing) {
    const std::shared_ptr<const PlainTextWritingAdapter>& writingAdapter = writing.as<PlainTextWritingAdapter>();
    auto productAdapter = std::make_shared<const GoogleDocsPlainTextProductAdapter>();
    return AppProductAdapter{ProductWritingPipelineSupport::makeWritingContract<GoogleDocsSurfaceProductContract, PlainTextProductWritingContract>(
        std::string(app.bundleId()), std::string(app.writingEventNamespace()),
        [productAdapter](const GoogleDocsSurfaceProductContract& contract) { return productAdapter->plainTextContract(contract); },
        [writingAdapter](const PlainTextProductWritingContract& contract) { return writingAdapter->autocompleteContract(contract); },
        merging(&GoogleDocsPipelineDiagnostics::productFields, &GoogleDocsPipelineDiagnostics::productWritingFields),
        [productAdapter] { return PlainTextPipelineSupport::contextDiagnosticFields("googleDocs", productAdapter->contextDiagnostics()); })};
}

}  // namespace

// The Docs runtime switches Chrome's web accessibility on itself.
SupportedApp GoogleDocsApp::chromeRow() {
    return {.id = "google-docs-chrome",
            .displayName = "Google Docs in Chrome",
            .host = RuntimeHostID::chrome,
            .hostBundleId = chromeBrowserHost.bundleId,
            .hostDisplayName = chromeBrowserHost.displayName,
            .runtimeAdapterID = "googleDocs.chrome",
            .diagnosticNamespace = "googleDocsChrome",
            .refreshDelayNanoseconds = 80'000'000,
            .activatesWebAccessibility = true,
            .writingKind = AppWritingKind::plainText,
            .makeProductAdapter = &productAdapter,
            .makeRuntimeAdapter = &GoogleDocsApp::chromeRuntimeAdapter};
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
            .writingKind = AppWritingKind::plainText,
            .makeProductAdapter = &productAdapter,
            .makeRuntimeAdapter = &GoogleDocsApp::safariRuntimeAdapter};
}

}  // namespace corvaline
