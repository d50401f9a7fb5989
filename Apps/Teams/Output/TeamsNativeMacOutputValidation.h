#pragma once

// The self-checks of the Teams executor's injection path, over recording doubles.

#include "Apps/Teams/Output/TeamsNativeMacOutputExecutor.h"
#include "SurfaceAdapters/Output/NativeMacOutputValidationSteps.h"

namespace corvaline {

using TeamsNativeMacInjectionValidationReport = NativeMacInjectionValidationReport;
using TeamsNativeMacOutputValidation = NativeMacOutputValidation<TeamsNativeMacOutputExecutor>;

}  // namespace corvaline
