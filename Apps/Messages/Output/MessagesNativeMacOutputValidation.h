#pragma once

// The self-checks of the Messages executor's injection path, over recording doubles.

#include "Apps/Messages/Output/MessagesNativeMacOutputExecutor.h"
#include "SurfaceAdapters/Output/NativeMacOutputValidationSteps.h"

namespace corvaline {

using MessagesNativeMacInjectionValidationReport = NativeMacInjectionValidationReport;
using MessagesNativeMacOutputValidation = NativeMacOutputValidation<MessagesNativeMacOutputExecutor>;

}  // namespace corvaline
