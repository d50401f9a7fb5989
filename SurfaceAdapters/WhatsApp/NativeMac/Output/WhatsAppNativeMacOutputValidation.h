#pragma once

// The self-checks of the WhatsApp executor's injection path, over recording doubles.

#include "SurfaceAdapters/Common/Output/NativeMacOutputValidationSteps.h"
#include "SurfaceAdapters/WhatsApp/NativeMac/Output/WhatsAppNativeMacOutputExecutor.h"

namespace corvaline {

using WhatsAppNativeMacInjectionValidationReport = NativeMacInjectionValidationReport;
using WhatsAppNativeMacOutputValidation = NativeMacOutputValidation<WhatsAppNativeMacOutputExecutor>;

}  // namespace corvaline
