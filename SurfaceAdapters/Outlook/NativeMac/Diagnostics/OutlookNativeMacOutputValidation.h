#pragma once

// The self-checks of the Outlook executor's render and injection paths, over recording doubles.

#include "SurfaceAdapters/Common/Output/NativeMacOutputValidationSteps.h"
#include "SurfaceAdapters/Outlook/NativeMac/Output/OutlookNativeMacOutputExecutor.h"

namespace corvaline {

using OutlookNativeMacRenderValidationReport = NativeMacRenderValidationReport;
using OutlookNativeMacInjectionValidationReport = NativeMacInjectionValidationReport;
using OutlookNativeMacOutputValidation = NativeMacOutputValidation<OutlookNativeMacOutputExecutor>;

}  // namespace corvaline
