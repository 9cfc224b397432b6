/*
 * Gives typed access to one named section of attributes, held as an Ini::Section behind a shared
 * pointer. The getters look a name up in the section and hand out the stored text or a fallback;
 * GetBool and GetInt parse that text anew at each call, so no parsed value is kept. SetAttrValue
 * writes through the same pointer, so the change is seen wherever the section is shared.
 */
#include <QxMub/Configuration_t.h>

#include "ConfigIni.h"

#include <QxMub/CreateMessage.h>
#include <QxMub/IllegalArgumentError_t.h>

#include <charconv>
#include <string_view>

namespace QxMubConfig {
namespace {

// Folds only `a`, and only in ASCII, so `b` must already be lower case: ("YES", "yes") matches,
// ("yes", "YES") does not.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char c = a[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != b[i]) return false;
    }
    return true;
}

}  // namespace

Configuration_t::Configuration_t() : m_body(std::make_shared<Ini::Section>()) {}

Configuration_t::Configuration_t(const QxMubStr::String_t& nameSpace)
    : m_body(std::make_shared<Ini::Section>(Ini::Section{nameSpace.Str(), {}})) {}

Configuration_t::Configuration_t(std::shared_ptr<Ini::Section> body) : m_body(std::move(body)) {}

QxMubStr::String_t Configuration_t::GetNamespace() const { return QxMubStr::String_t(m_body->name); }

int Configuration_t::GetAttrCount() const { return static_cast<int>(m_body->attrs.size()); }

void Configuration_t::GetAttr(int index, QxMubStr::String_t& name, QxMubStr::String_t& value) const {
    // Checked while still signed, since the cast below would turn -1 into a huge index.
    if (index < 0 || index >= GetAttrCount()) {
        QxMubMsg::CreateError_t msg(QxMubStr::String_t("Attribute index %1 is out of range for namespace '%2'."));
        msg << index << m_body->name;
        throw QxMubMsg::IllegalArgumentError_t(msg);
    }
    const auto& attr = m_body->attrs[static_cast<std::size_t>(index)];
    name = QxMubStr::String_t(attr.first);
    value = QxMubStr::String_t(attr.second);
}

// An absent name overwrites `value` too, with a default-constructed string; the result tells it
// from an attribute that is present but empty.
bool Configuration_t::GetAttrValue(const QxMubStr::String_t& name, QxMubStr::String_t& value) const {
    const std::string* found = m_body->Find(name.Str());
    value = found ? QxMubStr::String_t(*found) : QxMubStr::String_t();
    return found != nullptr;
}

QxMubStr::String_t Configuration_t::GetValue(const QxMubStr::String_t& name) const {
    return GetValue(name, QxMubStr::String_t());
}

QxMubStr::String_t Configuration_t::GetValue(const QxMubStr::String_t& name, const QxMubStr::String_t& fallback) const {
    const std::string* found = m_body->Find(name.Str());
    return found ? QxMubStr::String_t(*found) : fallback;
}

bool Configuration_t::GetBool(const QxMubStr::String_t& name, bool fallback) const {
    const std::string* found = m_body->Find(name.Str());
    if (found == nullptr) return fallback;
    const std::string_view v = Ini::Trim(*found);
    for (const char* yes : {"true", "yes", "on", "1"})
        if (EqualsIgnoringCase(v, yes)) return true;
    for (const char* no : {"false", "no", "off", "0"})
        if (EqualsIgnoringCase(v, no)) return false;
    // Text that is neither a yes nor a no word, such as "maybe", counts like an absent attribute.
    return fallback;
}

int Configuration_t::GetInt(const QxMubStr::String_t& name, int fallback) const {
    const std::string* found = m_body->Find(name.Str());
    if (found == nullptr) return fallback;
    std::string_view v = Ini::Trim(*found);
    // from_chars accepts a minus sign but no plus, so "+5" needs this step to give 5.
    if (!v.empty() && v.front() == '+') v.remove_prefix(1);
    int result = 0;
    const auto [end, error] = std::from_chars(v.data(), v.data() + v.size(), result);
    // The whole text must be one number in the range of int: "12x" stops early, "99999999999" is
    // out of range, and both give the fallback.
    if (v.empty() || error != std::errc() || end != v.data() + v.size()) return fallback;
    return result;
}

void Configuration_t::SetAttrValue(const QxMubStr::String_t& name, const QxMubStr::String_t& value) {
    m_body->Set(name.Str(), value.Str());
}

}  // namespace QxMubConfig
