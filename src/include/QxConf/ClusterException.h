/*
 * Gives cluster failures their own branch of exception types, so that a handler picks a failure by
 * its class while the message itself is held by the platform base. Each class declares the same
 * three members and no data of its own. The thrower builds the message first and passes it in; a
 * handler then catches one class, or ClusterException for the whole branch.
 */
#pragma once
// Exceptions of the cluster components. They live in namespace QxConf like
// every exception of the library.
//
//   QxMubMsg::RuntimeException_t
//     ClusterException                 cluster model and adapters
//       ClusterNoGroupException, ClusterNoNodeException, ClusterMonitorException,
//       ClusterXmlDataTreeException, ClusterParserException,
//       ClusterApplicationException,
//       ClusterInstanceException
//         AmbiguousInstanceNamesException
//       ClusterNoStringException, ClusterConfigException, ClusterSubagentException,
//       ClusterStartCmdException, ClusterStopCmdException    (callers may catch
//                                        them; nothing raises them)

#include <QxMub/Export.h>
#include <QxMub/RuntimeException_t.h>

namespace QxConf {

// A sibling of ConfException, not derived from it: a handler for ConfException lets cluster
// failures pass. Code that wants both names both, or catches QxMubMsg::RuntimeException_t.
class QX_EXPORT ClusterException : public QxMubMsg::RuntimeException_t {
public:
    explicit ClusterException(const QxMubMsg::Message_t& message);
    // Copying a derived exception through this constructor leaves a plain ClusterException and
    // loses the class that handlers select by. Catch by reference and pass the exception on with a
    // bare "throw;".
    ClusterException(const ClusterException& other);
    // Has no body here, so one source file defines it. Under the Itanium C++ ABI the vtable and
    // type information are emitted there too, which helps handlers in other modules match the
    // class.
    ~ClusterException() override;
};

class QX_EXPORT ClusterNoGroupException : public ClusterException {
public:
    explicit ClusterNoGroupException(const QxMubMsg::Message_t& message);
    ClusterNoGroupException(const ClusterNoGroupException& other);
    ~ClusterNoGroupException() override;
};

class QX_EXPORT ClusterNoNodeException : public ClusterException {
public:
    explicit ClusterNoNodeException(const QxMubMsg::Message_t& message);
    ClusterNoNodeException(const ClusterNoNodeException& other);
    ~ClusterNoNodeException() override;
};

// Client code may name this class in a catch clause, so removing it would break that code's build.
class QX_EXPORT ClusterNoStringException : public ClusterException {
public:
    explicit ClusterNoStringException(const QxMubMsg::Message_t& message);
    ClusterNoStringException(const ClusterNoStringException& other);
    ~ClusterNoStringException() override;
};

class QX_EXPORT ClusterMonitorException : public ClusterException {
public:
    explicit ClusterMonitorException(const QxMubMsg::Message_t& message);
    ClusterMonitorException(const ClusterMonitorException& other);
    ~ClusterMonitorException() override;
};

class QX_EXPORT ClusterXmlDataTreeException : public ClusterException {
public:
    explicit ClusterXmlDataTreeException(const QxMubMsg::Message_t& message);
    ClusterXmlDataTreeException(const ClusterXmlDataTreeException& other);
    ~ClusterXmlDataTreeException() override;
};

class QX_EXPORT ClusterConfigException : public ClusterException {
public:
    explicit ClusterConfigException(const QxMubMsg::Message_t& message);
    ClusterConfigException(const ClusterConfigException& other);
    ~ClusterConfigException() override;
};

class QX_EXPORT ClusterInstanceException : public ClusterException {
public:
    explicit ClusterInstanceException(const QxMubMsg::Message_t& message);
    ClusterInstanceException(const ClusterInstanceException& other);
    ~ClusterInstanceException() override;
};

// A handler for ClusterInstanceException also takes this one. Where a try block handles both, this
// class must come first or its handler is never reached.
class QX_EXPORT AmbiguousInstanceNamesException : public ClusterInstanceException {
public:
    explicit AmbiguousInstanceNamesException(const QxMubMsg::Message_t& message);
    AmbiguousInstanceNamesException(const AmbiguousInstanceNamesException& other);
    ~AmbiguousInstanceNamesException() override;
};

class QX_EXPORT ClusterApplicationException : public ClusterException {
public:
    explicit ClusterApplicationException(const QxMubMsg::Message_t& message);
    ClusterApplicationException(const ClusterApplicationException& other);
    ~ClusterApplicationException() override;
};

class QX_EXPORT ClusterSubagentException : public ClusterException {
public:
    explicit ClusterSubagentException(const QxMubMsg::Message_t& message);
    ClusterSubagentException(const ClusterSubagentException& other);
    ~ClusterSubagentException() override;
};

// Start and stop failures share only ClusterException as their nearest base, so a handler for one
// does not catch the other.
class QX_EXPORT ClusterStartCmdException : public ClusterException {
public:
    explicit ClusterStartCmdException(const QxMubMsg::Message_t& message);
    ClusterStartCmdException(const ClusterStartCmdException& other);
    ~ClusterStartCmdException() override;
};

class QX_EXPORT ClusterStopCmdException : public ClusterException {
public:
    explicit ClusterStopCmdException(const QxMubMsg::Message_t& message);
    ClusterStopCmdException(const ClusterStopCmdException& other);
    ~ClusterStopCmdException() override;
};

// Not related to ClusterXmlDataTreeException except through ClusterException; code that reads and
// parses cluster data may need a handler for each.
class QX_EXPORT ClusterParserException : public ClusterException {
public:
    explicit ClusterParserException(const QxMubMsg::Message_t& message);
    ClusterParserException(const ClusterParserException& other);
    ~ClusterParserException() override;
};

}  // namespace QxConf
