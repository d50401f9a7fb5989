#include "RuntimeAdapters/Teams/TeamsRuntimeParts.h"

#include <memory>

#include "Application/Runtime/Pipeline/RuntimeProductReadOf.h"
#include "Pipelines/Teams/TeamsPipelineDiagnostics.h"
#include "RuntimeAdapters/Common/AppRuntimeParts.h"
#include "SurfaceAdapters/Common/Injection/NativeKeyboardTextInjector.h"
#include "SurfaceAdapters/Teams/NativeMac/Extraction/TeamsNativeMacSurfaceAdapter.h"
#include "SurfaceAdapters/Teams/NativeMac/Output/TeamsNativeMacOutputExecutor.h"

namespace corvaline {

AppSurfaceReader TeamsRuntimeParts::surfaceReader() {
    return AppSurfaceReader::of<TeamsSurfaceProductContract, TeamsPipelineDiagnostics>(TeamsNativeMacSurfaceAdapter());
}

AppOutputExecutor TeamsRuntimeParts::outputExecutor(const AppSurfaceReader& reader, const AppExecutorRoot& root) {
    return AppOutputExecutor::of(TeamsNativeMacOutputExecutor::make(reader.adapter<TeamsNativeMacSurfaceAdapter>(),
                                                                   std::make_shared<const NativeKeyboardTextInjector>(),
                                                                   root.provider));
}

}  // namespace corvaline
