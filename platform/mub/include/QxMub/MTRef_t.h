#pragma once
// A reference counter that several threads may change at once.

#include <atomic>
#include <cstdint>

namespace QxMubRef {

class MTRef_t {
public:
    MTRef_t() = default;
    MTRef_t(const MTRef_t&) = delete;
    MTRef_t& operator=(const MTRef_t&) = delete;

    // Each answers the count after the change.
    std::int32_t Increment() { return m_count.fetch_add(1, std::memory_order_relaxed) + 1; }
    // Acquire-release so that the thread that reaches 0 sees every write
    // made through the other references before it deletes the object.
    std::int32_t Decrement() { return m_count.fetch_sub(1, std::memory_order_acq_rel) - 1; }
    std::int32_t Get() const { return m_count.load(std::memory_order_relaxed); }

private:
    std::atomic<std::int32_t> m_count{0};
};

}  // namespace QxMubRef
