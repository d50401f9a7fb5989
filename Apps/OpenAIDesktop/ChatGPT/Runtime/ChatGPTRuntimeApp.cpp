#include "Apps/OpenAIDesktop/ChatGPT/Runtime/ChatGPTRuntimeApp.h"

#include <string>
#include <utility>

#include "Application/Runtime/Adapters/AppRuntimeInputs.h"
#include "Apps/OpenAIDesktop/ChatGPT/Output/ChatGPTNativeMacOutputExecutor.h"
#include "Apps/OpenAIDesktop/OpenAIDesktopApps.h"
#include "SurfaceAdapters/Injection/NativeKeyboardTextInjector.h"

namespace corvaline {

ChatGPTRuntimeApp::ChatGPTRuntimeApp(const SupportedApp& row, std::shared_ptr<OpenAIDesktopRuntimeRouteResolver> routeResolver)
    : OpenAIDesktopComposerApp(OpenAIDesktopSurfaceRoute::chatGPT, std::string(row.bundleId()), std::move(routeResolver)),
      host_(std::make_shared<ChatGPTNativeMacLiveSurfaceHost>()),
      surfaceAdapter_(ChatGPTNativeMacHost::unifiedDesktop, std::string(row.bundleId())),
      outputExecutor_(ChatGPTNativeMacOutputExecutor::make(surfaceAdapter_, std::string(row.bundleId()),
                                                           std::make_shared<const NativeKeyboardTextInjector>(),
                                                           [host = host_] { return host->rootForActiveProcess(); })),
      makeWritingContract_(writingContractMaker(row)) {}

AppOutputExecutor ChatGPTRuntimeApp::outputExecutor() const { return AppOutputExecutor::of(outputExecutor_); }

std::shared_ptr<RuntimeApp> ChatGPTApp::runtimeApp(const SupportedApp& app, const AppRuntimeInputs& inputs) {
    return std::make_shared<ChatGPTRuntimeApp>(app, inputs.routeResolver);
}

}  // namespace corvaline
