/*
 * Decodes big-endian integers, length-prefixed UTF-16 texts and text lines from another input
 * stream. ReadInt32 and ReadUTF16String go through ReadFully, which turns a stream that ends too
 * soon into an EOFException_t. Nothing is buffered between calls, so the values must be read in
 * the order in which they were written.
 */
#include <QxMub/DataInputStream_t.h>

#include <QxMub/EOFException_t.h>
#include <QxMub/NumToStr.h>

#include "Raise.h"

#include <algorithm>
#include <string>
#include <vector>

namespace QxMubIo {

using QxMubInternal::Raise;

namespace {
// Strings are read in pieces of this size, so that memory follows the data.
constexpr std::size_t kPiece = 64 * 1024;
}

DataInputStream_t::DataInputStream_t(InputStream_t& in) : m_in(in) {}

long DataInputStream_t::Read(void* buffer, std::size_t length) { return m_in.Read(buffer, length); }

void DataInputStream_t::Close() { m_in.Close(); }

void DataInputStream_t::ReadFully(void* buffer, std::size_t length) {
    char* bytes = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < length) {
        // One read may bring fewer bytes than asked for, so the next goes on where it stopped.
        // Zero is taken as the end too, or the loop could spin forever.
        long n = m_in.Read(bytes + done, length - done);
        if (n <= 0)
            Raise<EOFException_t>("The data stream ended after %1 of %2 bytes.",
                                  {QxMubStr::NumToStr(done), QxMubStr::NumToStr(length)});
        done += static_cast<std::size_t>(n);
    }
}

std::int32_t DataInputStream_t::ReadInt32() {
    std::uint8_t b[4];
    ReadFully(b, sizeof b);
    // The first byte is the most significant: 00 00 01 02 gives 258. Unsigned values keep the
    // shift by 24 clear of the sign bit.
    std::uint32_t v = (std::uint32_t(b[0]) << 24) | (std::uint32_t(b[1]) << 16) |
                      (std::uint32_t(b[2]) << 8) | std::uint32_t(b[3]);
    return static_cast<std::int32_t>(v);
}

QxMubStr::String_t DataInputStream_t::ReadUTF16String() {
    std::int32_t count = ReadInt32();
    if (count < 0)
        Raise<IOException_t>("The data stream holds a text of negative length %1.", {QxMubStr::NumToStr(count)});
    // The prefix counts UTF-16 units, not bytes: 3 means that 6 bytes follow.
    std::size_t remaining = static_cast<std::size_t>(count) * 2;
    std::vector<std::uint8_t> bytes;
    while (remaining > 0) {
        // A claimed 1,000,000 units with no data behind them costs one piece of 64 KiB before
        // ReadFully throws.
        std::size_t piece = std::min(remaining, kPiece);
        std::size_t at = bytes.size();
        bytes.resize(at + piece);
        ReadFully(bytes.data() + at, piece);
        remaining -= piece;
    }
    std::u16string units(bytes.size() / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<char16_t>((bytes[2 * i] << 8) | bytes[2 * i + 1]);
    return QxMubStr::String_t::FromUTF16(units);
}

QxMubStr::String_t DataInputStream_t::ReadLine() {
    std::string line;
    bool any = false;
    for (;;) {
        int c = m_in.Read();
        if (c < 0) break;
        // Set for a bare newline too, so an empty line returns an empty text and only a stream
        // with no byte left throws.
        any = true;
        if (c == '\n') break;
        if (line.size() >= kMaxLineLength)
            Raise<IOException_t>("A line of the stream is longer than %1 bytes.",
                                 {QxMubStr::NumToStr(kMaxLineLength)});
        line += static_cast<char>(c);
    }
    if (!any) Raise<EOFException_t>("The stream has ended.");
    // One carriage return is dropped, also from a last line that has no newline: "ab\r\n" gives
    // "ab".
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return QxMubStr::String_t(std::move(line));
}

}  // namespace QxMubIo
