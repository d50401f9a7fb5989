#pragma once

// The self-checks of the Teams executor's injection path, over recording doubles.

#include "SurfaceAdapters/Common/Output/NativeMacOutputValidationSteps.h"
#include "SurfaceAdapters/Teams/NativeMac/Output/TeamsNativeMacOutputExecutor.h"

namespace corvaline {

using TeamsNativeMacInjectionValidationReport = NativeMacInjectionValidationReport;
using TeamsNativeMacOutputValidation = NativeMacOutputValidation<TeamsNativeMacOutputExecutor>;

}  // namespace corvaline
