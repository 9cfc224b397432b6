#pragma once
// The attributes (name and value texts) of one configuration namespace.
//
// A handle: copies share one body, so a configuration taken out of a group
// with ConfigGroup_t::GetConfig and then changed is changed in the group.
// A configuration opened from a namespace is a snapshot; changing it
// changes nothing stored (build a ConfigUpdate_t for that). Not locked:
// share a body between threads only for reading.

#include <QxMub/Export.h>
#include <QxMub/String_t.h>

#include <memory>

namespace QxMubConfig {

namespace Ini { struct Section; }

class QX_EXPORT Configuration_t {
public:
    Configuration_t();  // no namespace name, no attributes
    explicit Configuration_t(const QxMubStr::String_t& nameSpace);

    QxMubStr::String_t GetNamespace() const;

    int GetAttrCount() const;
    // Name and value of the attribute at index, 0 to GetAttrCount() - 1, in
    // the order the attributes were first set; a bad index raises
    // QxMubMsg::IllegalArgumentError_t.
    void GetAttr(int index, QxMubStr::String_t& name, QxMubStr::String_t& value) const;

    // The value of an attribute; false (and value null) when it is missing.
    bool GetAttrValue(const QxMubStr::String_t& name, QxMubStr::String_t& value) const;
    // The value, or a null text when the attribute is missing.
    QxMubStr::String_t GetValue(const QxMubStr::String_t& name) const;
    QxMubStr::String_t GetValue(const QxMubStr::String_t& name, const QxMubStr::String_t& fallback) const;
    // "true", "yes", "on", "1" (any case, blanks around ignored) are true;
    // "false", "no", "off", "0" false; anything else, or a missing
    // attribute, gives the fallback.
    bool GetBool(const QxMubStr::String_t& name, bool fallback = false) const;
    // A decimal integer (blanks around and a sign allowed); anything else,
    // or a missing attribute, gives the fallback.
    int GetInt(const QxMubStr::String_t& name, int fallback = 0) const;

    // Sets or replaces an attribute; a null value is stored as "".
    void SetAttrValue(const QxMubStr::String_t& name, const QxMubStr::String_t& value);

protected:
    friend class ConfigGroup_t;
    friend class ConfigStore;
    explicit Configuration_t(std::shared_ptr<Ini::Section> body);
    const Ini::Section& Body() const { return *m_body; }

private:
    std::shared_ptr<Ini::Section> m_body;
};

}  // namespace QxMubConfig
