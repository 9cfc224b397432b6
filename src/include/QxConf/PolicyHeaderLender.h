#pragma once
// What lets a list read the values of a cache's headers without a reference
// on each: the cache has one lender, its headers know it, and a list takes
// one lease for all the values it borrows.
//
// A lease is a reference on the lender's current generation. While any
// generation is held by a list, a cached header that is about to change its
// values or to leave the cache parks a header sharing its old values in the
// current generation instead of letting them go; each generation holds the
// next one, so a list keeps alive everything parked after it was made, and
// nothing parked lives longer than the last list that may read it. With no
// list alive, nothing is parked and a header changes its values in place.
//
// Leases may be taken on several threads at once (a list is a lookup of the
// cache); parking happens on behalf of a change of the cache or of one of
// its headers, which never runs beside a lookup.

#include <QxMub/Export.h>
#include <QxMub/RefCounted_t.h>
#include <QxMub/RefPtr_t.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace QxConf {

class PolicyHeaderImpl;

class PolicyHeaderLender : public QxMubRef::RefCounted_t {
public:
    // A count of its own: whether it is held by anyone but the lender is
    // read with acquire order, so that values a list has just stopped
    // reading are changed only after its last read.
    class Generation {
    public:
        Generation() = default;
        // Releases a chain of generations nothing else holds one after the
        // other, not by recursion.
        QX_EXPORT ~Generation();
        Generation(const Generation&) = delete;
        Generation& operator=(const Generation&) = delete;
        void AddRef() const { m_refs.fetch_add(1, std::memory_order_relaxed); }
        void Release() const {
            if (m_refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
        }
        bool IsShared() const { return m_refs.load(std::memory_order_acquire) > 1; }

    private:
        friend class PolicyHeaderLender;
        mutable std::atomic<std::int32_t> m_refs{0};
        std::vector<QxMubRef::RefPtr_t<PolicyHeaderImpl>> m_parked;
        QxMubRef::RefPtr_t<Generation> m_next;
    };
    using Lease = QxMubRef::RefPtr_t<Generation>;

    PolicyHeaderLender();
    ~PolicyHeaderLender() override;
    PolicyHeaderLender(const PolicyHeaderLender&) = delete;
    PolicyHeaderLender& operator=(const PolicyHeaderLender&) = delete;

    // A lease for one list, taken before it reads any value.
    Lease TakeLease();
    // A stamp for values that became a header's own now: no list made so
    // far can have borrowed them.
    std::uint64_t Stamp() const { return m_leases.load(std::memory_order_acquire); }
    // Whether a list still alive may read values that became a header's own
    // at the stamp.
    bool MayBeBorrowed(std::uint64_t stamp) const;
    // Keeps the header (sharing the values a list may read) until the lists
    // that may read them are gone.
    void Park(QxMubRef::RefPtr_t<PolicyHeaderImpl> header);
    // Called by a list that has given its lease back: with no list alive,
    // what is parked goes now rather than at the next lease.
    void Trim();
    // How many headers the current generation keeps parked.
    std::size_t Parked();
    // Counts the changes to what the headers lend: a header's values
    // replaced, its attribute objects handed out, a header joining or
    // leaving. While the count stands, a list of the whole cache may use
    // what the last one read of the headers.
    void Changed() { m_changes.fetch_add(1, std::memory_order_acq_rel); }
    std::uint64_t Changes() const { return m_changes.load(std::memory_order_acquire); }

protected:
    void DeleteSelf() override;

private:
    std::mutex m_mutex;
    QxMubRef::RefPtr_t<Generation> m_current;
    std::atomic<std::uint64_t> m_leases{0};
    std::atomic<std::uint64_t> m_changes{0};
};

}  // namespace QxConf
