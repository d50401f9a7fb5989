#include "Tests/Platform/Core/FileSyncRecorder.h"

#include "Platform/Core/Concurrency/ThreadSafety.h"

#include <dlfcn.h>
#include <unistd.h>

#include <string>
#include <system_error>

namespace {

corvaline::Mutex recorderMutex;
bool recording GUARDED_BY(recorderMutex) = false;
std::vector<std::filesystem::path> recorded GUARDED_BY(recorderMutex);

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
        corvaline::MutexLock lock(recorderMutex);
        if (recording) {
            std::error_code error;
            recorded.push_back(std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(descriptor), error));
        }
    }
    return systemSync()(descriptor);
}

namespace corvaline::testing {

FileSyncRecorder::FileSyncRecorder() {
    corvaline::MutexLock lock(recorderMutex);
    recorded.clear();
    recording = true;
}

FileSyncRecorder::~FileSyncRecorder() {
    corvaline::MutexLock lock(recorderMutex);
    recording = false;
    recorded.clear();
}

std::vector<std::filesystem::path> FileSyncRecorder::paths() const {
    corvaline::MutexLock lock(recorderMutex);
    return recorded;
}

}  // namespace corvaline::testing
