#pragma once
// Failures reported by a remote node, in the connection family so that a
// caller who catches connection failures sees them too.
//
//   QxMubNet::ConnectException_t (a QxMubIo::IOException_t)
//     TransferException               never raised itself
//       PolicyRemoteException         a remote policy call failed
//       SettingsRemoteException       a remote settings call failed

#include <QxMub/ConnectException_t.h>
#include <QxMub/Export.h>

namespace QxConf {

class QX_EXPORT TransferException : public QxMubNet::ConnectException_t {
public:
    explicit TransferException(const QxMubMsg::Message_t& message);
    TransferException(const TransferException& other);
    ~TransferException() override;
};

class QX_EXPORT PolicyRemoteException : public TransferException {
public:
    explicit PolicyRemoteException(const QxMubMsg::Message_t& message);
    PolicyRemoteException(const PolicyRemoteException& other);
    ~PolicyRemoteException() override;
};

class QX_EXPORT SettingsRemoteException : public TransferException {
public:
    explicit SettingsRemoteException(const QxMubMsg::Message_t& message);
    SettingsRemoteException(const SettingsRemoteException& other);
    ~SettingsRemoteException() override;
};

}  // namespace QxConf
