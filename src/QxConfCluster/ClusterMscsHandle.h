#pragma once
// An open handle of the cluster interface (node, group, resource or one of
// the enumerations), closed with its close function when the scope ends
// unless it was closed before. The close result is not looked at: nothing
// is done with a handle after it.

#include <QxWin/ClusApi.h>
#include <QxWin/Kernel.h>

#include <cstddef>
#include <cstdint>

namespace QxConfCluster {

template <typename H, typename R>
class ClusterMscsHandle {
public:
    using CloseFn = R(QXWIN_API*)(H);

    // Keeps the thread's last error when the open gave no handle, so that
    // the step that needed the handle can report it.
    ClusterMscsHandle(H handle, CloseFn close)
        : m_handle(handle), m_close(close), m_openError(handle ? 0 : QxWin::GetLastError()) {}
    // No handle, because what it would have been opened on is missing.
    ClusterMscsHandle(std::nullptr_t, CloseFn close, std::uint32_t openError)
        : m_handle(nullptr), m_close(close), m_openError(openError) {}
    ~ClusterMscsHandle() { Close(); }
    ClusterMscsHandle(const ClusterMscsHandle&) = delete;
    ClusterMscsHandle& operator=(const ClusterMscsHandle&) = delete;

    H Get() const { return m_handle; }
    explicit operator bool() const { return m_handle != nullptr; }
    std::uint32_t OpenError() const { return m_openError; }

    void Close() noexcept {
        if (m_handle && m_close) m_close(m_handle);
        m_handle = nullptr;
    }

private:
    H m_handle;
    CloseFn m_close;
    std::uint32_t m_openError;
};

}  // namespace QxConfCluster
