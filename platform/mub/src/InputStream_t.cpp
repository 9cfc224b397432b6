/*
 * Builds the array read and the single-byte read on the pointer-based Read.
 */
#include <QxMub/InputStream_t.h>

#include <QxMub/IllegalArgumentError_t.h>
#include <QxMub/NumToStr.h>

#include "Raise.h"

namespace QxMubIo {

InputStream_t::~InputStream_t() = default;

long InputStream_t::Read(QxMubArray::CharArray_t& buffer, std::size_t offset, std::size_t length) {
    // Subtracting avoids the wraparound that offset + length could have; offset equal to Size()
    // passes with length 0.
    if (offset > buffer.Size() || length > buffer.Size() - offset)
        QxMubInternal::Raise<QxMubMsg::IllegalArgumentError_t>(
            "Read of %1 bytes at offset %2 does not fit an array of %3 bytes.",
            {QxMubStr::NumToStr(length), QxMubStr::NumToStr(offset), QxMubStr::NumToStr(buffer.Size())});
    return Read(buffer.Data() + offset, length);
}

int InputStream_t::Read() {
    std::uint8_t byte = 0;
    // A byte 0xFF gives 255, so -1 stays distinct.
    return Read(&byte, 1) == 1 ? byte : -1;
}

}  // namespace QxMubIo
