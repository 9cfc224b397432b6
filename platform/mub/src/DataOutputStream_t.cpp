/*
 * Writes integers and texts to another output stream in the big-endian form that DataInputStream_t
 * reads back. A text goes out as its count of UTF-16 units and then two bytes for each unit.
 */
#include <QxMub/DataOutputStream_t.h>

#include <QxMub/IOException_t.h>
#include <QxMub/NumToStr.h>

#include "Raise.h"

#include <limits>
#include <string>

namespace QxMubIo {

DataOutputStream_t::DataOutputStream_t(OutputStream_t& out) : m_out(out) {}

void DataOutputStream_t::Write(const void* data, std::size_t length) { m_out.Write(data, length); }

void DataOutputStream_t::Flush() { m_out.Flush(); }

void DataOutputStream_t::Close() { m_out.Close(); }

void DataOutputStream_t::WriteInt32(std::int32_t value) {
    std::uint32_t v = static_cast<std::uint32_t>(value);
    std::uint8_t bytes[4] = {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
                             static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
    m_out.Write(bytes, sizeof bytes);
}

void DataOutputStream_t::WriteUTF16String(const QxMubStr::String_t& text) {
    std::u16string units = text.ToUTF16();
    // The count must fit the signed prefix. Checking before the first write means that a refused
    // text leaves nothing in the stream.
    if (units.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        QxMubInternal::Raise<IOException_t>("A text of %1 characters is too long for a data stream.",
                                            {QxMubStr::NumToStr(units.size())});
    std::string bytes;
    bytes.reserve(units.size() * 2);
    for (char16_t u : units) {
        // High byte first: the unit 0x20AC goes out as 20 AC. A character that needs a surrogate
        // pair takes two units and counts as two.
        bytes += static_cast<char>(u >> 8);
        bytes += static_cast<char>(u & 0xFF);
    }
    WriteInt32(static_cast<std::int32_t>(units.size()));
    m_out.Write(bytes.data(), bytes.size());
}

}  // namespace QxMubIo
