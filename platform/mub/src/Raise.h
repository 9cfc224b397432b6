#pragma once
// Raising the platform's own failures: uncatalogued error messages whose
// placeholders "%1" onward take the given texts in order.

#include <QxMub/CreateMessage.h>
#include <QxMub/String_t.h>

#include <cstring>
#include <initializer_list>

namespace QxMubInternal {

template <class Exception>
[[noreturn]] void Raise(const char* text, std::initializer_list<QxMubStr::String_t> args = {}) {
    QxMubMsg::CreateError_t message{QxMubStr::String_t(text)};
    for (const QxMubStr::String_t& arg : args) message << arg;
    throw Exception(message);
}

inline QxMubStr::String_t ErrnoText(int error) { return QxMubStr::String_t(std::strerror(error)); }

}  // namespace QxMubInternal
