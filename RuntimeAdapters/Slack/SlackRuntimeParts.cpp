#include "RuntimeAdapters/Slack/SlackRuntimeParts.h"

#include <memory>

#include "Application/Runtime/Pipeline/Diagnostics/RuntimePipelineDiagnostics.h"
#include "Pipelines/Slack/SlackPipelineDiagnostics.h"
#include "RuntimeAdapters/Common/AppRuntimeParts.h"
#include "SurfaceAdapters/Common/Injection/NativeKeyboardTextInjector.h"
#include "SurfaceAdapters/Slack/NativeMac/Extraction/SlackNativeMacSurfaceAdapter.h"
#include "SurfaceAdapters/Slack/NativeMac/Output/SlackNativeMacOutputExecutor.h"

namespace corvaline {

namespace {

RuntimeProductRead::Fields productFields(const SlackSurfaceProductContract& product, const SuggestionSurfaceState& surface) {
    return SlackPipelineDiagnostics::productSurfaceHandoffFields(product, surface);
}

}  // namespace

AppSurfaceReader SlackRuntimeParts::surfaceReader() {
    return AppSurfaceReader::of<SlackSurfaceProductContract>(SlackNativeMacSurfaceAdapter(), &productFields);
}

AppOutputExecutor SlackRuntimeParts::outputExecutor(const AppSurfaceReader& reader, const AppExecutorRoot& root) {
    return AppOutputExecutor::of(SlackNativeMacOutputExecutor::make(reader.adapter<SlackNativeMacSurfaceAdapter>(),
                                                                   std::make_shared<const NativeKeyboardTextInjector>(),
                                                                   root.provider));
}

}  // namespace corvaline
