#include "Tests/CorvalineApp/CorvalineAppTestSupport.h"

#include "Application/AppCatalog/SupportedApps.h"
#include "Application/Runtime/Pipeline/RuntimeAdapter.h"
#include "Apps/OpenAIDesktop/ChatGPT/Runtime/ChatGPTBrowserRuntimeAdapter.h"
#include "Apps/OpenAIDesktop/ChatGPT/Runtime/ChatGPTRuntime.h"
#include "Apps/OpenAIDesktop/Codex/Runtime/CodexRuntime.h"
#include "Apps/Gmail/Runtime/GmailBrowserRuntimeAdapter.h"
#include "Apps/GoogleDocs/Runtime/Core/GoogleDocsRuntimeCoordinator.h"
#include "Application/Runtime/Adapters/NativeAppRuntimeAdapter.h"
#include "Apps/OpenAIDesktop/Runtime/OpenAIDesktopRouteBehavior.h"
#include "Apps/Notes/Runtime/NotesRuntime.h"

#include <gmock/gmock.h>

#include <typeinfo>

namespace corvaline::testing {
namespace CORVALINE_FILE_LOCAL {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// The adapter's type and identifier, as "Type id". The apps that differ only in their rows' values
// are the native runtime with no behaviour of their own.
std::string describe(const std::shared_ptr<RuntimeAdapter>& adapter) {
    const RuntimeAdapter& value = *adapter;
    const std::type_info& type = typeid(value);
    // A native runtime is told by its app's behaviour.
    const auto* native = dynamic_cast<const NativeAppRuntimeAdapter*>(&value);
    const NativeAppBehavior* behavior = native ? native->behavior().get() : nullptr;
    const std::type_info& behaviorType = behavior ? typeid(*behavior) : typeid(void);
    // A Docs runtime is told by its browser.
    const auto* docs = dynamic_cast<const GoogleDocsRuntimeCoordinator*>(&value);
    const bool docsInChrome = docs && docs->host()->identity().browserKind == GoogleDocsBrowserKind::chrome;
    std::string kind = behaviorType == typeid(NativeAppBehavior)            ? "NativeMacApp"
                       : behaviorType == typeid(NotesRuntimeBehavior)       ? "Notes"
                       : behaviorType == typeid(CodexRuntimeBehavior)       ? "Codex"
                       : behaviorType == typeid(OpenAIDesktopRouteBehavior) ? "ChatGPT"
                       : type == typeid(ChatGPTBrowserRuntimeAdapter)       ? "ChatGPTBrowser"
                       : docs && docsInChrome                               ? "GoogleDocsChrome"
                       : docs                                               ? "GoogleDocsSafari"
                       : type == typeid(GmailBrowserRuntimeAdapter)         ? "GmailBrowser"
                                                                            : "unknown";
    return kind + " " + adapter->runtimeAdapterID();
}

TEST_F(CorvalineAppTest, TheRouterHasTheProductsInTheirOrderAndTheSettingsAreFirstAskedForByTheOrchestrator) {
    std::vector<std::string> products;
    for (const SupportedApp& row : supportedApps()) products.emplace_back(row.routerLabel());
    EXPECT_THAT(products, ElementsAre("Slack", "Microsoft Teams", "Messages", "Notes", "Codex", "ChatGPT", "Claude",
                                      "ChatGPT in Chrome", "ChatGPT in Safari", "WhatsApp", "Outlook",
                                      "Google Docs in Chrome", "Google Docs in Safari", "Gmail in Chrome",
                                      "Gmail in Safari"));

    launch(underTestRunner());

    const std::vector<std::string> adapters{
        "NativeMacApp slack.nativeMac",
        "NativeMacApp teams.nativeMac",
        "NativeMacApp messages.nativeMac",
        "Notes notes.nativeMac",
        "Codex codex.nativeMac",
        "ChatGPT chatgpt.unifiedDesktop.nativeMac",
        "NativeMacApp claude.nativeMac",
        "ChatGPTBrowser chatgpt.chrome.browser",
        "ChatGPTBrowser chatgpt.safari.browser",
        "NativeMacApp whatsapp.nativeMac",
        "NativeMacApp outlook.nativeMac",
        "GoogleDocsChrome googleDocs.chrome",
        "GoogleDocsSafari googleDocs.safari",
        "GmailBrowser gmail.chrome.browser",
        "GmailBrowser gmail.safari.browser",
    };
    std::vector<std::string> built;
    for (const auto& adapter : app->parts().runtimeAdapters) built.push_back(describe(adapter));
    EXPECT_THAT(built, ElementsAreArray(adapters));

    std::vector<std::string> order{"AppState", "AcceptedSuggestionUsageRecorder.attach", "RuntimeTabCaptureGate",
                                   "OpenAIDesktopRuntimeRouteResolver"};
    for (const auto& adapter : app->parts().runtimeAdapters) order.push_back(adapter->runtimeAdapterID());
    order.insert(order.end(), {"RuntimePipelineRouter", "InputMonitor", "InputController",
                               "AccessibilityPermissionAlertPresenter", "UpdateReminderAlertPresenter", "settings asked",
                               "CorvalineOrchestrator", "ApplicationWindowPresenter", "MenuBarStatusItemController"});
    EXPECT_THAT(log, ElementsAreArray(order));
    EXPECT_EQ(app->parts().settings, settings);
    EXPECT_NE(app->parts().orchestrator.lock(), nullptr) << "the closures keep the orchestrator";
}

}  // namespace
}  // namespace corvaline::testing
