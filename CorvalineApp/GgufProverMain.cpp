#include "Platform/Model/GgufModelProver.h"

// Proves a GGUF model in a process of its own, for the application that started it.
int main(int argc, char** argv) { return corvaline::runGgufModelProver(argc, argv); }
