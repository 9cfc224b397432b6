#pragma once
// How the Microsoft cluster adapter turns the wide texts of the cluster
// interface into the library's texts and back. The interface's buffers
// come from outside: a text is read up to its NUL or the buffer's end,
// never further, and a unit sequence that is no valid UTF-16 cannot break
// the conversion.
//
// Private to the cluster component (and its tests and fuzz target).

#include <QxMub/String_t.h>
#include <QxWin/Kernel.h>

#include <cstddef>
#include <limits>
#include <string>

namespace QxConfCluster::MscsText {

// The text up to its NUL or maxChars units, whichever comes first.
QxMubStr::String_t FromWide(const QxWin::WCHAR* text,
                            std::size_t maxChars = std::numeric_limits<std::size_t>::max());

// A name from outside, converted without the locale, so no character is lost.
inline std::u16string ToWide(const QxMubStr::String_t& text) { return text.ToUTF16(); }

}  // namespace QxConfCluster::MscsText
