// Aligned blocks from a memory resource that keeps no record of them: each block carries its
// size and offset just before the address it hands out, as a free call gives nothing but the
// address (Bullet's allocator hooks, for one).
//
// The standard pool resources keep a block's alignment only as far as its size class does
// (libstdc++ puts 24-byte blocks 8 bytes apart, whatever alignment was asked), so a block is
// aligned here, inside a slightly larger one asked for at the resource's own minimum.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory_resource>

namespace engine {

inline void* allocateAligned(std::pmr::memory_resource& from, std::size_t size, std::size_t alignment) {
    constexpr std::size_t kHeader = 2 * sizeof(std::size_t);
    const std::size_t align = alignment > alignof(std::size_t) ? alignment : alignof(std::size_t);
    const std::size_t total = size + kHeader + align;
    auto* raw = static_cast<std::byte*>(from.allocate(total, alignof(std::size_t)));
    const std::uintptr_t first = reinterpret_cast<std::uintptr_t>(raw) + kHeader;
    const std::uintptr_t at = (first + align - 1) / align * align;
    std::byte* block = raw + (at - reinterpret_cast<std::uintptr_t>(raw));
    auto* header = reinterpret_cast<std::size_t*>(block - kHeader);
    header[0] = total;
    header[1] = static_cast<std::size_t>(block - raw);
    return block;
}

inline void freeAligned(std::pmr::memory_resource& to, void* block) {
    if (!block) return;
    constexpr std::size_t kHeader = 2 * sizeof(std::size_t);
    auto* p = static_cast<std::byte*>(block);
    const auto* header = reinterpret_cast<const std::size_t*>(p - kHeader);
    to.deallocate(p - header[1], header[0], alignof(std::size_t));
}

}  // namespace engine
