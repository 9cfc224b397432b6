#pragma once
// A handle built from a null pointer holds nothing; using it raises a logic
// error instead of touching a null object.

#include <QxMub/CreateMessage.h>
#include <QxMub/IllegalStateError_t.h>

#include <string>

namespace QxConf {

template <typename T>
T& HandleTarget(T* impl, const char* what) {
    if (!impl)
        throw QxMubMsg::IllegalStateError_t(
            QxMubMsg::CreateError_t(QxMubStr::String_t(std::string("The ") + what + " handle holds no object.")));
    return *impl;
}

}  // namespace QxConf
