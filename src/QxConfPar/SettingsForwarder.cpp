/*
 * Offers the remote settings operations, get, set and clear, as a thin handle that passes its
 * calls on to a SettingsForwarderImpl obtained through Impl(). Overloads without options supply a
 * default-built Options, so the implementation needs only the full signatures. Options holds its
 * target and package strings in a Record defined in this source and copies them by value, so
 * changing one Options leaves its copies alone.
 */
#include <QxConfPar/SettingsForwarder.h>

#include "QxConfPar/SettingsForwarderImpl.h"
#include "policy/HandleGuard.h"

namespace QxConfPar {

using QxMubArray::CharArray_t;
using QxMubConfig::ConfigGroup_t;
using QxMubConfig::Configuration_t;
using QxMubStr::String_t;

struct SettingsForwarder::Options::Record {
    // Both strings start as empty text instead of default-built String_t objects, so an option
    // nobody set still goes out as "".
    String_t targetId{""};
    String_t package{""};
};

SettingsForwarder::Options::Options() : m_record(std::make_unique<Record>()) {}
SettingsForwarder::Options::Options(const Options& other) : m_record(std::make_unique<Record>(*other.m_record)) {}
// Copies the values into the Record already owned, so references handed out earlier by the getters
// stay valid but show the new values.
SettingsForwarder::Options& SettingsForwarder::Options::operator=(const Options& other) {
    if (this != &other) *m_record = *other.m_record;
    return *this;
}
// Defaulted here, after Record is complete, because unique_ptr needs the full type to delete it.
SettingsForwarder::Options::~Options() = default;

SettingsForwarder::Options& SettingsForwarder::Options::SetTargetID(const String_t& targetId) {
    m_record->targetId = targetId;
    return *this;
}
SettingsForwarder::Options& SettingsForwarder::Options::SetQXResourceGroup(const String_t& package) {
    m_record->package = package;
    return *this;
}
// The reference points into the Record: it lasts as long as this Options and follows later setter
// calls.
const String_t& SettingsForwarder::Options::GetTargetID() const { return m_record->targetId; }
const String_t& SettingsForwarder::Options::GetQXResourceGroup() const { return m_record->package; }

SettingsForwarder::SettingsForwarder() : m_impl(new SettingsForwarderImpl()) {}
SettingsForwarder::SettingsForwarder(const QxTlkMsg::Messenger& messenger)
    : m_impl(new SettingsForwarderImpl(messenger)) {}
SettingsForwarder::SettingsForwarder(SettingsForwarderImpl* impl) : m_impl(impl) {}
SettingsForwarder::SettingsForwarder(const SettingsForwarder& other) = default;
SettingsForwarder& SettingsForwarder::operator=(const SettingsForwarder& other) = default;
SettingsForwarder::~SettingsForwarder() = default;

// The operations below reach the implementation only through this one place, so a new method
// should call Impl() and not use m_impl directly.
SettingsForwarderImpl& SettingsForwarder::Impl() const {
    return QxConf::HandleTarget(m_impl.Get(), "settings forwarder");
}

QxTlkMsg::Messenger SettingsForwarder::GetTlkMessenger() const { return Impl().GetTlkMessenger(); }

ConfigGroup_t SettingsForwarder::Get(const String_t& host) const { return Impl().Get(host, Options()); }
ConfigGroup_t SettingsForwarder::Get(const String_t& host, const Options& options) const {
    return Impl().Get(host, options);
}
Configuration_t SettingsForwarder::Get(const String_t& host, const CharArray_t& nameSpace) const {
    return Impl().Get(host, nameSpace, Options());
}
Configuration_t SettingsForwarder::Get(const String_t& host, const CharArray_t& nameSpace,
                                       const Options& options) const {
    return Impl().Get(host, nameSpace, options);
}

void SettingsForwarder::Set(const String_t& host, const ConfigGroup_t& group) const {
    Impl().Set(host, group, Options());
}
void SettingsForwarder::Set(const String_t& host, const ConfigGroup_t& group, const Options& options) const {
    Impl().Set(host, group, options);
}
void SettingsForwarder::Set(const String_t& host, const Configuration_t& config) const {
    Impl().Set(host, config, Options());
}
void SettingsForwarder::Set(const String_t& host, const Configuration_t& config, const Options& options) const {
    Impl().Set(host, config, options);
}

void SettingsForwarder::Clear(const String_t& host, const CharArray_t& nameSpace) const {
    Impl().Clear(host, nameSpace, Options());
}
void SettingsForwarder::Clear(const String_t& host, const CharArray_t& nameSpace, const Options& options) const {
    Impl().Clear(host, nameSpace, options);
}
// The type of the third argument decides the scope: a CharArray_t names one attribute to clear,
// while an Options in that position selects the overload that clears the whole namespace.
void SettingsForwarder::Clear(const String_t& host, const CharArray_t& nameSpace,
                              const CharArray_t& attribute) const {
    Impl().Clear(host, nameSpace, attribute, Options());
}
void SettingsForwarder::Clear(const String_t& host, const CharArray_t& nameSpace, const CharArray_t& attribute,
                              const Options& options) const {
    Impl().Clear(host, nameSpace, attribute, options);
}

}  // namespace QxConfPar
