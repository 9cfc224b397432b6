#pragma once
// Writes the Base64 form (RFC 4648, padded, on one line) of the bytes
// written to it into another stream. Close writes the last, padded group
// and closes the wrapped stream; Flush passes on only complete groups.

#include <QxMub/OutputStream_t.h>

#include <cstdint>

namespace QxMubIo {

class Base64OutputStream_t : public OutputStream_t {
public:
    explicit Base64OutputStream_t(OutputStream_t& out);

    using OutputStream_t::Write;
    void Write(const void* data, std::size_t length) override;
    void Flush() override;
    void Close() override;

private:
    void Encode(const std::uint8_t* data, std::size_t length);

    OutputStream_t& m_out;
    std::uint8_t m_pending[3] = {};
    std::size_t m_pendingCount = 0;
    bool m_closed = false;
};

}  // namespace QxMubIo
