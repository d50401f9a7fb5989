#include "Tests/Platform/Core/Files/FileSyncRecorder.h"

#include <dlfcn.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <system_error>

namespace {

std::mutex recorderMutex;
bool recording = false;
std::vector<std::filesystem::path> recorded;

using SyncFunction = int (*)(int);

SyncFunction systemSync() {
    static const SyncFunction sync = reinterpret_cast<SyncFunction>(::dlsym(RTLD_NEXT, "fsync"));
    return sync;
}

}  // namespace

// Takes the place of the C library's for the whole test process; the libraries under test call
// this one.
extern "C" int fsync(int descriptor) {
    {
        std::lock_guard lock(recorderMutex);
        if (recording) {
            std::error_code error;
            recorded.push_back(std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(descriptor), error));
        }
    }
    return systemSync()(descriptor);
}

namespace corvaline::testing {

FileSyncRecorder::FileSyncRecorder() {
    std::lock_guard lock(recorderMutex);
    recorded.clear();
    recording = true;
}

FileSyncRecorder::~FileSyncRecorder() {
    std::lock_guard lock(recorderMutex);
    recording = false;
    recorded.clear();
}

std::vector<std::filesystem::path> FileSyncRecorder::paths() const {
    std::lock_guard lock(recorderMutex);
    return recorded;
}

}  // namespace corvaline::testing
