#pragma once

// The self-checks of the WhatsApp executor's injection path, over recording doubles.

#include "Apps/WhatsApp/Output/WhatsAppNativeMacOutputExecutor.h"
#include "SurfaceAdapters/Output/NativeMacOutputValidationSteps.h"

namespace corvaline {

using WhatsAppNativeMacInjectionValidationReport = NativeMacInjectionValidationReport;
using WhatsAppNativeMacOutputValidation = NativeMacOutputValidation<WhatsAppNativeMacOutputExecutor>;

}  // namespace corvaline
