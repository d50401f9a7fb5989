#pragma once

// The self-checks of the Messages executor's injection path, over recording doubles.

#include "SurfaceAdapters/Common/Output/NativeMacOutputValidationSteps.h"
#include "SurfaceAdapters/Messages/NativeMac/Output/MessagesNativeMacOutputExecutor.h"

namespace corvaline {

using MessagesNativeMacInjectionValidationReport = NativeMacInjectionValidationReport;
using MessagesNativeMacOutputValidation = NativeMacOutputValidation<MessagesNativeMacOutputExecutor>;

}  // namespace corvaline
