#pragma once
// Reads the fields of a policy array or a policy package (layouts: see
// PolicyUtil.h) from bytes that came from outside.
//
// Every count, name and length is checked against the bytes that are left
// before anything is read or allocated for it, and the whole block is
// capped by key "MAX_POLICY_ARRAY_SIZE" of "conf.server" (bytes; default
// 64 MiB). A violation, or bytes that end before a field is complete,
// raises QxMubIo::IOException_t (runtime family) with a text that says
// what is wrong and where; the install turns it into its unpacking error.
//
// File names are plain names (no directory part, not "." or ".."), at most
// kMaxNameUnits UTF-16 units long, so that a name can only ever name a file
// directly in the directory it is unpacked into.
//
// Internal to the library (and its tests and fuzz targets).

#include <QxMub/CharArray_t.h>
#include <QxMub/ByteViewInputStream_t.h>
#include <QxMub/Configuration_t.h>
#include <QxMub/DataInputStream_t.h>
#include <QxMub/String_t.h>

#include <cstddef>
#include <cstdint>

namespace QxConf {

class PolicyArrayReader {
public:
    // The smallest file entry: a name count, one name unit, a length.
    static constexpr std::size_t kMinFileEntrySize = 4 + 2 + 4;
    // The smallest policy array: a file count and one file entry.
    static constexpr std::size_t kMinArraySize = 4 + kMinFileEntrySize;
    static constexpr std::int32_t kMaxNameUnits = 255;
    static constexpr std::size_t kDefaultMaxSize = std::size_t{64} << 20;
    static constexpr const char* kMaxSizeKey = "MAX_POLICY_ARRAY_SIZE";

    // The cap, read afresh from "conf.server" (or taken from the caller's
    // view of it); a missing, non-positive or unreadable value gives the
    // default.
    static std::size_t GetMaxSize();
    static std::size_t GetMaxSize(const QxMubConfig::Configuration_t& server);
    // Raises when a block of that size is above the cap.
    static void CheckSize(std::size_t size);
    static void CheckSize(std::size_t size, const QxMubConfig::Configuration_t& server);

    // Reads the bytes from their start; the caller keeps them alive and
    // unchanged while the reader is in use.
    explicit PolicyArrayReader(const QxMubArray::CharArray_t& bytes);
    // A temporary array is kept by the reader.
    explicit PolicyArrayReader(QxMubArray::CharArray_t&& bytes);
    PolicyArrayReader(const PolicyArrayReader&) = delete;
    PolicyArrayReader& operator=(const PolicyArrayReader&) = delete;

    // Bytes not read yet.
    std::size_t Available() const { return m_bytes.Available(); }
    // Where the next read starts, counted from the start of the bytes.
    std::size_t Offset() const { return m_size - Available(); }
    // A copy of the bytes from the offset up to where the next read starts
    // (none for an offset past that).
    QxMubArray::CharArray_t CopySince(std::size_t offset) const;
    // True when every byte has been read.
    bool AtEnd() const { return Available() == 0; }

    // A policy count: not negative, and no more policies than the bytes
    // left can hold.
    std::int32_t ReadPolicyCount();
    // A file count: at least 1 (the header XML comes first), and no more
    // files than the bytes left can hold.
    std::int32_t ReadFileCount();
    // A file name: a plain name of 1 to kMaxNameUnits units.
    QxMubStr::String_t ReadFileName();
    // A file length: not negative and not more than the bytes left.
    std::int32_t ReadLength();
    // The content of a file of that length (as ReadLength answered it).
    QxMubArray::CharArray_t ReadContent(std::int32_t length);
    // Passes over the content of a file of that length.
    void SkipContent(std::int32_t length);

    // The stream the fields come from, at the next field: for readers that
    // take the content themselves (they must take exactly the length that
    // ReadLength answered).
    QxMubIo::InputStream_t& GetStream() { return m_data; }

private:
    static void CheckAgainst(std::size_t size, std::size_t cap);
    std::int32_t ReadCount(const char* what, std::int32_t least, std::size_t entrySize);
    std::int32_t ReadInt32(const char* what);
    std::int32_t PeekInt32(const char* what) const;
    void Need(std::size_t bytes, const char* what) const;

    std::size_t m_size;
    // Empty unless the reader was given a temporary.
    QxMubArray::CharArray_t m_kept;
    const QxMubArray::CharArray_t& m_source;
    QxMubIo::ByteViewInputStream_t m_bytes;
    QxMubIo::DataInputStream_t m_data;
};

}  // namespace QxConf
