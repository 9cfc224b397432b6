#pragma once
// Decimal text of an integer.

#include <QxMub/String_t.h>

#include <concepts>
#include <string>

namespace QxMubStr {

template <std::integral T>
    requires(!std::same_as<T, bool>)
String_t NumToStr(T value) {
    return String_t(std::to_string(value));
}

}  // namespace QxMubStr
