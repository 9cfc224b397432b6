#pragma once
// The client with which a management tool changes and lists the policies of
// a remote node.
//
// PolicyForwarder::Options are the options of one policy operation: whether
// the node sends its control service notifications afterwards (on by
// default), the target id of the remote call, and a close-connection flag
// that nothing reads. Setters chain:
//     PolicyForwarder::Options().SetNotify(false).SetTargetID("agent7")
// The local policy operations of the node take the record (OptionsImpl) and
// read only its notify flag.

#include <QxMub/String_t.h>

#include <memory>

namespace QxConf {

class PolicyForwarder {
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

    // The forwarder's operations (install, remove, enable, disable,
    // categories, owner, attributes, notify, list) join here.
};

}  // namespace QxConf
