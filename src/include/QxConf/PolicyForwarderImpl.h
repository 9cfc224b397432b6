#pragma once
// The object behind PolicyForwarder handles, which holds the request
// transport. Every operation is one request; nothing is kept between them.
// It alone offers ReinitCache, the node's policy cache reload:
//     QxMubRef::RefPtr_t<PolicyForwarderImpl> impl(new PolicyForwarderImpl());
//     impl->ReinitCache("node7", "");
//
// The operations take the records of the handle's value classes; checks,
// texts and failures are the handle's (PolicyForwarder.h).

#include <QxConf/PolicyContainer.h>
#include <QxConf/PolicyForwarder.h>

#include <QxTlk/Messenger.h>

#include <QxMub/Export.h>
#include <QxMub/File_t.h>
#include <QxMub/RefCounted_t.h>
#include <QxMub/String_t.h>

#include <cstdint>
#include <functional>
#include <memory>

namespace QxConf {

class InstallOptionsImpl;
class RequestTransport;
class SelectionImpl;

class QX_EXPORT PolicyForwarderImpl : public QxMubRef::RefCounted_t {
public:
    // With a send-only messenger of its own.
    PolicyForwarderImpl();
    // Sends through the caller's messenger.
    explicit PolicyForwarderImpl(const QxTlkMsg::Messenger& messenger);
    // Sends every request through transport (a test's recording transport).
    explicit PolicyForwarderImpl(std::shared_ptr<const RequestTransport> transport);
    ~PolicyForwarderImpl() override;

    PolicyForwarderImpl(const PolicyForwarderImpl&) = delete;
    PolicyForwarderImpl& operator=(const PolicyForwarderImpl&) = delete;

    QxTlkMsg::Messenger GetTlkMessenger() const;

    void Install(const QxMubStr::String_t& host, const QxMubIo::File_t& headerFile,
                 const InstallOptionsImpl& options) const;
    void Remove(const QxMubStr::String_t& host, const SelectionImpl& selection,
                const PolicyForwarder::OptionsImpl& options) const;
    void Enable(const QxMubStr::String_t& host, const SelectionImpl& selection,
                const PolicyForwarder::OptionsImpl& options) const;
    void Disable(const QxMubStr::String_t& host, const SelectionImpl& selection,
                 const PolicyForwarder::OptionsImpl& options) const;
    void AddCategory(const QxMubStr::String_t& host, const QxMubStr::String_t& category,
                     const SelectionImpl& selection, const PolicyForwarder::OptionsImpl& options) const;
    void RemoveCategory(const QxMubStr::String_t& host, const QxMubStr::String_t& category,
                        const SelectionImpl& selection, const PolicyForwarder::OptionsImpl& options) const;
    void RemoveAllCategories(const QxMubStr::String_t& host, const SelectionImpl& selection,
                             const PolicyForwarder::OptionsImpl& options) const;
    void SetOwner(const QxMubStr::String_t& host, const QxMubStr::String_t& owner, const SelectionImpl& selection,
                  const PolicyForwarder::OptionsImpl& options) const;
    void AddAttribute(const QxMubStr::String_t& host, const QxMubStr::String_t& name,
                      const QxMubStr::String_t& value, const SelectionImpl& selection,
                      const PolicyForwarder::OptionsImpl& options) const;
    void RemoveAttribute(const QxMubStr::String_t& host, const QxMubStr::String_t& name,
                         const QxMubStr::String_t& value, const SelectionImpl& selection,
                         const PolicyForwarder::OptionsImpl& options) const;
    void RemoveAllAttributes(const QxMubStr::String_t& host, const SelectionImpl& selection,
                             const PolicyForwarder::OptionsImpl& options) const;
    void Notify(const QxMubStr::String_t& host, const QxMubStr::String_t& targetId) const;
    // Asks the node to reload its policy cache from the installed files.
    void ReinitCache(const QxMubStr::String_t& host, const QxMubStr::String_t& targetId) const;
    PolicyContainer List(const QxMubStr::String_t& host, const SelectionImpl& selection,
                         const QxMubStr::String_t& targetId) const;

private:
    // The course of a selection operation: block trace, information trace
    // (before + host + the selection), the operation's check, which answers
    // the "PolicyString1" text, the request, the success trace.
    void Operate(const char* block, const QxMubStr::String_t& before, const char* success, std::int32_t mode,
                 const QxMubStr::String_t& host, const SelectionImpl& selection,
                 const PolicyForwarder::OptionsImpl& options,
                 const std::function<QxMubStr::String_t()>& checkedString1) const;
    // The course of notify and reinit cache: all policies, the default
    // options with the given target id.
    void OperateOnNode(const char* block, const QxMubStr::String_t& before, const char* success, std::int32_t mode,
                       const QxMubStr::String_t& host, const QxMubStr::String_t& targetId) const;
    // One "policyOp" request.
    void SendSelection(std::int32_t mode, const QxMubStr::String_t& host, const QxMubStr::String_t& string1,
                       const SelectionImpl& selection, const PolicyForwarder::OptionsImpl& options) const;

    std::shared_ptr<const RequestTransport> m_transport;
};

}  // namespace QxConf
