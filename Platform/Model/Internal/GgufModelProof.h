#pragma once

// The runtime asserts on more kinds of damage than any header check can list, and an assertion
// ends the whole process. So a GGUF file is proven once before the app loads it: a fresh process
// (the prover, CorvalineGgufProver, started without a shell) loads it, tokenises a few texts and
// generates a few tokens, under a memory bound and a time bound. The verdict is kept beside the
// model cache under the file's SHA-256, so a later start, or the same file under another name,
// answers from the record without a child; a refused file is refused again at once, with the
// same reason. The header checks (inspectGguf) still come first and refuse without a child.
//
// Blocking for as long as the child runs: call it off the main thread (the engine's worker, the
// installer's queue). Any thread; two calls for one file at once each prove it.
//
//     auto verdict = proveGgufModel(path, sha256Hex, ggufProofDirectory(modelsDirectory));
//     if (!verdict.proven) refuse("The model file small.gguf cannot be loaded: " + verdict.reason);

#include <cstdint>
#include <optional>
#include <string>

namespace corvaline::model {

struct GgufModelProofVerdict {
    bool proven = false;
    // Why the file was refused, a clause that follows "cannot be loaded: " (it names no file: one
    // verdict serves every name of the same bytes); empty when proven.
    std::string reason{};

    bool operator==(const GgufModelProofVerdict&) const = default;
};

// The bounds of one proof (outside any class: g++ refuses a nested record with default member
// initializers as a default argument).
struct GgufModelProofOptions {
    // The child's anonymous memory (the model file's own pages do not count); 0: half of the
    // machine's memory, at least 1 GB.
    uint64_t memoryBoundBytes = 0;
    // Wall-clock time the child has before it is killed.
    uint32_t timeBoundMilliseconds = 120'000;
    // The prover; empty: CorvalineGgufProver beside the running executable, else beside the
    // model library (where the build puts it).
    std::string proverPath{};
};

// Proves `modelPath`, whose SHA-256 is `sha256Hex` (64 lower-case hex digits), or answers from
// the verdict kept for that digest in `verdictDirectory` (created when missing). A verdict that
// says nothing of the file (the prover missing, no process could be started, the file unreadable)
// is not kept, so the next call tries again; neither is one for a digest that is not 64 hex digits.
GgufModelProofVerdict proveGgufModel(const std::string& modelPath, const std::string& sha256Hex,
                                     const std::string& verdictDirectory, const GgufModelProofOptions& options = {});

// The verdict kept for a digest, without proving anything; absent when none is kept.
std::optional<GgufModelProofVerdict> keptGgufModelProof(const std::string& sha256Hex, const std::string& verdictDirectory);

// Where the verdicts of the model cache at `modelsDirectory` are kept.
std::string ggufProofDirectory(const std::string& modelsDirectory);

// One child run over `modelPath`, without the header checks and without any record: what the
// fuzz target drives, and what proveGgufModel runs. `childOutput` receives what the child wrote
// on standard error (its last 16 KB).
struct GgufProverRun {
    GgufModelProofVerdict verdict{};
    // Whether the verdict is the file's own (false: the prover could not be run at all).
    bool saysSomethingOfTheFile = false;
    std::string childOutput{};
};
GgufProverRun runGgufProver(const std::string& modelPath, const GgufModelProofOptions& options = {});

// Children this process started to prove a file.
uint64_t ggufProversStartedForTesting();

// The anonymous resident memory of a process (0: this one), from /proc; absent when unknown.
std::optional<uint64_t> anonymousResidentBytes(int32_t processId = 0);

}  // namespace corvaline::model
