#pragma once

// The main of a benchmark whose code draws or measures text, written at the end of its source:
//
//     CORVALINE_TOOLKIT_BENCHMARK_MAIN()
//
// It runs the benchmarks the command line names while the toolkit's application object lives, on
// the offscreen platform unless QT_QPA_PLATFORM names another. `runWithToolkit` is in a source of
// its own, so that no benchmark compiles the toolkit's headers for its main. Where the subjects
// compile into one executable (CORVALINE_BENCHMARKS_IN_ONE_EXECUTABLE, the sanitizer builds), that
// executable has one main of this kind (BenchmarksMain.cpp) and the line declares nothing.

namespace corvaline::benchmarks {

int runWithToolkit(int argc, char** argv);

}  // namespace corvaline::benchmarks

#ifdef CORVALINE_BENCHMARKS_IN_ONE_EXECUTABLE
#define CORVALINE_TOOLKIT_BENCHMARK_MAIN()
#else
#define CORVALINE_TOOLKIT_BENCHMARK_MAIN() \
    int main(int argc, char** argv) { return corvaline::benchmarks::runWithToolkit(argc, argv); }
#endif
