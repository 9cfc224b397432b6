#pragma once
// The one pointer a shared handle holds: a copy adds a reference, an
// assignment takes the new reference before it releases the old (so that
// assigning a handle to itself, or to a handle of the same object, never
// deletes the object), destruction releases.

#include <utility>

namespace QxMubRef {

template <typename T>
class RefPtr_t {
public:
    RefPtr_t() = default;
    // Takes a reference on p (which may be a new object without any).
    explicit RefPtr_t(T* p) : m_p(p) { if (m_p) m_p->AddRef(); }
    RefPtr_t(const RefPtr_t& other) : RefPtr_t(other.m_p) {}
    RefPtr_t(RefPtr_t&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
    ~RefPtr_t() { if (m_p) m_p->Release(); }

    RefPtr_t& operator=(const RefPtr_t& other) {
        Reset(other.m_p);
        return *this;
    }
    RefPtr_t& operator=(RefPtr_t&& other) noexcept {
        if (this != &other) {
            T* old = std::exchange(m_p, std::exchange(other.m_p, nullptr));
            if (old) old->Release();
        }
        return *this;
    }

    void Reset(T* p = nullptr) {
        if (p) p->AddRef();
        T* old = std::exchange(m_p, p);
        if (old) old->Release();
    }

    T* Get() const { return m_p; }
    T* operator->() const { return m_p; }
    T& operator*() const { return *m_p; }
    explicit operator bool() const { return m_p != nullptr; }

private:
    T* m_p = nullptr;
};

}  // namespace QxMubRef
