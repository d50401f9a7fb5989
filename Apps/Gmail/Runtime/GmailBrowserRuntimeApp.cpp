#include "Apps/Gmail/Runtime/GmailBrowserRuntimeApp.h"

#include <string>
#include <utility>

#include "Application/Runtime/Adapters/AppRuntimeInputs.h"
#include "Application/Runtime/Pipeline/Coordinator/RuntimeProductReadOf.h"
#include "Application/Runtime/ProductPipelines/ProductPipelineMerging.h"
#include "Application/Runtime/ProductPipelines/ProductWritingPipelineSupport.h"
#include "Apps/Gmail/Diagnostics/GmailPipelineDiagnostics.h"
#include "Apps/Gmail/Extraction/GmailBrowserURLExtractor.h"
#include "Apps/Gmail/GmailApp.h"
#include "Apps/Gmail/Product/GmailEmailProductAdapter.h"
#include "SurfaceAdapters/Injection/NativeKeyboardTextInjector.h"
#include "WritingAdapters/EmailWritingAdapter.h"

namespace corvaline {

namespace {

// The Gmail surface adapter's own page check: Gmail's web host, whole and lower-cased.
bool isGmailURL(std::string_view url) { return GmailBrowserURLExtractor::isGmailURL(url); }

// Gmail's product context adapter, for both browsers, measuring with the same e-mail writing
// adapter that serializes its contracts.
WritingContractMaker writingContractMaker(const SupportedApp& app) {
    auto writingAdapter = std::make_shared<const EmailWritingAdapter>();
    auto productAdapter = std::make_shared<const GmailEmailProductAdapter>(writingAdapter);
    return ProductWritingPipelineSupport::makeWritingContract<GmailSurfaceProductContract, EmailProductWritingContract>(
        std::string(app.bundleId()), std::string(app.writingEventNamespace()),
        [productAdapter](const GmailSurfaceProductContract& contract) { return productAdapter->emailContract(contract); },
        [writingAdapter](const EmailProductWritingContract& contract) { return writingAdapter->autocompleteContract(contract); },
        merging(&GmailPipelineDiagnostics::productFields, &GmailPipelineDiagnostics::productWritingFields));
}

}  // namespace

GmailBrowserRuntimeApp::GmailBrowserRuntimeApp(const SupportedApp& row)
    : BrowserPageApp(row, &isGmailURL),
      surfaceAdapter_(row.host == RuntimeHostID::safari ? GmailBrowserKind::safari : GmailBrowserKind::chrome),
      outputExecutor_(GmailBrowserOutputExecutor::make(surfaceAdapter_, std::make_shared<const NativeKeyboardTextInjector>(),
                                                       executorRootProvider(), routeURLProvider())),
      makeWritingContract_(writingContractMaker(row)) {}

bool GmailBrowserRuntimeApp::isNewlineEnter(const KeystrokeEvent& event) {
    if (!event.type.is<KeystrokeType::Enter>()) return false;
    const uint64_t allowed = (KeyboardModifierFlags::capsLock | KeyboardModifierFlags::shift |
                              KeyboardModifierFlags::numericPad)
                                 .rawValue;
    return (event.modifiers.rawValue & KeyboardModifierFlags::mask & ~allowed) == 0;
}

Async<RuntimeSurfaceContractsReadResult> GmailBrowserRuntimeApp::readContracts(std::optional<AXUIElement> root,
                                                                               uint64_t revisionId) {
    co_return ContractsReadResult::ofSynchronousRead(
        runtimeSurfaceContracts(surfaceAdapter_.surfaceContracts(root, routeURL(), revisionId),
                                &productThenSurfaceFields<GmailPipelineDiagnostics, GmailSurfaceProductContract>));
}

std::optional<SuggestionSurfaceState> GmailBrowserRuntimeApp::readSuggestionSurface(const std::optional<AXUIElement>& root,
                                                                                    uint64_t revisionId) {
    return surfaceAdapter_.suggestionSurfaceState(root, routeURL(), revisionId);
}

RuntimeAppWriting GmailBrowserRuntimeApp::writingContract(const Contracts& contracts,
                                                          const std::optional<SuggestionInteraction>& interaction) {
    return RuntimeAppWriting::available(makeWritingContract_(contracts, interaction));
}

std::shared_ptr<RuntimeApp> GmailApp::runtimeApp(const SupportedApp& app, const AppRuntimeInputs&) {
    return std::make_shared<GmailBrowserRuntimeApp>(app);
}

}  // namespace corvaline
