#pragma once

// The self-checks of the Outlook executor's render and injection paths, over recording doubles.

#include "Apps/Outlook/Output/OutlookNativeMacOutputExecutor.h"
#include "SurfaceAdapters/Output/NativeMacOutputValidationSteps.h"

namespace corvaline {

using OutlookNativeMacRenderValidationReport = NativeMacRenderValidationReport;
using OutlookNativeMacInjectionValidationReport = NativeMacInjectionValidationReport;
using OutlookNativeMacOutputValidation = NativeMacOutputValidation<OutlookNativeMacOutputExecutor>;

}  // namespace corvaline
