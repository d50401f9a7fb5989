// A GGUF model file taken as the application takes a chosen model: written to a file, its header
// checked, tried in the prover's process of its own (its verdict kept by digest, as the model
// cache keeps it), and only when proven loaded here. Whatever the bytes, this process never ends:
// a refused file says why, and a child's end is a refusal unless a sanitizer reported it (a fault
// of ours, not of the runtime's); a proven file loads here, tokenises text, spells its tokens and
// generates a few of them.
//
// Each input that passes the header checks costs one child (about 0.1 s under the sanitizers);
// most mutations fail those checks and cost none.

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <variant>

#include "Fuzz/FuzzSupport.h"
#include "Platform/Model/Internal/FileDigest.h"
#include "Platform/Model/Internal/GgufModelProof.h"
#include "Platform/Model/LlamaCppInferenceBackend.h"

using namespace corvaline;

namespace {

void generate(LlamaCppInferenceBackend& backend) {
    const InferenceExecutionRequest request{.prompt = "Thanks for the caf\xC3\xA9 conf",
                                            .maximumTokenCount = 3,
                                            .cacheScope = InferenceCacheScope("fuzz"),
                                            .cancellationID = {"fuzz-run"}};
    auto generation = backend.beginGeneration(request);
    for (int step = 0; step < 8; ++step) {
        std::optional<InferenceBackendStep> next = generation->next([] {});
        if (next && std::holds_alternative<InferenceBackendEnd>(next->value)) break;
    }
    generation->finish(InferenceExecutionStatus::completed);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const fuzz::ScratchDirectory scratch;
    const std::string path = (scratch.path() / "model.gguf").string();
    {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        CORVALINE_FUZZ_CHECK(file.good());
    }
    const std::optional<std::string> digest = model::sha256OfBytes(fuzz::text(data, size));
    CORVALINE_FUZZ_CHECK(digest.has_value());
    // Bounds well inside libFuzzer's own (10 s an input), so that a child that hangs or grows is
    // a refusal and not a finding.
    const model::GgufModelProofVerdict verdict =
        model::proveGgufModel(path, *digest, (scratch.path() / "proofs").string(),
                              {.memoryBoundBytes = uint64_t{1} << 30, .timeBoundMilliseconds = 5000});
    if (!verdict.proven) {
        CORVALINE_FUZZ_CHECK(!verdict.reason.empty());
        CORVALINE_FUZZ_CHECK(verdict.reason.find("it could not be tried") == std::string::npos);
        CORVALINE_FUZZ_CHECK(verdict.reason.find("Sanitizer") == std::string::npos);
        return 0;
    }
    // As the prover ran it: a proven file loads here too.
    auto backend = LlamaCppInferenceBackend::makeForFile(path, {.stop = {.minimumTokenProbability = 0}, .threads = 1});
    const InferenceBackendLoadResult loaded = backend->load();
    CORVALINE_FUZZ_CHECK(!loaded.failureDescription.has_value());
    for (const char* text : {"", "Could you", "caf\xC3\xA9 \xF0\x9F\x99\x82\n\tx", "\xFF\xFE broken"}) {
        for (int32_t token : backend->tokenize(text)) (void)backend->tokenText(token);
    }
    generate(*backend);
    backend->unload();
    return 0;
}
