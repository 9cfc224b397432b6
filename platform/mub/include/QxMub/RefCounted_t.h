#pragma once
// Base of the shared implementation objects behind handles. A new object
// has no reference; whoever keeps it takes the first. Whoever brings the
// count to 0 calls DeleteSelf.

#include <QxMub/Export.h>
#include <QxMub/MTRef_t.h>

#include <cstdint>

namespace QxMubRef {

class QX_EXPORT RefCounted_t {
public:
    void AddRef() const { m_ref.Increment(); }
    void Release() const;
    std::int32_t GetRefCount() const { return m_ref.Get(); }

protected:
    RefCounted_t() = default;
    // A copy is a new object: it starts without references.
    RefCounted_t(const RefCounted_t&) {}
    RefCounted_t& operator=(const RefCounted_t&) { return *this; }
    virtual ~RefCounted_t();
    // Called once, by the release that takes the count to 0.
    virtual void DeleteSelf();

private:
    mutable MTRef_t m_ref;
};

}  // namespace QxMubRef
