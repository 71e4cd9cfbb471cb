#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <type_traits>

namespace zentrova {

// Fixed-capacity single-producer single-consumer ring: one thread pushes, one other thread
// peeks and pops. Neither side locks or allocates, so the audio thread can drain it while
// rendering.
template <typename T, std::size_t Capacity> class SpscQueue {
    static_assert(std::is_trivially_copyable_v<T>,
                  "items are copied between threads as plain data");
    static_assert(Capacity >= 1);

public:
    // Producer side. False when the ring is full; the item is not taken.
    bool push(const T &item) {
        const std::size_t tail = m_tail.load(std::memory_order_relaxed);
        const std::size_t next = advance(tail);
        if (next == m_head.load(std::memory_order_acquire))
            return false;
        m_slots[tail] = item;
        m_tail.store(next, std::memory_order_release);
        return true;
    }

    // Consumer side: the oldest item, or nullptr when empty. Valid until pop().
    const T *front() const {
        const std::size_t head = m_head.load(std::memory_order_relaxed);
        if (head == m_tail.load(std::memory_order_acquire))
            return nullptr;
        return &m_slots[head];
    }
    void pop() {
        const std::size_t head = m_head.load(std::memory_order_relaxed);
        if (head == m_tail.load(std::memory_order_acquire))
            return;
        m_head.store(advance(head), std::memory_order_release);
    }

    static constexpr std::size_t capacity() { return Capacity; }

private:
    static constexpr std::size_t advance(std::size_t index) { return (index + 1) % (Capacity + 1); }

    // One spare slot tells full from empty.
    std::array<T, Capacity + 1> m_slots{};
    alignas(64) std::atomic<std::size_t> m_head{0};
    alignas(64) std::atomic<std::size_t> m_tail{0};
};

} // namespace zentrova
