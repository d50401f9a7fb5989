#pragma once

// Google Docs' rows of the app table, one per browser, and the parts they name: the app factories,
// one per browser (the Docs app, Runtime/Core/GoogleDocsRuntimeCoordinator.h, over each browser's
// host, which takes its values from the row), and the product that turns a Docs read into the
// writing contract.

#include <memory>
#include <string_view>

#include "Application/AppCatalog/SupportedApps.h"
#include "Application/Runtime/ProductPipelines/WritingContractMaker.h"

namespace corvaline {

struct GoogleDocsApp {
    GoogleDocsApp() = delete;

    // The rows of the app table.
    static SupportedApp chromeRow();
    static SupportedApp safariRow();

    static WritingContractMaker writingContractMaker(const SupportedApp& app);

    static std::shared_ptr<RuntimeApp> chromeRuntimeApp(const SupportedApp& app, const AppRuntimeInputs& inputs);
    static std::shared_ptr<RuntimeApp> safariRuntimeApp(const SupportedApp& app, const AppRuntimeInputs& inputs);
};

}  // namespace corvaline
