/*
 * Defines the exception types for configuration and policy errors, told apart by type alone, since
 * each constructor only passes its message on. The chain runs from RuntimeException_t through
 * ConfException to PolicyException, and the remaining types are siblings directly below
 * PolicyException. A handler can thus choose one policy error, all of them, or everything under
 * ConfException, provided that the narrower handlers come first.
 */
#include <QxConf/ConfException.h>

namespace QxConf {

ConfException::ConfException(const QxMubMsg::Message_t& message) : QxMubMsg::RuntimeException_t(message) {}
ConfException::ConfException(const ConfException& other) = default;
ConfException::~ConfException() = default;

// The common base of the types below; a new policy error derived from it is caught by existing
// PolicyException handlers without a change to them.
PolicyException::PolicyException(const QxMubMsg::Message_t& message) : ConfException(message) {}
PolicyException::PolicyException(const PolicyException& other) = default;
PolicyException::~PolicyException() = default;

PolicyHeaderException::PolicyHeaderException(const QxMubMsg::Message_t& message) : PolicyException(message) {}
PolicyHeaderException::PolicyHeaderException(const PolicyHeaderException& other) = default;
PolicyHeaderException::~PolicyHeaderException() = default;

PolicyOwnerError::PolicyOwnerError(const QxMubMsg::Message_t& message) : PolicyException(message) {}
PolicyOwnerError::PolicyOwnerError(const PolicyOwnerError& other) = default;
PolicyOwnerError::~PolicyOwnerError() = default;

PolicyVersionError::PolicyVersionError(const QxMubMsg::Message_t& message) : PolicyException(message) {}
PolicyVersionError::PolicyVersionError(const PolicyVersionError& other) = default;
PolicyVersionError::~PolicyVersionError() = default;

PolicyFileException::PolicyFileException(const QxMubMsg::Message_t& message) : PolicyException(message) {}
PolicyFileException::PolicyFileException(const PolicyFileException& other) = default;
PolicyFileException::~PolicyFileException() = default;

// A sibling of NoPoliciesInstalledError, not its base: a handler for one does not catch the other.
PolicyNotFoundError::PolicyNotFoundError(const QxMubMsg::Message_t& message) : PolicyException(message) {}
PolicyNotFoundError::PolicyNotFoundError(const PolicyNotFoundError& other) = default;
PolicyNotFoundError::~PolicyNotFoundError() = default;

NoPolicyOperation::NoPolicyOperation(const QxMubMsg::Message_t& message) : PolicyException(message) {}
NoPolicyOperation::NoPolicyOperation(const NoPolicyOperation& other) = default;
NoPolicyOperation::~NoPolicyOperation() = default;

NoPoliciesInstalledError::NoPoliciesInstalledError(const QxMubMsg::Message_t& message)
    : PolicyException(message) {}
NoPoliciesInstalledError::NoPoliciesInstalledError(const NoPoliciesInstalledError& other) = default;
NoPoliciesInstalledError::~NoPoliciesInstalledError() = default;

// Like its siblings it has no default constructor here, so a message must be supplied when it is
// thrown.
NoMultiplePoliciesException::NoMultiplePoliciesException(const QxMubMsg::Message_t& message)
    : PolicyException(message) {}
NoMultiplePoliciesException::NoMultiplePoliciesException(const NoMultiplePoliciesException& other) = default;
NoMultiplePoliciesException::~NoMultiplePoliciesException() = default;

}  // namespace QxConf
