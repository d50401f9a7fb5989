#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "Platform/Core/Concurrency/CoroutineFrameCache.h"

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

namespace frames = detail::coroutineframes;

// Empties this thread's lists for the classes a test uses, so each test starts from none kept.
void drain(std::size_t bytes) {
    std::vector<void*> taken;
    while (frames::cachedBlocks(bytes) > 0) taken.push_back(frames::allocate(bytes));
    for (void* block : taken) ::operator delete(block);
}

TEST(CoroutineFrameCache, ABlockReturnsToItsOwnSizeClassOnly) {
    struct Case {
        std::size_t freed;
        std::size_t asked;
        bool reused;
    };
    const Case cases[] = {
        {1, 1, true},
        {1, frames::classBytes, true},                        // the same class, its largest request
        {frames::classBytes, frames::classBytes + 1, false},  // the next class up
        {1100, 1025, true},                                   // frames just over a kilobyte share a class
        {1100, 1200, false},
        {frames::largestCachedBytes, frames::largestCachedBytes - frames::classBytes + 1, true},
        {frames::largestCachedBytes + 1, frames::largestCachedBytes + 1, false},  // larger frames are not kept
    };
    for (const Case& c : cases) {
        drain(c.freed);
        drain(c.asked);
        void* block = frames::allocate(c.freed);
        std::memset(block, 0xab, c.freed);
        frames::deallocate(block, c.freed);
        void* next = frames::allocate(c.asked);
        std::memset(next, 0xcd, c.asked);  // the block is as large as asked (AddressSanitizer checks it)
        if (c.reused) {
            EXPECT_EQ(next, block) << c.freed << " -> " << c.asked;
        } else {
            EXPECT_EQ(frames::cachedBlocks(c.freed), c.freed > frames::largestCachedBytes ? 0u : 1u)
                << c.freed << " -> " << c.asked;
        }
        frames::deallocate(next, c.asked);
        drain(c.freed);
        drain(c.asked);
    }
}

TEST(CoroutineFrameCache, KeepsAtMostItsLimitPerClassAndLetsTheRestGo) {
    constexpr std::size_t bytes = 1904;
    drain(bytes);
    std::vector<void*> blocks;
    for (std::size_t i = 0; i < frames::blocksPerClass + 5; ++i) blocks.push_back(frames::allocate(bytes));
    for (void* block : blocks) frames::deallocate(block, bytes);
    EXPECT_EQ(frames::cachedBlocks(bytes), frames::blocksPerClass);
    // The first blocks freed are the ones kept; those freed once the list was full went to the allocator.
    const std::set<void*> kept(blocks.begin(), blocks.begin() + frames::blocksPerClass);
    for (std::size_t i = 0; i < frames::blocksPerClass; ++i) {
        void* block = frames::allocate(bytes);
        EXPECT_TRUE(kept.contains(block));
        ::operator delete(block);
    }
    EXPECT_EQ(frames::cachedBlocks(bytes), 0u);
}

// A frame may end on another thread than the one it began on: the block joins the ending
// thread's lists, and that thread gives it back to the allocator when it ends (LeakSanitizer
// would report a block that stayed behind).
TEST(CoroutineFrameCache, ABlockFreedOnAnotherThreadStaysWithThatThreadUntilItEnds) {
    constexpr std::size_t bytes = 300;
    drain(bytes);
    void* block = frames::allocate(bytes);
    std::size_t keptThere = 0;
    std::thread([&] {
        frames::deallocate(block, bytes);
        keptThere = frames::cachedBlocks(bytes);
    }).join();
    EXPECT_EQ(keptThere, 1u);
    EXPECT_EQ(frames::cachedBlocks(bytes), 0u);
}

// Random interleavings of frames beginning and ending: no block is handed out twice while in
// use, every block holds what was written into it until it ends, and no list passes its limit.
TEST(CoroutineFrameCache, RandomFramesNeverShareABlock) {
    std::mt19937 random(115);
    std::uniform_int_distribution<std::size_t> size(1, frames::largestCachedBytes + 600);
    struct Live {
        unsigned char* block;
        std::size_t bytes;
        unsigned char mark;
    };
    for (int round = 0; round < 50; ++round) {
        std::vector<Live> live;
        for (int step = 0; step < 400; ++step) {
            if (live.empty() || random() % 5 < 3) {
                const std::size_t bytes = size(random);
                auto* block = static_cast<unsigned char*>(frames::allocate(bytes));
                const auto mark = static_cast<unsigned char>(random());
                for (const Live& other : live) {
                    ASSERT_TRUE(block + bytes <= other.block || other.block + other.bytes <= block);
                }
                std::memset(block, mark, bytes);
                live.push_back({block, bytes, mark});
            } else {
                const std::size_t at = random() % live.size();
                const Live ending = live[at];
                live.erase(live.begin() + static_cast<std::ptrdiff_t>(at));
                for (std::size_t i = 0; i < ending.bytes; ++i) ASSERT_EQ(ending.block[i], ending.mark);
                frames::deallocate(ending.block, ending.bytes);
                ASSERT_LE(frames::cachedBlocks(ending.bytes), frames::blocksPerClass);
            }
        }
        for (const Live& ending : live) frames::deallocate(ending.block, ending.bytes);
    }
}

}  // namespace CORVALINE_FILE_LOCAL
}  // namespace corvaline
