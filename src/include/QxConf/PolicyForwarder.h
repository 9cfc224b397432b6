#pragma once
// The client with which a management tool changes and lists the policies of
// a remote node. Each operation is one remote call to the named host; the
// node does the work, and its answer becomes a normal return or the
// exception of MessageForwarder's return-value mapping:
//     PolicyForwarder forwarder;          // its own send-only messenger
//     forwarder.Disable("node7", Selection().SetPolicyTypeName("logfile"));
//     PolicyContainer all = forwarder.List("node7", Selection());
//
// Failures: AddCategory with a blank category (151) and RemoveCategory with
// an empty one (152), AddAttribute and RemoveAttribute with a bad name or
// (remove only) value (70, 71): QxMubMsg::IllegalArgumentError_t, nothing
// sent. Install checks the header file first (148, 149, 150 as
// PolicyFileException, 611 as QxMubIo::FileNotFoundException_t) and reads
// it with its data files (610 as ConfException). Everything the transport
// raises passes unchanged: a blank host (129), refused rights
// (QxSecAuth::NotAuthorizedException), the node's outcomes
// (NoPoliciesInstalledError, PolicyNotFoundError, NoPolicyOperation,
// PolicyOwnerError, PolicyVersionError, QxCtrl::ControlException),
// PolicyRemoteException, and the communication library's exceptions.
//
// A shared handle: copies share one implementation and so one messenger.
//
// PolicyForwarder::Options are the options of one policy operation: whether
// the node sends its control service notifications afterwards (on by
// default), the target id of the remote call, and a close-connection flag
// that nothing reads. Setters chain:
//     PolicyForwarder::Options().SetNotify(false).SetTargetID("agent7")
// The local policy operations of the node take the record (OptionsImpl) and
// read only its notify flag.

#include <QxConf/InstallOptions.h>
#include <QxConf/PolicyContainer.h>
#include <QxConf/Selection.h>

#include <QxTlk/Messenger.h>

#include <QxMub/Export.h>
#include <QxMub/File_t.h>
#include <QxMub/RefPtr_t.h>
#include <QxMub/String_t.h>

#include <memory>

namespace QxConf {

class PolicyForwarderImpl;

class QX_EXPORT PolicyForwarder {
public:
    // The record of one operation's options; copying copies the three fields.
    class OptionsImpl {
    public:
        bool GetNotify() const { return m_notify; }
        void SetNotify(bool notify) { m_notify = notify; }
        bool GetCloseConnection() const { return m_closeConnection; }
        void SetCloseConnection(bool close) { m_closeConnection = close; }
        QxMubStr::String_t GetTargetID() const { return m_targetId; }
        void SetTargetID(const QxMubStr::String_t& targetId) { m_targetId = targetId; }

    private:
        bool m_notify = true;
        bool m_closeConnection = false;
        QxMubStr::String_t m_targetId = QxMubStr::String_t("");
    };

    // A value owning one record: copies are independent.
    class Options {
    public:
        Options();
        Options(const Options& other);
        Options& operator=(const Options& other);
        ~Options();

        Options& SetNotify(bool notify);
        Options& SetTargetID(const QxMubStr::String_t& targetId);
        Options& SetCloseConnection(bool close);

        // The record, for the library's own classes.
        const OptionsImpl& GetImpl() const { return *m_impl; }

    private:
        std::unique_ptr<OptionsImpl> m_impl;
    };

    // With a send-only messenger of its own.
    PolicyForwarder();
    // Sends through the caller's messenger.
    explicit PolicyForwarder(const QxTlkMsg::Messenger& messenger);
    // Shares impl and takes a reference on it (a host's own implementation,
    // or one built on a test transport).
    explicit PolicyForwarder(PolicyForwarderImpl* impl);
    PolicyForwarder(const PolicyForwarder& other);
    // Takes the new reference before it releases the old one.
    PolicyForwarder& operator=(const PolicyForwarder& other);
    ~PolicyForwarder();

    // A copy of the messenger handle (shares the messenger).
    QxTlkMsg::Messenger GetTlkMessenger() const;

    // One policy header file with the data files it lists ("install",
    // install method 1). Without install options: the defaults.
    void Install(const QxMubStr::String_t& host, const QxMubIo::File_t& headerFile) const;
    void Install(const QxMubStr::String_t& host, const QxMubIo::File_t& headerFile,
                 const InstallOptions& options) const;

    // The operations on the selected policies ("policyOp"). Without options:
    // notify on, target id "".
    void Remove(const QxMubStr::String_t& host, const Selection& selection) const;
    void Remove(const QxMubStr::String_t& host, const Selection& selection, const Options& options) const;
    void Enable(const QxMubStr::String_t& host, const Selection& selection) const;
    void Enable(const QxMubStr::String_t& host, const Selection& selection, const Options& options) const;
    void Disable(const QxMubStr::String_t& host, const Selection& selection) const;
    void Disable(const QxMubStr::String_t& host, const Selection& selection, const Options& options) const;

    // Sends the category trimmed; a blank one is refused (151).
    void AddCategory(const QxMubStr::String_t& host, const QxMubStr::String_t& category,
                     const Selection& selection) const;
    void AddCategory(const QxMubStr::String_t& host, const QxMubStr::String_t& category, const Selection& selection,
                     const Options& options) const;
    // Sends the category as given, blanks included; a null or empty one is
    // refused (152).
    void RemoveCategory(const QxMubStr::String_t& host, const QxMubStr::String_t& category,
                        const Selection& selection) const;
    void RemoveCategory(const QxMubStr::String_t& host, const QxMubStr::String_t& category,
                        const Selection& selection, const Options& options) const;
    void RemoveAllCategories(const QxMubStr::String_t& host, const Selection& selection) const;
    void RemoveAllCategories(const QxMubStr::String_t& host, const Selection& selection,
                             const Options& options) const;

    // Sends the owner as given, "" included.
    void SetOwner(const QxMubStr::String_t& host, const QxMubStr::String_t& owner, const Selection& selection) const;
    void SetOwner(const QxMubStr::String_t& host, const QxMubStr::String_t& owner, const Selection& selection,
                  const Options& options) const;

    // Sends trimmed name "=" trimmed value; the name is checked (70, 71).
    void AddAttribute(const QxMubStr::String_t& host, const QxMubStr::String_t& name,
                      const QxMubStr::String_t& value, const Selection& selection) const;
    void AddAttribute(const QxMubStr::String_t& host, const QxMubStr::String_t& name,
                      const QxMubStr::String_t& value, const Selection& selection, const Options& options) const;
    // Sends name "=" value as given; the name, then the value is checked.
    void RemoveAttribute(const QxMubStr::String_t& host, const QxMubStr::String_t& name,
                         const QxMubStr::String_t& value, const Selection& selection) const;
    void RemoveAttribute(const QxMubStr::String_t& host, const QxMubStr::String_t& name,
                         const QxMubStr::String_t& value, const Selection& selection,
                         const Options& options) const;
    void RemoveAllAttributes(const QxMubStr::String_t& host, const Selection& selection) const;
    void RemoveAllAttributes(const QxMubStr::String_t& host, const Selection& selection,
                             const Options& options) const;

    // Asks the node to send the notifications it has queued; the target id
    // ("" without one) becomes the call's target id.
    void Notify(const QxMubStr::String_t& host) const;
    void Notify(const QxMubStr::String_t& host, const QxMubStr::String_t& targetId) const;

    // The node's headers the selection names, in a new container.
    PolicyContainer List(const QxMubStr::String_t& host, const Selection& selection) const;
    PolicyContainer List(const QxMubStr::String_t& host, const Selection& selection,
                         const QxMubStr::String_t& targetId) const;

    // The shared implementation.
    PolicyForwarderImpl* GetImpl() const { return m_impl.Get(); }

private:
    PolicyForwarderImpl& Impl() const;

    QxMubRef::RefPtr_t<PolicyForwarderImpl> m_impl;
};

}  // namespace QxConf
