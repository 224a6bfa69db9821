// A single-producer, single-consumer ring of samples without locks: the main thread writes each
// frame's mix, the sound device's thread reads. Neither side ever waits for the other; a full ring
// takes fewer samples than offered, an empty one gives fewer than asked.
#pragma once

#include <atomic>
#include <cstddef>
#include <vector>

namespace citydrive::render {

class AudioRing {
  public:
    // Holds at least `capacity` samples (rounded up to a power of two).
    explicit AudioRing(std::size_t capacity) {
        std::size_t n = 1;
        while (n < capacity + 1) n <<= 1;
        m_data.resize(n);
        m_mask = n - 1;
    }

    std::size_t capacity() const { return m_mask; }
    // Samples waiting to be read (exact on either side for its own view).
    std::size_t size() const {
        return (m_write.load(std::memory_order_acquire) - m_read.load(std::memory_order_acquire)) & m_mask;
    }

    // Producer only. Returns how many were taken.
    std::size_t write(const float* samples, std::size_t n) {
        const std::size_t w = m_write.load(std::memory_order_relaxed);
        const std::size_t r = m_read.load(std::memory_order_acquire);
        const std::size_t free = m_mask - ((w - r) & m_mask);
        if (n > free) n = free;
        for (std::size_t i = 0; i < n; ++i) m_data[(w + i) & m_mask] = samples[i];
        m_write.store((w + n) & m_mask, std::memory_order_release);
        return n;
    }

    // Consumer only. Returns how many were given.
    std::size_t read(float* out, std::size_t n) {
        const std::size_t r = m_read.load(std::memory_order_relaxed);
        const std::size_t w = m_write.load(std::memory_order_acquire);
        const std::size_t avail = (w - r) & m_mask;
        if (n > avail) n = avail;
        for (std::size_t i = 0; i < n; ++i) out[i] = m_data[(r + i) & m_mask];
        m_read.store((r + n) & m_mask, std::memory_order_release);
        return n;
    }

  private:
    std::vector<float> m_data;
    std::size_t m_mask = 0;
    std::atomic<std::size_t> m_write{0};
    std::atomic<std::size_t> m_read{0};
};

}  // namespace citydrive::render
