/*
 * Reads policy data from a byte array and checks each count, name and length against the bytes
 * left before relying on it. Damaged input ends in an IOException_t that tells the byte position
 * and the values found. The read methods share one position, so they must be called in the order
 * in which the data was laid out.
 */
#include <QxConf/PolicyArrayReader.h>

#include <QxConf/ConfBase.h>
#include <QxConf/PlainName.h>

#include <QxMub/Configuration_t.h>
#include <QxMub/CreateMessage.h>
#include <QxMub/IOException_t.h>
#include <QxMub/NumToStr.h>
#include <QxMub/TextEscape.h>

#include <limits>
#include <utility>

namespace QxConf {

using QxMubArray::CharArray_t;
using QxMubStr::NumToStr;
using QxMubStr::String_t;

namespace {

[[noreturn]] void Damaged(const QxMubMsg::Message_t& message) { throw QxMubIo::IOException_t(message); }

QxMubMsg::CreateError_t Error(const char* text) { return QxMubMsg::CreateError_t(String_t(text)); }

}  // namespace

std::size_t PolicyArrayReader::GetMaxSize() {
    try {
        return GetMaxSize(ConfBase::Get_NS_ConfServer().Open());
    } catch (const QxMubMsg::Exception_t&) {
        // An unreadable setting must not open the door wider than the default.
    }
    return kDefaultMaxSize;
}

// A missing, zero or negative setting gives the default, so the size limit cannot be switched off
// by configuration.
std::size_t PolicyArrayReader::GetMaxSize(const QxMubConfig::Configuration_t& server) {
    const int value = server.GetInt(kMaxSizeKey, 0);
    return value > 0 ? static_cast<std::size_t>(value) : kDefaultMaxSize;
}

void PolicyArrayReader::CheckSize(std::size_t size) { CheckAgainst(size, GetMaxSize()); }

void PolicyArrayReader::CheckSize(std::size_t size, const QxMubConfig::Configuration_t& server) {
    CheckAgainst(size, GetMaxSize(server));
}

// A size equal to the cap still passes.
void PolicyArrayReader::CheckAgainst(std::size_t size, std::size_t cap) {
    if (size > cap)
        Damaged(Error("The policy data of %1 bytes is larger than the %2 bytes that \"%3\" of \"conf.server\" "
                      "allows.")
                << NumToStr(static_cast<unsigned long long>(size)) << NumToStr(static_cast<unsigned long long>(cap))
                << kMaxSizeKey);
}

PolicyArrayReader::PolicyArrayReader(const CharArray_t& bytes)
    : m_size(bytes.Size()), m_source(bytes), m_bytes(bytes), m_data(m_bytes) {}

// The size must be taken before the move empties the argument, and m_kept must be filled before
// the members that read from it. Members are initialised in declaration order, so the class has to
// declare them in this order.
PolicyArrayReader::PolicyArrayReader(CharArray_t&& bytes)
    : m_size(bytes.Size()), m_kept(std::move(bytes)), m_source(m_kept), m_bytes(m_kept), m_data(m_bytes) {}

// Checks without consuming anything: with 2 bytes left, a need of 4 throws and the position stays
// where it was.
void PolicyArrayReader::Need(std::size_t bytes, const char* what) const {
    if (bytes > Available())
        Damaged(Error("The policy data ends at byte %1 where the %2 is due (%3 bytes needed, %4 left).")
                << NumToStr(static_cast<unsigned long long>(Offset())) << what
                << NumToStr(static_cast<unsigned long long>(bytes))
                << NumToStr(static_cast<unsigned long long>(Available())));
}

std::int32_t PolicyArrayReader::ReadInt32(const char* what) {
    Need(4, what);
    return m_data.ReadInt32();
}

// Reads through a stream of its own, so the position of m_data does not move.
std::int32_t PolicyArrayReader::PeekInt32(const char* what) const {
    Need(4, what);
    // Decoded by the platform's own data stream, over the four bytes in place.
    QxMubIo::ByteViewInputStream_t four(m_source.Data() + Offset(), 4);
    QxMubIo::DataInputStream_t data(four);
    return data.ReadInt32();
}

// Dividing the bytes left avoids the overflow that multiplying the count could cause. With 30
// bytes left after the count and entries of at least 12, a count of 2 passes and 3 throws. The
// least value must not be negative, because it keeps negative counts away from the unsigned cast.
std::int32_t PolicyArrayReader::ReadCount(const char* what, std::int32_t least, std::size_t entrySize) {
    // Taken before the read, so that the message points at the count itself and not behind it.
    const std::size_t at = Offset();
    const std::int32_t count = ReadInt32(what);
    if (count < least || static_cast<std::size_t>(count) > Available() / entrySize)
        Damaged(Error("The policy data holds a %1 of %2 at byte %3, where at least %4 and, with the %5 bytes "
                      "left, at most %6 are possible.")
                << what << NumToStr(count) << NumToStr(static_cast<unsigned long long>(at)) << NumToStr(least)
                << NumToStr(static_cast<unsigned long long>(Available()))
                << NumToStr(static_cast<unsigned long long>(Available() / entrySize)));
    return count;
}

std::int32_t PolicyArrayReader::ReadPolicyCount() { return ReadCount("policy count", 0, kMinArraySize); }

// Unlike the policy count, which may be 0, a file count must be at least 1.
std::int32_t PolicyArrayReader::ReadFileCount() { return ReadCount("file count", 1, kMinFileEntrySize); }

String_t PolicyArrayReader::ReadFileName() {
    const std::size_t at = Offset();
    // Only peeked, because ReadUTF16String reads the length again itself.
    const std::int32_t units = PeekInt32("file name");
    if (units < 1 || units > kMaxNameUnits)
        Damaged(Error("The policy data holds a file name of %1 characters at byte %2; a name has 1 to %3.")
                << NumToStr(units) << NumToStr(static_cast<unsigned long long>(at)) << NumToStr(kMaxNameUnits));
    // Four bytes of length plus two per unit: a name of 3 units needs 10 bytes.
    Need(4 + 2 * static_cast<std::size_t>(units), "file name");
    const String_t name = m_data.ReadUTF16String();
    if (!PlainName::IsPlain(name))
        Damaged(Error("The policy data holds the file name '%1' at byte %2, which is not a plain file name.")
                << QxMubStr::EscapeControl(name) << NumToStr(static_cast<unsigned long long>(at)));
    return name;
}

// A length of 0 is accepted and stands for an empty file.
std::int32_t PolicyArrayReader::ReadLength() {
    const std::size_t at = Offset();
    const std::int32_t length = ReadInt32("file length");
    if (length < 0 || static_cast<std::size_t>(length) > Available())
        Damaged(Error("The policy data holds a file length of %1 at byte %2, where %3 bytes are left.")
                << NumToStr(length) << NumToStr(static_cast<unsigned long long>(at))
                << NumToStr(static_cast<unsigned long long>(Available())));
    return length;
}

CharArray_t PolicyArrayReader::ReadContent(std::int32_t length) {
    // A negative length becomes the largest size, which Need then refuses, instead of slipping
    // through as a small number.
    const std::size_t size = length < 0 ? std::numeric_limits<std::size_t>::max() : static_cast<std::size_t>(length);
    // Must come before Resize, so that a false length cannot cause a huge allocation.
    Need(size, "file content");
    CharArray_t content;
    content.Resize(size);
    if (size > 0) m_data.ReadFully(content.Data(), size);
    return content;
}

void PolicyArrayReader::SkipContent(std::int32_t length) {
    const std::size_t size = length < 0 ? std::numeric_limits<std::size_t>::max() : static_cast<std::size_t>(length);
    Need(size, "file content");
    // m_data reads through m_bytes, so skipping here also moves the next read.
    m_bytes.Skip(size);
}

// Copies the bytes from an earlier offset up to the current position: 15 bytes for offset 10 at
// position 25. An offset beyond the position gives an empty array, as the unsigned subtraction
// would wrap around.
CharArray_t PolicyArrayReader::CopySince(std::size_t offset) const {
    const std::size_t end = Offset();
    if (offset > end) return CharArray_t();
    return CharArray_t(m_source.Data() + offset, end - offset);
}

}  // namespace QxConf
