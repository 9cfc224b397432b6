#include <QxConf/PolicyHeaderLender.h>

#include <QxConf/PolicyHeaderImpl.h>

#include <utility>

namespace QxConf {

PolicyHeaderLender::Generation::~Generation() {
    QxMubRef::RefPtr_t<Generation> next = std::move(m_next);
    while (next && !next->IsShared()) {
        QxMubRef::RefPtr_t<Generation> after = std::move(next->m_next);
        next = std::move(after);
    }
}

PolicyHeaderLender::PolicyHeaderLender() : m_current(new Generation()) {}

PolicyHeaderLender::~PolicyHeaderLender() = default;

void PolicyHeaderLender::DeleteSelf() { delete this; }

PolicyHeaderLender::Lease PolicyHeaderLender::TakeLease() {
    const std::lock_guard<std::mutex> lock(m_mutex);
    // What was parked so far stays with the lists made before this one.
    if (!m_current->IsShared()) {
        m_current->m_parked.clear();
    } else if (!m_current->m_parked.empty()) {
        QxMubRef::RefPtr_t<Generation> next(new Generation());
        m_current->m_next = next;
        m_current = std::move(next);
    }
    m_leases.fetch_add(1, std::memory_order_acq_rel);
    return m_current;
}

bool PolicyHeaderLender::MayBeBorrowed(std::uint64_t stamp) const {
    // The lender holds its current generation once; every other reference
    // is a list's, or an older generation's that a list holds.
    return Stamp() != stamp && m_current->IsShared();
}

void PolicyHeaderLender::Park(QxMubRef::RefPtr_t<PolicyHeaderImpl> header) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_current->m_parked.push_back(std::move(header));
}

void PolicyHeaderLender::Trim() {
    std::vector<QxMubRef::RefPtr_t<PolicyHeaderImpl>> released;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_current->IsShared()) released.swap(m_current->m_parked);
    }
}

std::size_t PolicyHeaderLender::Parked() {
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_current->m_parked.size();
}

}  // namespace QxConf
