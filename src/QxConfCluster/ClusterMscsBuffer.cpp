/*
 * Gets zeroed local-heap memory and locks it so that pointer and size are set together or, after a
 * failure, not at all.
 */
#include "ClusterMscsBuffer.h"

#include <QxConf/ClusterException.h>
#include <QxConf/Report.h>
#include <QxConf/Trace.h>

namespace QxConfCluster {

namespace {

[[noreturn]] void RaiseWithStep(QxMubMsg::Message_t message, unsigned stepNumber) {
    message.AddDetails(QxConf::ErrorMsg(stepNumber));
    QxConf::Raise<QxConf::ClusterException>(QxConf::GetClusterTrace(), message, 20);
}

}  // namespace

void ClusterMscsBuffer::Allocate(std::size_t bytes, unsigned stepNumber) {
    Free();
    m_memory = QxWin::LocalAlloc(QxWin::LPTR, bytes);
    if (!m_memory) RaiseWithStep(QxConf::ErrorMsg(308) << bytes << QxWin::GetLastError(), stepNumber);
    m_data = QxWin::LocalLock(m_memory);
    if (!m_data) {
        // The error code is read before Free, because the Windows calls in there could overwrite
        // the thread's last error.
        const QxWin::DWORD error = QxWin::GetLastError();
        Free();
        RaiseWithStep(QxConf::ErrorMsg(309) << error, stepNumber);
    }
    m_size = bytes;
}

void ClusterMscsBuffer::Free() noexcept {
    if (!m_memory) return;
    // Only a successful lock is undone; Allocate also comes here after a failed one.
    if (m_data) QxWin::LocalUnlock(m_memory);
    QxWin::LocalFree(m_memory);
    m_memory = nullptr;
    m_data = nullptr;
    m_size = 0;
}

}  // namespace QxConfCluster
