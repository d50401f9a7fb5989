#pragma once

#include <memory>

#include "Application/Runtime/Startup/ModelStartup.h"
#include "Platform/Model/InferenceEngine.h"

namespace corvaline {

// The application's one inference engine. Start-up loads and unloads it, and every product's
// model executor runs on it and warms it.
namespace ApplicationModelEngine {

// The shared engine, fixed on first use: replacing the shared engine later does not move it.
// Main thread.
std::shared_ptr<InferenceEngine> selection();

// The selection as the start-up road's engine; every call asks the selection anew.
std::shared_ptr<ModelStartupEngine> startupEngine();

// Forgets the fixed engine, so that the next use fixes the shared engine again. Main thread.
void resetSelectionForTesting();

}  // namespace ApplicationModelEngine

}  // namespace corvaline
