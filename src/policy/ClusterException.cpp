/*
 * Defines the exception types for cluster errors, which add no behaviour of their own: each
 * constructor passes the message up to RuntimeException_t, and the type alone tells a handler what
 * kind of error occurred. They form a tree under ClusterException, one level deep except for
 * AmbiguousInstanceNamesException. A handler for ClusterException catches them all, so it must
 * come after the handlers for more specific types.
 */
#include <QxConf/ClusterException.h>

namespace QxConf {

// The root of the cluster errors derives directly from RuntimeException_t and not from
// ConfException, so a handler for ConfException does not catch it.
ClusterException::ClusterException(const QxMubMsg::Message_t& message)
    : QxMubMsg::RuntimeException_t(message) {}
// Copying through a base type keeps only the base part. Handlers should therefore catch by
// reference and rethrow with a plain throw, or a ClusterNoNodeException would travel on as a
// ClusterException.
ClusterException::ClusterException(const ClusterException& other) = default;
ClusterException::~ClusterException() = default;

ClusterNoGroupException::ClusterNoGroupException(const QxMubMsg::Message_t& message)
    : ClusterException(message) {}
ClusterNoGroupException::ClusterNoGroupException(const ClusterNoGroupException& other) = default;
ClusterNoGroupException::~ClusterNoGroupException() = default;

ClusterNoNodeException::ClusterNoNodeException(const QxMubMsg::Message_t& message)
    : ClusterException(message) {}
ClusterNoNodeException::ClusterNoNodeException(const ClusterNoNodeException& other) = default;
ClusterNoNodeException::~ClusterNoNodeException() = default;

ClusterNoStringException::ClusterNoStringException(const QxMubMsg::Message_t& message)
    : ClusterException(message) {}
ClusterNoStringException::ClusterNoStringException(const ClusterNoStringException& other) = default;
ClusterNoStringException::~ClusterNoStringException() = default;

ClusterMonitorException::ClusterMonitorException(const QxMubMsg::Message_t& message)
    : ClusterException(message) {}
ClusterMonitorException::ClusterMonitorException(const ClusterMonitorException& other) = default;
ClusterMonitorException::~ClusterMonitorException() = default;

ClusterXmlDataTreeException::ClusterXmlDataTreeException(const QxMubMsg::Message_t& message)
    : ClusterException(message) {}
ClusterXmlDataTreeException::ClusterXmlDataTreeException(const ClusterXmlDataTreeException& other) = default;
ClusterXmlDataTreeException::~ClusterXmlDataTreeException() = default;

ClusterConfigException::ClusterConfigException(const QxMubMsg::Message_t& message)
    : ClusterException(message) {}
ClusterConfigException::ClusterConfigException(const ClusterConfigException& other) = default;
ClusterConfigException::~ClusterConfigException() = default;

// Besides being thrown itself, this type is a base: its handler also receives
// AmbiguousInstanceNamesException.
ClusterInstanceException::ClusterInstanceException(const QxMubMsg::Message_t& message)
    : ClusterException(message) {}
ClusterInstanceException::ClusterInstanceException(const ClusterInstanceException& other) = default;
ClusterInstanceException::~ClusterInstanceException() = default;

// The message passes through two bases on its way up. A handler for this type must stand before
// one for ClusterInstanceException, which would otherwise take the exception first.
AmbiguousInstanceNamesException::AmbiguousInstanceNamesException(const QxMubMsg::Message_t& message)
    : ClusterInstanceException(message) {}
AmbiguousInstanceNamesException::AmbiguousInstanceNamesException(const AmbiguousInstanceNamesException& other) = default;
AmbiguousInstanceNamesException::~AmbiguousInstanceNamesException() = default;

ClusterApplicationException::ClusterApplicationException(const QxMubMsg::Message_t& message)
    : ClusterException(message) {}
ClusterApplicationException::ClusterApplicationException(const ClusterApplicationException& other) = default;
ClusterApplicationException::~ClusterApplicationException() = default;

ClusterSubagentException::ClusterSubagentException(const QxMubMsg::Message_t& message)
    : ClusterException(message) {}
ClusterSubagentException::ClusterSubagentException(const ClusterSubagentException& other) = default;
ClusterSubagentException::~ClusterSubagentException() = default;

// Start and stop failures are siblings with no common base below ClusterException, so code that
// treats both alike needs two handlers or the root's.
ClusterStartCmdException::ClusterStartCmdException(const QxMubMsg::Message_t& message)
    : ClusterException(message) {}
ClusterStartCmdException::ClusterStartCmdException(const ClusterStartCmdException& other) = default;
ClusterStartCmdException::~ClusterStartCmdException() = default;

ClusterStopCmdException::ClusterStopCmdException(const QxMubMsg::Message_t& message)
    : ClusterException(message) {}
ClusterStopCmdException::ClusterStopCmdException(const ClusterStopCmdException& other) = default;
ClusterStopCmdException::~ClusterStopCmdException() = default;

ClusterParserException::ClusterParserException(const QxMubMsg::Message_t& message)
    : ClusterException(message) {}
ClusterParserException::ClusterParserException(const ClusterParserException& other) = default;
ClusterParserException::~ClusterParserException() = default;

}  // namespace QxConf
