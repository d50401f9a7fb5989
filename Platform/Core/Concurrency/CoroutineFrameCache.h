#pragma once

// Where the concurrency layer's coroutine frames come from: a small cache of blocks per thread,
// in front of the general allocator. A key's road starts and ends dozens of frames, many just
// over a kilobyte. The allocator keeps no per-thread cache for blocks that large, so each frame
// that ended went back to its shared bins, and the next such request sorted every block freed
// since: a walk over cold memory whose cost grew with the key's other memory traffic. Here a
// frame that ends joins a list of its size class on the thread it ends on, and the next frame
// of that class takes it back.
//
// Classes are multiples of `classBytes` up to `largestCachedBytes`; a thread keeps at most
// `blocksPerClass` blocks of a class and gives the rest, and larger frames, to the allocator.
// A thread's blocks go back to the allocator when it ends. Builds with AddressSanitizer or
// ThreadSanitizer give every frame to the allocator (`cachesFrames` is false), so that they
// see each frame's lifetime; the functions below work the same in every build.

#include <cstddef>

namespace corvaline::detail::coroutineframes {

inline constexpr std::size_t classBytes = 128;
inline constexpr std::size_t largestCachedBytes = 4096;
inline constexpr std::size_t blocksPerClass = 16;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool cachesFrames = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr bool cachesFrames = false;
#else
inline constexpr bool cachesFrames = true;
#endif
#else
inline constexpr bool cachesFrames = true;
#endif

// A block of at least `bytes`, aligned as `operator new` aligns.
void* allocate(std::size_t bytes);
// `bytes` is what the block was allocated with.
void deallocate(void* block, std::size_t bytes) noexcept;
// How many blocks of the class that holds `bytes` this thread keeps.
std::size_t cachedBlocks(std::size_t bytes) noexcept;

}  // namespace corvaline::detail::coroutineframes
