#include "Apps/Gmail/GmailApp.h"

#include <memory>
#include <string>

#include "Application/Runtime/ProductPipelines/AppProductAdapter.h"
#include "Application/Runtime/ProductPipelines/ProductPipelineMerging.h"
#include "Application/Runtime/ProductPipelines/ProductWritingPipelineSupport.h"
#include "Apps/Gmail/Contract/GmailSurfaceProductContract.h"
#include "Apps/Gmail/Diagnostics/GmailPipelineDiagnostics.h"
#include "Apps/Gmail/Product/GmailEmailProductAdapter.h"
#include "SurfaceAdapters/Browser/BrowserHosts.h"

namespace corvaline {

namespace {

AppProductAdapter productAdapter(const SupportedApp& app, const AppWritingAdapter& writing) {
    const std::shared_ptr<const EmailWritingAdapter>& writingAdapter = writing.as<EmailWritingAdapter>();
    auto productAdapter = std::make_shared<const GmailEmailProductAdapter>(writingAdapter);
    return AppProductAdapter{ProductWritingPipelineSupport::makeWritingContract<GmailSurfaceProductContract, EmailProductWritingContract>(
        std::string(app.bundleId()), std::string(app.writingEventNamespace()),
        [productAdapter](const GmailSurfaceProductContract& contract) { return productAdapter->emailContract(contract); },
        [writingAdapter](const EmailProductWritingContract& contract) { return writingAdapter->autocompleteContract(contract); },
        merging(&GmailPipelineDiagnostics::productFields, &GmailPipelineDiagnostics::productWritingFields))};
}

}  // namespace

SupportedApp GmailApp::chromeRow() {
    return {.id = "gmail-chrome",
            .displayName = "Gmail in Chrome",
            .host = RuntimeHostID::chrome,
            .hostBundleId = chromeBrowserHost.bundleId,
            .hostDisplayName = chromeBrowserHost.displayName,
            .runtimeAdapterID = "gmail.chrome.browser",
            .diagnosticNamespace = "gmailChrome",
            .writingKind = AppWritingKind::email,
            .makeProductAdapter = &productAdapter,
            .makeRuntimeAdapter = &GmailApp::runtimeAdapter};
}

SupportedApp GmailApp::safariRow() {
    return {.id = "gmail-safari",
            .displayName = "Gmail in Safari",
            .host = RuntimeHostID::safari,
            .hostBundleId = safariBrowserHost.bundleId,
            .hostDisplayName = safariBrowserHost.displayName,
            .runtimeAdapterID = "gmail.safari.browser",
            .diagnosticNamespace = "gmailSafari",
            .writingKind = AppWritingKind::email,
            .makeProductAdapter = &productAdapter,
            .makeRuntimeAdapter = &GmailApp::runtimeAdapter};
}

}  // namespace corvaline
