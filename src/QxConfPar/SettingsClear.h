#pragma once
// Clears, once, either one attribute of a namespace or the whole namespace
// from a package's local settings: an object is built with the package and
// namespace names, performs one of the two and is then spent.

#include <QxMub/CharArray_t.h>
#include <QxMub/String_t.h>

namespace QxConfPar {

class SettingsClear {
public:
    SettingsClear();  // no names: not ready
    // The namespace name is the caller's byte text (UTF-8).
    SettingsClear(const QxMubStr::String_t& package, const QxMubArray::CharArray_t& nameSpace);

    // A spent (or default-built) object raises QxMubMsg::IllegalStateError_t
    // (catalog 187). Names the store refuses (not plain names) and other
    // failures of the store pass unchanged and leave the object ready.
    void ClearAttr(const QxMubArray::CharArray_t& attribute);
    void ClearNamespace();

private:
    bool m_ready = false;
    QxMubStr::String_t m_package;
    QxMubStr::String_t m_namespace;
};

}  // namespace QxConfPar
