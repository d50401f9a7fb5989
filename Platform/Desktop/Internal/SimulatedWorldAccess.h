#pragma once

// The simulated desktop as the world's windows reach it, without the desktop's own header: the
// windows' sources draw with the toolkit, and so stay apart from the desktop's alerts, panels,
// pasteboard and event plumbing they never touch (SimulatedWorldAccess.cpp pays for those).

#include "Platform/Desktop/Observation.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace corvaline::ax {
struct SimulatedElement;
}  // namespace corvaline::ax

namespace corvaline::desktop {

// An application's elements, in the order the accessibility host visits them, read under its lock.
void visitWorldElements(int32_t processIdentifier, const std::function<void(const ax::SimulatedElement&)>& visit);
// The bundle identifier the application's tree was loaded with (a page brings its own).
std::string worldBundleIdentifier(int32_t processIdentifier);
// The elements a window in front covers, and the fields' ids as the application's windows stack
// them, lowest first.
std::set<uint64_t> worldCoveredElements(int32_t processIdentifier);
std::vector<std::string> worldFieldStacking(int32_t processIdentifier);

// How often an application's tree changed, the application in front, bringing one there, whether
// fields measure their text as drawn, and the input that reached an application.
uint64_t worldChangeCount(int32_t processIdentifier);
std::optional<int32_t> worldFrontProcess();
void activateWorldProcess(int32_t processIdentifier);
void setWorldFieldsMeasureText(bool measure);
// The page's selection, from marker `start` to marker `end`, as the page sets it while a person
// drags across its text.
void selectWorldTextMarkers(int32_t processIdentifier, const std::string& holder, const std::string& start,
                            const std::string& end);
Observation observeWorldInput(std::function<void(int32_t processIdentifier)> observer);

}  // namespace corvaline::desktop
