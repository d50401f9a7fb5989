#pragma once

// Google Docs' rows of the app table, one per browser, and the parts they name: the runtime
// adapter factories, one per browser (each host takes its values from the row), and the product
// that turns a Docs read into the writing contract.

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

    static std::shared_ptr<RuntimeAdapter> chromeRuntimeAdapter(const SupportedApp& app, const AppRuntimeInputs& inputs);
    static std::shared_ptr<RuntimeAdapter> safariRuntimeAdapter(const SupportedApp& app, const AppRuntimeInputs& inputs);
};

}  // namespace corvaline
