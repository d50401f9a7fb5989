#pragma once

// How the sources that build the keystroke road's world hand their parts to one another
// (KeystrokeRoadWorld.h says which source builds what). Only those sources include it.

#include "Tests/EndToEnd/KeystrokeRoadStack.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace corvaline {

class RuntimeAdapter;
class RuntimeInputEventHandling;
struct RuntimeSurfaceContracts;

}  // namespace corvaline

namespace corvaline::keystroke_road {

// KeystrokeRoadWorldSurface.cpp: the field's reader over `reader`.
std::shared_ptr<OneFieldSurfaceAdapter> makeOneFieldSurfaceAdapter(std::shared_ptr<const AXReading<AXUIElement>> reader);
// KeystrokeRoadWorldSurface.cpp: the live-wired autocomplete pipeline over the stack's gate and
// output, and the app reading the field through the stack's surface adapter, into the stack.
void wirePipeline(KeystrokeRoadStack& stack);

// KeystrokeRoadWorldRuntime.cpp: the runtime adapter over the stack's app, engine and gate, into
// the stack; the adapter as the router sees it.
std::shared_ptr<RuntimeAdapter> wireAdapter(KeystrokeRoadStack& stack,
                                            std::shared_ptr<AcceptedSuggestionUsageRecording> usageRecorder);

// KeystrokeRoadWorldInput.cpp: the event post authorization, the input monitor over it and the
// app state, into the stack.
void wireInputMonitor(KeystrokeRoadStack& stack);
// KeystrokeRoadWorldInput.cpp: the input controller over the stack's monitor and gate, handing
// input to `handling`, into the stack.
void wireInputController(KeystrokeRoadStack& stack, std::shared_ptr<RuntimeInputEventHandling> handling);

}  // namespace corvaline::keystroke_road
