#pragma once

// The runtime asserts on more kinds of damage than any header check can list, and an assertion
// ends the whole process. So a GGUF file is proven once before the app loads it: a fresh child
// process (the prover, started without a shell) loads it, tokenises a short text and generates a
// few tokens, under a memory bound and a time bound. The verdict is kept beside the model cache
// under the file's SHA-256, so a later start, or the same file under another name, answers from
// the record without a child; a refused file is refused again at once, with the same reason.
//
// Blocking: call it off the main thread (the model's worker, the installer's queue).
//
//     auto verdict = proveGgufModel(path, sha256Hex, verdictDirectoryFor(modelsDirectory));
//     if (!verdict.proven) report("The model cannot be used: " + verdict.reason);

#include <cstdint>
#include <optional>
#include <string>

namespace corvaline::model {

struct GgufModelProofVerdict {
    bool proven = false;
    // Why the file was refused, in words a person can act on; empty when proven.
    std::string reason{};

    bool operator==(const GgufModelProofVerdict&) const = default;
};

// The bounds of one proof (outside any class: g++ refuses a nested record with default member
// initializers as a default argument).
struct GgufModelProofOptions {
    // The child's address space, beyond the file's own size (it is memory-mapped).
    uint64_t memoryBoundBytes = uint64_t{2048} << 20;
    // Wall-clock time the child has before it is killed.
    uint32_t timeBoundSeconds = 60;
    // The prover executable; empty: the one installed beside the running executable, else the
    // one this build made.
    std::string proverPath{};
};

// Proves `modelPath`, whose SHA-256 is `sha256Hex` (lower-case hex), or answers from the verdict
// kept for that digest in `verdictDirectory` (created when missing). A file whose header fails
// the fast checks is refused without a child. A verdict that could not be reached for a reason
// of this machine (the prover missing, no process could be started) is not kept.
GgufModelProofVerdict proveGgufModel(const std::string& modelPath, const std::string& sha256Hex,
                                     const std::string& verdictDirectory, const GgufModelProofOptions& options = {});

// The verdict kept for a digest, without proving anything; absent when none is kept.
std::optional<GgufModelProofVerdict> keptGgufModelProof(const std::string& sha256Hex, const std::string& verdictDirectory);

// Where verdicts are kept for the model cache at `modelsDirectory`.
std::string ggufProofDirectory(const std::string& modelsDirectory);

}  // namespace corvaline::model
