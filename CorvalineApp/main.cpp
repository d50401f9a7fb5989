#include "CorvalineApp/CorvalineAppMain.h"
#include "Platform/Desktop/SimulatedWorldWindows.h"

#include <utility>

// The desktop this machine runs the application on is the simulated one, shown in windows.
int main(int argc, char** argv) {
    corvaline::CorvalineApp::Inputs inputs;
    inputs.prepareDesktop = corvaline::desktop::SimulatedWorldWindows::presentChosenWorld;
    return corvaline::runCorvalineApp(argc, argv, std::move(inputs));
}
