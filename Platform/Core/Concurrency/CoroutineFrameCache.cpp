#include "Platform/Core/Concurrency/CoroutineFrameCache.h"

#include <new>

namespace corvaline::detail::coroutineframes {
namespace {

constexpr std::size_t classCount = largestCachedBytes / classBytes;

std::size_t classOf(std::size_t bytes) { return bytes == 0 ? 0 : (bytes - 1) / classBytes; }
std::size_t blockBytes(std::size_t sizeClass) { return (sizeClass + 1) * classBytes; }

// Each list is threaded through its blocks' first bytes. Trivially destructible, so frames that
// end while the thread winds down still find it.
struct Lists {
    void* heads[classCount];
    std::size_t counts[classCount];
    bool released;
};
constinit thread_local Lists lists{};

// Gives the thread's blocks back as it ends; later frames go straight to the allocator.
struct Release {
    bool armed = false;
    ~Release() {
        lists.released = true;
        for (std::size_t sizeClass = 0; sizeClass < classCount; ++sizeClass) {
            while (void* block = lists.heads[sizeClass]) {
                lists.heads[sizeClass] = *static_cast<void**>(block);
                ::operator delete(block);
            }
            lists.counts[sizeClass] = 0;
        }
    }
};
thread_local Release release;

}  // namespace

void* allocate(std::size_t bytes) {
    if (bytes > largestCachedBytes) return ::operator new(bytes);
    const std::size_t sizeClass = classOf(bytes);
    if (void* block = lists.heads[sizeClass]) {
        lists.heads[sizeClass] = *static_cast<void**>(block);
        --lists.counts[sizeClass];
        return block;
    }
    return ::operator new(blockBytes(sizeClass));
}

void deallocate(void* block, std::size_t bytes) noexcept {
    if (bytes > largestCachedBytes) {
        ::operator delete(block);
        return;
    }
    const std::size_t sizeClass = classOf(bytes);
    if (lists.released || lists.counts[sizeClass] == blocksPerClass) {
        ::operator delete(block);
        return;
    }
    release.armed = true;
    *static_cast<void**>(block) = lists.heads[sizeClass];
    lists.heads[sizeClass] = block;
    ++lists.counts[sizeClass];
}

std::size_t cachedBlocks(std::size_t bytes) noexcept {
    return bytes > largestCachedBytes ? 0 : lists.counts[classOf(bytes)];
}

}  // namespace corvaline::detail::coroutineframes
