/*
 * Defines the constructors and destructors of TransferException and of the policy and settings
 * exceptions built on it, each handing its message unchanged down to QxMubNet::ConnectException_t.
 */
#include <QxConf/TransferException.h>

namespace QxConf {

TransferException::TransferException(const QxMubMsg::Message_t& message)
    : QxMubNet::ConnectException_t(message) {}
// Defaulted here and not in the class, so the definition is compiled once, in this library.
TransferException::TransferException(const TransferException& other) = default;
TransferException::~TransferException() = default;

PolicyRemoteException::PolicyRemoteException(const QxMubMsg::Message_t& message)
    : TransferException(message) {}
PolicyRemoteException::PolicyRemoteException(const PolicyRemoteException& other) = default;
PolicyRemoteException::~PolicyRemoteException() = default;

SettingsRemoteException::SettingsRemoteException(const QxMubMsg::Message_t& message)
    : TransferException(message) {}
SettingsRemoteException::SettingsRemoteException(const SettingsRemoteException& other) = default;
SettingsRemoteException::~SettingsRemoteException() = default;

}  // namespace QxConf
