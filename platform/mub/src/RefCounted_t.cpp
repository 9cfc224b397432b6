#include <QxMub/RefCounted_t.h>

namespace QxMubRef {

RefCounted_t::~RefCounted_t() = default;

void RefCounted_t::Release() const {
    // The object is being destroyed, not changed through a const view.
    if (m_ref.Decrement() == 0) const_cast<RefCounted_t*>(this)->DeleteSelf();
}

void RefCounted_t::DeleteSelf() { delete this; }

}  // namespace QxMubRef
