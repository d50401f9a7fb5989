#include "Apps/OpenAIDesktop/ChatGPT/Runtime/ChatGPTBrowserRuntimeApp.h"

#include <utility>

#include "Application/Runtime/Adapters/AppRuntimeInputs.h"
#include "Application/Runtime/Adapters/AppSwitchAcquisitionDelay.h"
#include "Apps/OpenAIDesktop/ChatGPT/Runtime/ChatGPTRuntimeApp.h"
#include "Apps/OpenAIDesktop/OpenAIDesktopApps.h"
#include "SurfaceAdapters/Browser/ChatGPTBrowserURLExtractor.h"
#include "SurfaceAdapters/Injection/NativeKeyboardTextInjector.h"

namespace corvaline {

bool ChatGPTBrowserRuntimeRoutePolicy::isChatGPTURL(std::string_view url) {
    return ChatGPTBrowserURLExtractor::isChatGPTURL(url);
}

ChatGPTBrowserRuntimeApp::ChatGPTBrowserRuntimeApp(const SupportedApp& row)
    : BrowserPageApp(row, &ChatGPTBrowserRuntimeRoutePolicy::isChatGPTURL),
      surfaceAdapter_(row.host == RuntimeHostID::safari ? ChatGPTBrowserKind::safari : ChatGPTBrowserKind::chrome),
      outputExecutor_(ChatGPTBrowserOutputExecutor::make(surfaceAdapter_, std::make_shared<const NativeKeyboardTextInjector>(),
                                                         executorRootProvider(), routeURLProvider())),
      makeWritingContract_(ChatGPTRuntimeApp::writingContractMaker(row)) {}

bool ChatGPTBrowserRuntimeApp::hostObservationCanAdvanceAfterTextMutation(int32_t processIdentifier) const {
    return browserHostObservationBinding()->advanceFocusedElementAfterTextMutation(processIdentifier);
}

uint64_t ChatGPTBrowserRuntimeApp::pretypingAcquisitionDelayNanoseconds(const RuntimeSurfaceProofRefresh& refresh) const {
    return AppSwitchAcquisitionDelay::nanoseconds(refresh);
}

std::shared_ptr<RuntimeApp> ChatGPTApp::browserRuntimeApp(const SupportedApp& app, const AppRuntimeInputs&) {
    return std::make_shared<ChatGPTBrowserRuntimeApp>(app);
}

}  // namespace corvaline
