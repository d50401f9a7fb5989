#pragma once

// A world file as read (SimulatedWorld+File.cpp), before SimulatedWorld sets the desktop up from
// it, and the fixture of a page as the world runs it.

#include "Platform/Desktop/Screens.h"
#include "Platform/Desktop/SimulatedWorld.h"

#include <optional>
#include <string>
#include <vector>

namespace corvaline::desktop {

struct SimulatedWorldFile {
    std::vector<SimulatedWorld::Application> applications;
    std::optional<Screen> screen;
    bool accessibilityTrusted = true;
    bool listenEventAccess = true;
    bool postEventAccess = true;
    std::optional<std::string> pasteboard;
    // The name of the application to put in front.
    std::optional<std::string> front;
};

// Throws SimulatedWorldError, naming the file at fault.
SimulatedWorldFile readSimulatedWorldFile(const std::string& file);

// The page's fixture under the application's process identifier, as JSON text. The application
// keeps the fixture's own name (a world's name only labels it).
std::string simulatedWorldPageJSON(const SimulatedWorld::Application& application, const SimulatedWorld::Page& page);

}  // namespace corvaline::desktop
