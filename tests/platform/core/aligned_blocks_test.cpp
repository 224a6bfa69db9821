// Aligned blocks from a pool resource: every block is at the alignment asked for, whatever its
// size class, and goes back to the pool it came from.
#include "platform/core/aligned_blocks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

TEST(AlignedBlocks, EveryBlockHasItsAlignmentWhateverItsSize) {
    // The pool of the physics world: blocks of up to 1 MiB in pools, as the game sets it up.
    std::pmr::synchronized_pool_resource pool(std::pmr::pool_options{0, 1u << 20});
    std::vector<void*> blocks;
    for (std::size_t align : {1, 4, 8, 16, 32, 64})
        for (std::size_t size : {1, 8, 16, 24, 40, 72, 100, 136, 1000, 5000, 70000})
            for (int i = 0; i < 20; ++i) {
                void* b = engine::allocateAligned(pool, size, align);
                ASSERT_EQ(reinterpret_cast<std::uintptr_t>(b) % align, 0u) << size << " bytes at " << align;
                std::memset(b, 0xAB, size);  // all of it is the caller's
                blocks.push_back(b);
            }
    for (void* b : blocks) engine::freeAligned(pool, b);
    engine::freeAligned(pool, nullptr);
}

TEST(AlignedBlocks, AFreedBlockIsGivenOutAgain) {
    std::pmr::unsynchronized_pool_resource pool;
    void* first = engine::allocateAligned(pool, 48, 16);
    engine::freeAligned(pool, first);
    void* again = engine::allocateAligned(pool, 48, 16);
    EXPECT_EQ(again, first) << "the pool keeps what is given back";
    engine::freeAligned(pool, again);
}

}  // namespace
