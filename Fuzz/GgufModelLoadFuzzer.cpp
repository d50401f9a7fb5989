// A GGUF model file loaded as the backend loads a chosen model: written to a file, checked,
// mapped and handed to llama.cpp. Whatever the bytes, the load never ends the process: a file
// that is refused says why; one that loads tokenises text, spells its tokens and generates a few
// of them.

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <variant>

#include "Fuzz/FuzzSupport.h"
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
    auto backend = LlamaCppInferenceBackend::makeForFile(
        path, {.threads = 1, .contextTokens = 64, .maximumScopes = 1, .batchTokens = 16});
    const InferenceBackendLoadResult loaded = backend->load();
    if (loaded.failureDescription) {
        CORVALINE_FUZZ_CHECK(loaded.failureDescription->rfind("The model", 0) == 0);
        CORVALINE_FUZZ_CHECK(backend->tokenize("anything").empty());
        return 0;
    }
    for (const char* text : {"", "Could you", "caf\xC3\xA9 \xF0\x9F\x99\x82\n\tx", "\xFF\xFE broken"}) {
        for (int32_t token : backend->tokenize(text)) (void)backend->tokenText(token);
    }
    generate(*backend);
    backend->unload();
    return 0;
}
