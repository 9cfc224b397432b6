#pragma once
// The object behind SettingsForwarder handles: the request transport, and
// the one "configOp" request each settings operation becomes. See
// SettingsForwarder.h for the operations and their failures.
//
// Private to the library (and its tests).

#include <QxConfPar/SettingsForwarder.h>

#include <QxMub/RefCounted_t.h>

#include <cstdint>
#include <memory>

namespace QxConf { class RequestTransport; }

namespace QxConfPar {

class SettingsForwarderImpl : public QxMubRef::RefCounted_t {
public:
    // The value a clear-attribute request carries for the attribute.
    static constexpr const char* kDeleteValue = "DELETE_THIS_ATTRIBUTE";

    // With a send-only messenger of its own.
    SettingsForwarderImpl();
    // Sends through the caller's messenger.
    explicit SettingsForwarderImpl(const QxTlkMsg::Messenger& messenger);
    // Sends through transport (a test's recording transport).
    explicit SettingsForwarderImpl(std::shared_ptr<const QxConf::RequestTransport> transport);
    ~SettingsForwarderImpl() override;

    SettingsForwarderImpl(const SettingsForwarderImpl&) = delete;
    SettingsForwarderImpl& operator=(const SettingsForwarderImpl&) = delete;

    QxTlkMsg::Messenger GetTlkMessenger() const;

    QxMubConfig::ConfigGroup_t Get(const QxMubStr::String_t& host, const SettingsForwarder::Options& options) const;
    QxMubConfig::Configuration_t Get(const QxMubStr::String_t& host, const QxMubArray::CharArray_t& nameSpace,
                                     const SettingsForwarder::Options& options) const;
    void Set(const QxMubStr::String_t& host, const QxMubConfig::ConfigGroup_t& group,
             const SettingsForwarder::Options& options) const;
    void Set(const QxMubStr::String_t& host, const QxMubConfig::Configuration_t& config,
             const SettingsForwarder::Options& options) const;
    void Clear(const QxMubStr::String_t& host, const QxMubArray::CharArray_t& nameSpace,
               const SettingsForwarder::Options& options) const;
    void Clear(const QxMubStr::String_t& host, const QxMubArray::CharArray_t& nameSpace,
               const QxMubArray::CharArray_t& attribute, const SettingsForwarder::Options& options) const;

private:
    QxMubConfig::ConfigGroup_t Send(std::int32_t mode, const QxMubStr::String_t& host,
                                    const QxMubConfig::ConfigGroup_t& group,
                                    const SettingsForwarder::Options& options) const;

    std::shared_ptr<const QxConf::RequestTransport> m_transport;
};

}  // namespace QxConfPar
