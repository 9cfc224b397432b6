#pragma once
// Closes an opened registry key when the scope ends.

#include <QxWin/Registry.h>

namespace QxMubPtr {

class AutoWin32RegKeyHandle_t {
public:
    AutoWin32RegKeyHandle_t() = default;
    explicit AutoWin32RegKeyHandle_t(QxWin::HKEY key) : m_key(key) {}
    ~AutoWin32RegKeyHandle_t() { Close(); }
    AutoWin32RegKeyHandle_t(const AutoWin32RegKeyHandle_t&) = delete;
    AutoWin32RegKeyHandle_t& operator=(const AutoWin32RegKeyHandle_t&) = delete;

    QxWin::HKEY Get() const { return m_key; }
    // For the out-parameter of RegOpenKeyExA; closes a key held before.
    QxWin::HKEY* Receive() {
        Close();
        return &m_key;
    }
    void Close() {
        if (m_key) QxWin::RegCloseKey(m_key);
        m_key = nullptr;
    }

private:
    QxWin::HKEY m_key = nullptr;
};

}  // namespace QxMubPtr
