/*
 * Checks an array range and passes it on to the pointer-based Write.
 */
#include <QxMub/OutputStream_t.h>

#include <QxMub/IllegalArgumentError_t.h>
#include <QxMub/NumToStr.h>

#include "Raise.h"

namespace QxMubIo {

OutputStream_t::~OutputStream_t() = default;

void OutputStream_t::Write(const QxMubArray::CharArray_t& bytes, std::size_t offset, std::size_t length) {
    // The offset is tested first, so the subtraction cannot go below zero. For 10 bytes, offset 8
    // with length 3 is refused, since 3 exceeds 2.
    if (offset > bytes.Size() || length > bytes.Size() - offset)
        QxMubInternal::Raise<QxMubMsg::IllegalArgumentError_t>(
            "Write of %1 bytes at offset %2 does not fit an array of %3 bytes.",
            {QxMubStr::NumToStr(length), QxMubStr::NumToStr(offset), QxMubStr::NumToStr(bytes.Size())});
    Write(bytes.Data() + offset, length);
}

}  // namespace QxMubIo
