#pragma once

// The prover's side of proving a GGUF model in a process of its own (see
// Internal/GgufModelProof.h): CorvalineGgufProver's main hands its arguments here.
//
//     CorvalineGgufProver --prove <model file> <memory bound in bytes>
//
// It loads the file as the application would, tokenises a few texts, spells their tokens, warms
// the model and generates a few tokens, and writes one line on standard output: "proven", or why
// the file was refused. Whatever ends it otherwise (an assertion of the runtime, a signal, the
// memory bound) is for the process that started it to read from how it ended.

namespace corvaline {

namespace ggufProverExit {
inline constexpr int proven = 0;
inline constexpr int refused = 2;
inline constexpr int memoryBound = 3;
inline constexpr int usage = 64;
}  // namespace ggufProverExit

int runGgufModelProver(int argc, char** argv);

}  // namespace corvaline
