#pragma once

// The acceptance desk (AcceptanceDeskCore.h) with the headers of everything it hands out: the
// graph's objects, the simulated desktop and its accessibility host, the world and the input
// system, so that a test reaches into any of them through this one include.

#include "Application/Runtime/InputGateway/InputController.h"
#include "Application/Runtime/Pipeline/Router/RuntimeAdapter.h"
#include "Application/Runtime/Pipeline/TabCapture/RuntimeTabCaptureGate.h"
#include "Application/UI/State/AppState.h"
#include "CorvalineApp/CorvalineApp.h"
#include "Platform/Accessibility/SimulatedAccessibilityHost.h"
#include "Platform/Core/Concurrency/TestExecutor.h"
#include "Platform/Desktop/SimulatedDesktop.h"
#include "Platform/Desktop/SimulatedWorld.h"
#include "Platform/EventServices/SimulatedInputSystem.h"
#include "Platform/Model/InferenceEngine.h"
#include "Platform/Model/ScriptedInferenceBackend.h"
#include "Tests/Acceptance/AcceptanceDeskCore.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
