#include "Platform/Model/Internal/GgufModelProof.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <vector>

#include "Platform/Core/AtomicFile.h"
#include "Platform/Core/Concurrency/Clock.h"
#include "Platform/Core/JSONText.h"
#include "Platform/Model/GgufModelProver.h"
#include "Platform/Model/Internal/GgufFile.h"
#include "Platform/Model/Internal/MappedFile.h"

extern char** environ;

namespace corvaline::model {

namespace {

constexpr const char* proverName = "CorvalineGgufProver";
// How often the child's memory is looked at while it runs.
constexpr int watchIntervalMilliseconds = 10;
constexpr size_t keptOutputBytes = size_t{16} * 1024;
constexpr size_t longestDetail = 300;

std::atomic<uint64_t> proversStarted{0};

class Descriptor final {
public:
    Descriptor() = default;
    explicit Descriptor(int value) : value_(value) {}
    Descriptor(Descriptor&& other) noexcept : value_(std::exchange(other.value_, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        if (this != &other) {
            reset();
            value_ = std::exchange(other.value_, -1);
        }
        return *this;
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() { reset(); }

    int get() const { return value_; }
    bool open() const { return value_ >= 0; }
    void reset() {
        if (value_ >= 0) ::close(value_);
        value_ = -1;
    }

private:
    int value_ = -1;
};

struct Pipe {
    Descriptor read;
    Descriptor write;
};

std::optional<Pipe> makePipe() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return std::nullopt;
    return Pipe{.read = Descriptor(ends[0]), .write = Descriptor(ends[1])};
}

std::string errnoText(int error) { return std::strerror(error); }

bool isDigest(const std::string& text) {
    return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::string proverBeside(const std::filesystem::path& directory) {
    const std::filesystem::path candidate = directory / proverName;
    return ::access(candidate.c_str(), X_OK) == 0 ? candidate.string() : std::string();
}

// An installed application keeps the prover beside its executable; the build keeps it beside
// this library.
std::string defaultProverPath() {
    std::error_code error;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        if (std::string found = proverBeside(executable.parent_path()); !found.empty()) return found;
    }
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&runGgufModelProver), &info) != 0 && info.dli_fname != nullptr) {
        return proverBeside(std::filesystem::absolute(info.dli_fname, error).parent_path());
    }
    return {};
}

uint64_t defaultMemoryBound() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    const uint64_t half = pages > 0 && pageSize > 0 ? static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize) / 2 : 0;
    return std::max<uint64_t>(half, uint64_t{1} << 30);
}

std::string megabytes(uint64_t bytes) { return std::to_string((bytes + (uint64_t{1} << 20) - 1) >> 20) + " MB"; }

std::string seconds(uint32_t milliseconds) {
    if (milliseconds % 1000 == 0) return std::to_string(milliseconds / 1000) + " s";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", milliseconds / 1000.0);
    return text;
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        if (!line.empty()) lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

// The line of the child's output that says why it ended: a sanitizer's summary (a fault of
// ours, which the fuzz target looks for), the runtime's own report of the assertion that stopped
// it, else its last line.
std::string detailOf(const std::string& output) {
    static const std::string stopped = "corvaline: the model runtime stopped the process: ";
    const std::vector<std::string> lines = linesOf(output);
    std::string detail;
    for (auto line = lines.rbegin(); line != lines.rend() && detail.empty(); ++line) {
        if (line->rfind("SUMMARY: ", 0) == 0) detail = line->substr(9);
    }
    for (auto line = lines.rbegin(); line != lines.rend() && detail.empty(); ++line) {
        if (line->rfind(stopped, 0) == 0) detail = line->substr(stopped.size());
    }
    if (detail.empty() && !lines.empty()) detail = lines.back();
    // "/where/it/was/built/ggml.c:1234: GGML_ASSERT(...) failed": the source file's own name is enough.
    const size_t colon = detail.find(": ");
    const size_t slash = detail.rfind('/', colon);
    if (!detail.empty() && detail.front() == '/' && colon != std::string::npos && slash != std::string::npos) {
        detail.erase(0, slash + 1);
    }
    if (detail.size() > longestDetail) detail = detail.substr(0, longestDetail) + "...";
    return detail;
}

std::string signalName(int signal) {
    const char* description = ::sigdescr_np(signal);
    return "signal " + std::to_string(signal) + (description ? std::string(" (") + description + ")" : std::string());
}

GgufModelProofVerdict refused(std::string reason) { return GgufModelProofVerdict{.proven = false, .reason = std::move(reason)}; }

GgufProverRun notRun(std::string reason) {
    return GgufProverRun{.verdict = refused("it could not be tried: " + std::move(reason)), .saysSomethingOfTheFile = false};
}

// Reads what is there without waiting; false once the other end closed (or failed).
bool drain(Descriptor& descriptor, std::string& kept, size_t limit, bool keepTail) {
    char buffer[4096];
    for (;;) {
        const ssize_t count = ::read(descriptor.get(), buffer, sizeof buffer);
        if (count > 0) {
            kept.append(buffer, static_cast<size_t>(count));
            if (kept.size() > limit) kept.erase(keepTail ? 0 : limit, kept.size() - limit);
            continue;
        }
        if (count < 0 && errno == EINTR) continue;
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        descriptor.reset();
        return false;
    }
}

GgufModelProofVerdict verdictOfEnd(int status, const std::string& answer, const std::string& output, uint64_t memoryBound) {
    if (WIFSIGNALED(status)) {
        const std::string detail = detailOf(output);
        return refused("a trial run of it ended with " + signalName(WTERMSIG(status)) + (detail.empty() ? "" : ": " + detail));
    }
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    const std::vector<std::string> answerLines = linesOf(answer);
    const std::string said = answerLines.empty() ? std::string() : answerLines.front();
    if (code == ggufProverExit::proven && said == "proven") return GgufModelProofVerdict{.proven = true};
    if (code == ggufProverExit::refused && !said.empty()) return refused(said);
    if (code == ggufProverExit::memoryBound) return refused("a trial run of it passed its memory bound of " + megabytes(memoryBound));
    const std::string detail = detailOf(output);
    return refused("a trial run of it ended with status " + std::to_string(code) + (detail.empty() ? "" : ": " + detail));
}

std::filesystem::path recordPath(const std::string& sha256Hex, const std::string& verdictDirectory) {
    return std::filesystem::path(verdictDirectory) / (sha256Hex + ".json");
}

void keep(const GgufModelProofVerdict& verdict, const std::string& sha256Hex, const std::string& verdictDirectory) {
    const nlohmann::json record = {{"sha256", sha256Hex}, {"proven", verdict.proven}, {"reason", verdict.reason}};
    // A record that cannot be written only means the file is proven again at the next start.
    files::replaceFileAtomically(recordPath(sha256Hex, verdictDirectory), jsontext::dump(record, 2, jsontext::InvalidUTF8::replace),
                                 0600);
}

}  // namespace

std::string ggufProofDirectory(const std::string& modelsDirectory) {
    return (std::filesystem::path(modelsDirectory) / ".gguf-proofs").string();
}

std::optional<uint64_t> anonymousResidentBytes(int32_t processId) {
    const std::string path = processId == 0 ? "/proc/self/status" : "/proc/" + std::to_string(processId) + "/status";
    std::ifstream status(path);
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("RssAnon:", 0) != 0) continue;
        const unsigned long long kilobytes = std::strtoull(line.c_str() + 8, nullptr, 10);
        return static_cast<uint64_t>(kilobytes) * 1024;
    }
    return std::nullopt;
}

uint64_t ggufProversStartedForTesting() { return proversStarted.load(); }

GgufProverRun runGgufProver(const std::string& modelPath, const GgufModelProofOptions& options) {
    const std::string prover = options.proverPath.empty() ? defaultProverPath() : options.proverPath;
    if (prover.empty()) return notRun(std::string("the model prover ") + proverName + " is not installed");
    const uint64_t memoryBound = options.memoryBoundBytes > 0 ? options.memoryBoundBytes : defaultMemoryBound();

    auto answerPipe = makePipe();
    auto outputPipe = makePipe();
    if (!answerPipe || !outputPipe) return notRun("no pipe to the model prover: " + errnoText(errno));

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, answerPipe->write.get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, outputPipe->write.get(), STDERR_FILENO);
    // Nothing else of this process reaches the child.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    // A group of its own, so that killing it kills whatever it started; every signal as a fresh
    // process has it.
    sigset_t none;
    sigset_t every;
    sigemptyset(&none);
    sigfillset(&every);
    sigdelset(&every, SIGKILL);
    sigdelset(&every, SIGSTOP);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &every);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

    const std::string bound = std::to_string(memoryBound);
    std::vector<std::string> arguments = {prover, "--prove", modelPath, bound};
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    const int spawned = ::posix_spawn(&child, prover.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0) return notRun("the model prover could not be started: " + errnoText(spawned));
    proversStarted.fetch_add(1);
    answerPipe->write.reset();
    outputPipe->write.reset();
    ::fcntl(answerPipe->read.get(), F_SETFL, O_NONBLOCK);
    ::fcntl(outputPipe->read.get(), F_SETFL, O_NONBLOCK);

    std::string answer;
    std::string output;
    const uint64_t deadline = Clock::systemUptimeNanoseconds() + uint64_t{options.timeBoundMilliseconds} * 1'000'000;
    auto stop = [&](std::string reason) {
        ::kill(-child, SIGKILL);
        int ignored = 0;
        while (::waitpid(child, &ignored, 0) < 0 && errno == EINTR) {
        }
        return GgufProverRun{.verdict = refused(std::move(reason)), .saysSomethingOfTheFile = true, .childOutput = std::move(output)};
    };
    for (;;) {
        pollfd watched[2];
        nfds_t count = 0;
        for (const Descriptor* descriptor : {&answerPipe->read, &outputPipe->read}) {
            if (descriptor->open()) watched[count++] = pollfd{.fd = descriptor->get(), .events = POLLIN, .revents = 0};
        }
        ::poll(watched, count, watchIntervalMilliseconds);
        if (answerPipe->read.open()) drain(answerPipe->read, answer, keptOutputBytes, false);
        if (outputPipe->read.open()) drain(outputPipe->read, output, keptOutputBytes, true);

        int status = 0;
        const pid_t ended = ::waitpid(child, &status, WNOHANG);
        if (ended == child) {
            // What it wrote last, unless something it started still holds the pipes.
            if (answerPipe->read.open()) drain(answerPipe->read, answer, keptOutputBytes, false);
            if (outputPipe->read.open()) drain(outputPipe->read, output, keptOutputBytes, true);
            GgufModelProofVerdict verdict = verdictOfEnd(status, answer, output, memoryBound);
            return GgufProverRun{.verdict = std::move(verdict), .saysSomethingOfTheFile = true, .childOutput = std::move(output)};
        }
        if (ended < 0 && errno != EINTR) return notRun("the model prover could not be followed: " + errnoText(errno));
        if (auto used = anonymousResidentBytes(child); used && *used > memoryBound) {
            return stop("a trial run of it passed its memory bound of " + megabytes(memoryBound));
        }
        if (Clock::systemUptimeNanoseconds() >= deadline) {
            return stop("a trial run of it did not answer within " + seconds(options.timeBoundMilliseconds));
        }
    }
}

std::optional<GgufModelProofVerdict> keptGgufModelProof(const std::string& sha256Hex, const std::string& verdictDirectory) {
    if (!isDigest(sha256Hex)) return std::nullopt;
    const files::RegularFileRead read = files::readRegularFile(recordPath(sha256Hex, verdictDirectory), {.maxBytes = size_t{64} * 1024});
    if (read.outcome != files::RegularFileRead::Outcome::read) return std::nullopt;
    const nlohmann::json record = jsontext::parse(read.bytes);
    if (!record.is_object()) return std::nullopt;
    const auto digest = record.find("sha256");
    const auto proven = record.find("proven");
    const auto reason = record.find("reason");
    if (digest == record.end() || !digest->is_string() || digest->get<std::string>() != sha256Hex) return std::nullopt;
    if (proven == record.end() || !proven->is_boolean() || reason == record.end() || !reason->is_string()) return std::nullopt;
    GgufModelProofVerdict verdict{.proven = proven->get<bool>(), .reason = reason->get<std::string>()};
    // A refusal always says why.
    if (!verdict.proven && verdict.reason.empty()) return std::nullopt;
    if (verdict.proven) verdict.reason.clear();
    return verdict;
}

GgufModelProofVerdict proveGgufModel(const std::string& modelPath, const std::string& sha256Hex,
                                     const std::string& verdictDirectory, const GgufModelProofOptions& options) {
    if (auto kept = keptGgufModelProof(sha256Hex, verdictDirectory)) return *kept;
    const bool keepable = isDigest(sha256Hex);
    {
        std::string error;
        auto mapped = MappedFile::open(modelPath, &error);
        if (!mapped) return refused("it could not be read: " + error);
        if (!inspectGguf(mapped->bytes(), &error)) {
            GgufModelProofVerdict verdict = refused(error);
            if (keepable) keep(verdict, sha256Hex, verdictDirectory);
            return verdict;
        }
    }
    GgufProverRun run = runGgufProver(modelPath, options);
    if (run.saysSomethingOfTheFile && keepable) keep(run.verdict, sha256Hex, verdictDirectory);
    return run.verdict;
}

}  // namespace corvaline::model
