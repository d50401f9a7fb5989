#pragma once

// What the entry gives every runtime adapter factory (Application/AppCatalog/SupportedApps.h):
// the one Tab capture gate, the OpenAI desktop app's route resolver (used by the two runtimes of
// that app) and the services the runtimes report to. Apart from the parts the factories build
// (the apps, Application/Runtime/App/RuntimeApp.h), so that the entry names its inputs without the
// runtime's surface types.

#include <memory>

#include "Application/Runtime/Telemetry/RuntimeTelemetry.h"

namespace corvaline {

class OpenAIDesktopRuntimeRouteResolver;
class RuntimeTabCaptureGate;

struct AppRuntimeInputs {
    std::shared_ptr<RuntimeTabCaptureGate> tabCaptureGate = nullptr;
    std::shared_ptr<OpenAIDesktopRuntimeRouteResolver> routeResolver = nullptr;
    RuntimeTelemetry telemetry{};
};

}  // namespace corvaline
