#pragma once
// A buffer of the Windows local heap (zero-initialised fixed memory) for
// the variable-length answers of the cluster interface, released when the
// item it serves is done.

#include <QxWin/Kernel.h>

#include <cstddef>

namespace QxConfCluster {

class ClusterMscsBuffer {
public:
    ClusterMscsBuffer() = default;
    ~ClusterMscsBuffer() { Free(); }
    ClusterMscsBuffer(const ClusterMscsBuffer&) = delete;
    ClusterMscsBuffer& operator=(const ClusterMscsBuffer&) = delete;

    // Replaces what the buffer held by bytes zero bytes. A failure raises
    // QxConf::ClusterException 308 (allocation) or 309 (lock), each with
    // the message stepNumber, which names the query step, as detail.
    void Allocate(std::size_t bytes, unsigned stepNumber);
    // Room for chars wide characters, the terminating NUL included.
    void AllocateChars(std::size_t chars, unsigned stepNumber) { Allocate(chars * sizeof(QxWin::WCHAR), stepNumber); }
    void Free() noexcept;

    void* Data() const { return m_data; }
    std::size_t Size() const { return m_size; }
    QxWin::WCHAR* Chars() const { return static_cast<QxWin::WCHAR*>(m_data); }
    std::size_t CharCount() const { return m_size / sizeof(QxWin::WCHAR); }

private:
    QxWin::HLOCAL m_memory = nullptr;
    void* m_data = nullptr;
    std::size_t m_size = 0;
};

}  // namespace QxConfCluster
