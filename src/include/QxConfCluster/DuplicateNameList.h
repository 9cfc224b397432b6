#pragma once
// The instance names that occur more than once (within one application,
// or across applications), as the application loader lists them: one text
// that starts with the separator and holds each name followed by the
// separator ("~@$#%~" as the loader sets it). Never filled, both texts are
// empty and the list holds no name.

#include <QxMub/Export.h>
#include <QxMub/String_t.h>

namespace QxConfCluster {

class QX_EXPORT DuplicateNameList {
public:
    const QxMubStr::String_t& GetDuplicateList() const { return m_list; }
    void SetDuplicateList(const QxMubStr::String_t& list) { m_list = list; }
    const QxMubStr::String_t& GetSeparator() const { return m_separator; }
    void SetSeparator(const QxMubStr::String_t& separator) { m_separator = separator; }

    // True when the list holds the name as one of its entries (a name that
    // only ends another entry is not held).
    bool Holds(const QxMubStr::String_t& name) const;
    // When the list holds a name, sets text to the list with each separator
    // replaced by ", ", the first and the last by a blank (" a, b "), and
    // answers true; else leaves text alone and answers false.
    bool Display(QxMubStr::String_t& text) const;

private:
    QxMubStr::String_t m_list;
    QxMubStr::String_t m_separator;
};

}  // namespace QxConfCluster
