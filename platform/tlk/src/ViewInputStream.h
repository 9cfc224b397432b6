#pragma once
// Bytes held elsewhere (a received message) as a byte stream, without a
// copy; the bytes must outlive the stream.

#include <QxMub/InputStream_t.h>

#include <algorithm>
#include <cstring>
#include <string_view>

namespace QxTlkSoap {

class ViewInputStream : public QxMubIo::InputStream_t {
public:
    explicit ViewInputStream(std::string_view bytes) : m_bytes(bytes) {}

    using QxMubIo::InputStream_t::Read;
    long Read(void* buffer, std::size_t length) override {
        if (length == 0) return 0;
        if (m_pos >= m_bytes.size()) return -1;
        const std::size_t n = std::min(length, m_bytes.size() - m_pos);
        std::memcpy(buffer, m_bytes.data() + m_pos, n);
        m_pos += n;
        return static_cast<long>(n);
    }

private:
    std::string_view m_bytes;
    std::size_t m_pos = 0;
};

}  // namespace QxTlkSoap
