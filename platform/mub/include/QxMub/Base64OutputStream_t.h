#pragma once
// Writes the Base64 form (RFC 4648, padded, on one line) of the bytes
// written to it into another stream. Close writes the last, padded group
// and closes the wrapped stream; Flush passes on only complete groups.
//
// EncodeAll writes the same text for bytes that are all at hand, in one
// pass and without closing the target; Encode writes it into memory.

#include <QxMub/OutputStream_t.h>

#include <cstddef>
#include <cstdint>

namespace QxMubIo {

class Base64OutputStream_t : public OutputStream_t {
public:
    explicit Base64OutputStream_t(OutputStream_t& out);

    using OutputStream_t::Write;
    void Write(const void* data, std::size_t length) override;
    void Flush() override;
    void Close() override;

    // The Base64 text of data, padded, into out; out stays open.
    static void EncodeAll(const void* data, std::size_t length, OutputStream_t& out);
    // The same text into text, which has room for EncodedLength(length).
    static void Encode(const void* data, std::size_t length, char* text);
    // The length of the text of length bytes.
    static constexpr std::size_t EncodedLength(std::size_t length) { return (length + 2) / 3 * 4; }

private:
    OutputStream_t& m_out;
    std::uint8_t m_pending[3] = {};
    std::size_t m_pendingCount = 0;
    bool m_closed = false;
};

}  // namespace QxMubIo
