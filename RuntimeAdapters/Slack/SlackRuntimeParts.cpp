#include "RuntimeAdapters/Slack/SlackRuntimeParts.h"

#include <memory>

#include "Pipelines/Slack/SlackPipelineDiagnostics.h"
#include "RuntimeAdapters/Common/AppRuntimeParts.h"
#include "SurfaceAdapters/Common/Injection/NativeKeyboardTextInjector.h"
#include "SurfaceAdapters/Slack/NativeMac/Extraction/SlackNativeMacSurfaceAdapter.h"
#include "SurfaceAdapters/Slack/NativeMac/Output/SlackNativeMacOutputExecutor.h"

namespace corvaline {

AppSurfaceReader SlackRuntimeParts::surfaceReader() {
    return AppSurfaceReader::of<SlackSurfaceProductContract>(SlackNativeMacSurfaceAdapter(),
                                                             &SlackPipelineDiagnostics::productSurfaceHandoffFields);
}

AppOutputExecutor SlackRuntimeParts::outputExecutor(const AppSurfaceReader& reader, const AppExecutorRoot& root) {
    return AppOutputExecutor::of(SlackNativeMacOutputExecutor::make(reader.adapter<SlackNativeMacSurfaceAdapter>(),
                                                                   std::make_shared<const NativeKeyboardTextInjector>(),
                                                                   root.provider));
}

}  // namespace corvaline
