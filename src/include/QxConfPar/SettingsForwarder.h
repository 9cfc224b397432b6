#pragma once
// The client with which management tools, and the cluster monitor on the
// node itself, read, set and clear the settings of a node's configuration
// database. Each operation is one "configOp" call to the named host:
//     QxConfPar::SettingsForwarder settings;
//     QxMubConfig::Configuration_t tlk = settings.Get("node7", "tlk.http.ext.conf");
//     settings.Clear("node7", "conf.cluster", "POLLING_INTERVAL");
//
// Options name the configuration package on the node ("" the node's own)
// and the call's target id:
//     settings.Get("node7", SettingsForwarder::Options().SetQXResourceGroup("rg1"));
//
// Failures: a refusal raises QxSecAuth::NotAuthorizedException (145); any
// other answer but success raises QxConf::SettingsRemoteException (146)
// with the node's text as details; the transport's own errors (a blank
// host, 129; the communication library's) pass unchanged.
//
// A shared handle: copies share one implementation and so one messenger.

#include <QxTlk/Messenger.h>

#include <QxMub/CharArray_t.h>
#include <QxMub/ConfigGroup_t.h>
#include <QxMub/Configuration_t.h>
#include <QxMub/Export.h>
#include <QxMub/RefPtr_t.h>
#include <QxMub/String_t.h>

#include <memory>

namespace QxConfPar {

class SettingsForwarderImpl;

class QX_EXPORT SettingsForwarder {
public:
    // The options of one request: the target id of the call and the
    // configuration package on the node, both "" at first. A value owning
    // its record; setters chain.
    class Options {
    public:
        Options();
        Options(const Options& other);
        Options& operator=(const Options& other);
        ~Options();

        Options& SetTargetID(const QxMubStr::String_t& targetId);
        Options& SetQXResourceGroup(const QxMubStr::String_t& package);

        // For the library's own classes.
        const QxMubStr::String_t& GetTargetID() const;
        const QxMubStr::String_t& GetQXResourceGroup() const;

    private:
        struct Record;
        std::unique_ptr<Record> m_record;
    };

    // With a send-only messenger of its own.
    SettingsForwarder();
    // Sends through the caller's messenger.
    explicit SettingsForwarder(const QxTlkMsg::Messenger& messenger);
    // Shares impl and takes a reference on it.
    explicit SettingsForwarder(SettingsForwarderImpl* impl);
    SettingsForwarder(const SettingsForwarder& other);
    // Takes the new reference before it releases the old one.
    SettingsForwarder& operator=(const SettingsForwarder& other);
    ~SettingsForwarder();

    // A copy of the messenger handle (shares the messenger).
    QxTlkMsg::Messenger GetTlkMessenger() const;

    // Every namespace of the package.
    QxMubConfig::ConfigGroup_t Get(const QxMubStr::String_t& host) const;
    QxMubConfig::ConfigGroup_t Get(const QxMubStr::String_t& host, const Options& options) const;
    // The package's configuration of one namespace (empty when it has none).
    QxMubConfig::Configuration_t Get(const QxMubStr::String_t& host, const QxMubArray::CharArray_t& nameSpace) const;
    QxMubConfig::Configuration_t Get(const QxMubStr::String_t& host, const QxMubArray::CharArray_t& nameSpace,
                                     const Options& options) const;

    // Applies the group's settings on the node.
    void Set(const QxMubStr::String_t& host, const QxMubConfig::ConfigGroup_t& group) const;
    void Set(const QxMubStr::String_t& host, const QxMubConfig::ConfigGroup_t& group, const Options& options) const;
    // Applies one namespace's settings.
    void Set(const QxMubStr::String_t& host, const QxMubConfig::Configuration_t& config) const;
    void Set(const QxMubStr::String_t& host, const QxMubConfig::Configuration_t& config,
             const Options& options) const;

    // Clears a whole namespace of the package.
    void Clear(const QxMubStr::String_t& host, const QxMubArray::CharArray_t& nameSpace) const;
    void Clear(const QxMubStr::String_t& host, const QxMubArray::CharArray_t& nameSpace,
               const Options& options) const;
    // Clears one attribute of a namespace.
    void Clear(const QxMubStr::String_t& host, const QxMubArray::CharArray_t& nameSpace,
               const QxMubArray::CharArray_t& attribute) const;
    void Clear(const QxMubStr::String_t& host, const QxMubArray::CharArray_t& nameSpace,
               const QxMubArray::CharArray_t& attribute, const Options& options) const;

    SettingsForwarderImpl* GetImpl() const { return m_impl.Get(); }

private:
    SettingsForwarderImpl& Impl() const;

    QxMubRef::RefPtr_t<SettingsForwarderImpl> m_impl;
};

}  // namespace QxConfPar
