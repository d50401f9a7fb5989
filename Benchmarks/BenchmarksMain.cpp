// The main of the one executable that the sanitizer builds compile the benchmark subjects into
// (Benchmarks/CMakeLists.txt): some of its benchmarks draw or measure text.
#include "Benchmarks/ToolkitBenchmarkMain.h"

int main(int argc, char** argv) { return corvaline::benchmarks::runWithToolkit(argc, argv); }
