#pragma once

// The main of a benchmark whose code draws or measures text: runs the benchmarks the command
// line names while the toolkit's application object lives, on the offscreen platform unless
// QT_QPA_PLATFORM names another. In a source of its own, so that no benchmark compiles the
// toolkit's headers for its main.
//
//     int main(int argc, char** argv) { return corvaline::benchmarks::runWithToolkit(argc, argv); }

namespace corvaline::benchmarks {

int runWithToolkit(int argc, char** argv);

}  // namespace corvaline::benchmarks
