#include "Platform/Model/GgufModelProver.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <new>
#include <string>
#include <variant>

#include "Platform/Model/Internal/GgufModelProof.h"
#include "Platform/Model/LlamaCppInferenceBackend.h"

namespace corvaline {

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool reservesShadowMemory = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
constexpr bool reservesShadowMemory = true;
#else
constexpr bool reservesShadowMemory = false;
#endif
#else
constexpr bool reservesShadowMemory = false;
#endif

// Where the answer goes: the descriptor standard output had, before standard output was turned to
// standard error so that nothing the runtime prints can pass for an answer.
int answerDescriptor = -1;

[[noreturn]] void answer(int code, const std::string& line) {
    if (answerDescriptor >= 0 && !line.empty()) {
        const std::string text = line + "\n";
        (void)!::write(answerDescriptor, text.data(), text.size());
    }
    std::fflush(stderr);
    // The model's threads and the runtime's globals are not taken down: only the answer matters.
    ::_exit(code);
}

uint64_t addressSpaceBytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmSize:", 0) == 0) return std::strtoull(line.c_str() + 7, nullptr, 10) * 1024;
    }
    return 0;
}

uint64_t memoryBound = 0;

void checkMemory() {
    if (auto used = model::anonymousResidentBytes(); used && *used > memoryBound) answer(ggufProverExit::memoryBound, {});
}

// A failed load says why as "The model file <name> cannot be loaded: <why>"; the verdict keeps
// only the why, since it serves every name of the same bytes.
std::string clauseOf(const std::string& failure) {
    static const std::string loaded = " cannot be loaded: ";
    if (const size_t found = failure.find(loaded); found != std::string::npos) return failure.substr(found + loaded.size());
    for (const char* said : {" could not be read: ", " could not be started"}) {
        if (const size_t found = failure.find(said); found != std::string::npos) return "it" + failure.substr(found);
    }
    return failure;
}

void generate(LlamaCppInferenceBackend& backend, InferenceExecutionRequest request) {
    auto generation = backend.beginGeneration(request);
    for (int step = 0; step < 16; ++step) {
        std::optional<InferenceBackendStep> next = generation->next([] {});
        if (next && std::holds_alternative<InferenceBackendEnd>(next->value)) break;
    }
    generation->finish(InferenceExecutionStatus::completed);
}

}  // namespace

int runGgufModelProver(int argc, char** argv) {
    if (argc != 4 || std::string(argv[1]) != "--prove") {
        std::fprintf(stderr, "usage: %s --prove <model file> <memory bound in bytes>\n", argc > 0 ? argv[0] : "CorvalineGgufProver");
        return ggufProverExit::usage;
    }
    const std::string path = argv[2];
    memoryBound = std::strtoull(argv[3], nullptr, 10);
    answerDescriptor = ::dup(STDOUT_FILENO);
    ::dup2(STDERR_FILENO, STDOUT_FILENO);

    checkMemory();
    std::set_new_handler([] { answer(ggufProverExit::memoryBound, {}); });
    // The same bound for the address space, where no sanitizer reserves its shadow in it: an
    // allocation past it fails at once, before the watch above or the parent's would see it.
    struct stat file {};
    if (!reservesShadowMemory && ::stat(path.c_str(), &file) == 0) {
        const uint64_t limit = addressSpaceBytes() + static_cast<uint64_t>(file.st_size) + 2 * memoryBound;
        const rlimit bound{.rlim_cur = limit, .rlim_max = limit};
        ::setrlimit(RLIMIT_AS, &bound);
    }

    // As the application runs it, except that no run stops for want of confidence, and on one
    // thread (how many evaluate a step does not change what the file does).
    auto backend = LlamaCppInferenceBackend::makeForFile(path, {.stop = {.minimumTokenProbability = 0}, .threads = 1});
    const InferenceBackendLoadResult loaded = backend->load();
    if (loaded.failureDescription) answer(ggufProverExit::refused, clauseOf(*loaded.failureDescription));
    checkMemory();
    for (const char* text : {"", "Could you", "Thanks for the caf\xC3\xA9 conf", "\xF0\x9F\x99\x82\n\tx 42"}) {
        for (int32_t token : backend->tokenize(text)) (void)backend->tokenText(token);
    }
    backend->prewarm();
    generate(*backend, {.prompt = "Thanks for your",
                        .maximumTokenCount = 3,
                        .cacheScope = InferenceCacheScope("proof"),
                        .cancellationID = {"proof-1"}});
    generate(*backend, {.prompt = "Thanks for the conf",
                        .requiredPromptSuffix = "conf",
                        .maximumTokenCount = 3,
                        .cacheScope = InferenceCacheScope("proof"),
                        .cancellationID = {"proof-2"}});
    checkMemory();
    answer(ggufProverExit::proven, "proven");
}

}  // namespace corvaline
