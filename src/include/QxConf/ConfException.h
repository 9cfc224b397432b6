#pragma once
// The library's exceptions carry nothing but their message (with its details):
// the platform base holds it. A message built from a list makes an exception
// that carries the whole list.
//
//   QxMubMsg::RuntimeException_t
//     ConfException
//       PolicyException
//         PolicyHeaderException, PolicyOwnerError, PolicyVersionError,
//         PolicyFileException, PolicyNotFoundError, NoPolicyOperation,
//         NoPoliciesInstalledError, NoMultiplePoliciesException

#include <QxMub/Export.h>
#include <QxMub/RuntimeException_t.h>

namespace QxConf {

class QX_EXPORT ConfException : public QxMubMsg::RuntimeException_t {
public:
    explicit ConfException(const QxMubMsg::Message_t& message);
    ConfException(const ConfException& other);
    ~ConfException() override;
};

class QX_EXPORT PolicyException : public ConfException {
public:
    explicit PolicyException(const QxMubMsg::Message_t& message);
    PolicyException(const PolicyException& other);
    ~PolicyException() override;
};

// A header file or header text that cannot be read, written or signed.
class QX_EXPORT PolicyHeaderException : public PolicyException {
public:
    explicit PolicyHeaderException(const QxMubMsg::Message_t& message);
    PolicyHeaderException(const PolicyHeaderException& other);
    ~PolicyHeaderException() override;
};

// An install whose owner differs from the installed policy's.
class QX_EXPORT PolicyOwnerError : public PolicyException {
public:
    explicit PolicyOwnerError(const QxMubMsg::Message_t& message);
    PolicyOwnerError(const PolicyOwnerError& other);
    ~PolicyOwnerError() override;
};

// An install whose version is not above the installed policy's.
class QX_EXPORT PolicyVersionError : public PolicyException {
public:
    explicit PolicyVersionError(const QxMubMsg::Message_t& message);
    PolicyVersionError(const PolicyVersionError& other);
    ~PolicyVersionError() override;
};

// Policy files that cannot be listed, read or written.
class QX_EXPORT PolicyFileException : public PolicyException {
public:
    explicit PolicyFileException(const QxMubMsg::Message_t& message);
    PolicyFileException(const PolicyFileException& other);
    ~PolicyFileException() override;
};

// Nothing selected, or an id or name that is not installed.
class QX_EXPORT PolicyNotFoundError : public PolicyException {
public:
    explicit PolicyNotFoundError(const QxMubMsg::Message_t& message);
    PolicyNotFoundError(const PolicyNotFoundError& other);
    ~PolicyNotFoundError() override;
};

// The selected policies already are as asked: nothing to do.
class QX_EXPORT NoPolicyOperation : public PolicyException {
public:
    explicit NoPolicyOperation(const QxMubMsg::Message_t& message);
    NoPolicyOperation(const NoPolicyOperation& other);
    ~NoPolicyOperation() override;
};

// No policy is installed at all.
class QX_EXPORT NoPoliciesInstalledError : public PolicyException {
public:
    explicit NoPoliciesInstalledError(const QxMubMsg::Message_t& message);
    NoPoliciesInstalledError(const NoPoliciesInstalledError& other);
    ~NoPoliciesInstalledError() override;
};

// A second policy of a type limited to one.
class QX_EXPORT NoMultiplePoliciesException : public PolicyException {
public:
    explicit NoMultiplePoliciesException(const QxMubMsg::Message_t& message);
    NoMultiplePoliciesException(const NoMultiplePoliciesException& other);
    ~NoMultiplePoliciesException() override;
};

}  // namespace QxConf
