#pragma once
// The memory that request bodies in flight may hold together. A request
// takes its share as its body grows and gives it back once its handler is
// done; one that would go over the budget is refused.

#include <cstddef>
#include <mutex>

namespace QxTlkMsg {

class BodyBudget {
public:
    explicit BodyBudget(std::size_t total) : m_total(total) {}

    // One request's share; given back when destroyed.
    class Share {
    public:
        explicit Share(BodyBudget& budget) : m_budget(budget) {}
        ~Share() { Resize(0); }
        Share(const Share&) = delete;
        Share& operator=(const Share&) = delete;

        // False, and the share unchanged, when the budget cannot grant it.
        bool Resize(std::size_t bytes) {
            if (!m_budget.Change(m_bytes, bytes)) return false;
            m_bytes = bytes;
            return true;
        }
        std::size_t Bytes() const { return m_bytes; }

    private:
        BodyBudget& m_budget;
        std::size_t m_bytes = 0;
    };

private:
    bool Change(std::size_t from, std::size_t to) {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (to > from && m_used + (to - from) > m_total) return false;
        m_used = m_used - from + to;
        return true;
    }

    std::mutex m_mutex;
    const std::size_t m_total;
    std::size_t m_used = 0;
};

}  // namespace QxTlkMsg
