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

#include <QxMub/RuntimeException_t.h>

namespace QxConf {

class ClusterException : public QxMubMsg::RuntimeException_t {
public:
    explicit ClusterException(const QxMubMsg::Message_t& message);
    ClusterException(const ClusterException& other);
    ~ClusterException() override;
};

class ClusterNoGroupException : public ClusterException {
public:
    explicit ClusterNoGroupException(const QxMubMsg::Message_t& message);
    ClusterNoGroupException(const ClusterNoGroupException& other);
    ~ClusterNoGroupException() override;
};

class ClusterNoNodeException : public ClusterException {
public:
    explicit ClusterNoNodeException(const QxMubMsg::Message_t& message);
    ClusterNoNodeException(const ClusterNoNodeException& other);
    ~ClusterNoNodeException() override;
};

class ClusterNoStringException : public ClusterException {
public:
    explicit ClusterNoStringException(const QxMubMsg::Message_t& message);
    ClusterNoStringException(const ClusterNoStringException& other);
    ~ClusterNoStringException() override;
};

class ClusterMonitorException : public ClusterException {
public:
    explicit ClusterMonitorException(const QxMubMsg::Message_t& message);
    ClusterMonitorException(const ClusterMonitorException& other);
    ~ClusterMonitorException() override;
};

class ClusterXmlDataTreeException : public ClusterException {
public:
    explicit ClusterXmlDataTreeException(const QxMubMsg::Message_t& message);
    ClusterXmlDataTreeException(const ClusterXmlDataTreeException& other);
    ~ClusterXmlDataTreeException() override;
};

class ClusterConfigException : public ClusterException {
public:
    explicit ClusterConfigException(const QxMubMsg::Message_t& message);
    ClusterConfigException(const ClusterConfigException& other);
    ~ClusterConfigException() override;
};

class ClusterInstanceException : public ClusterException {
public:
    explicit ClusterInstanceException(const QxMubMsg::Message_t& message);
    ClusterInstanceException(const ClusterInstanceException& other);
    ~ClusterInstanceException() override;
};

class AmbiguousInstanceNamesException : public ClusterInstanceException {
public:
    explicit AmbiguousInstanceNamesException(const QxMubMsg::Message_t& message);
    AmbiguousInstanceNamesException(const AmbiguousInstanceNamesException& other);
    ~AmbiguousInstanceNamesException() override;
};

class ClusterApplicationException : public ClusterException {
public:
    explicit ClusterApplicationException(const QxMubMsg::Message_t& message);
    ClusterApplicationException(const ClusterApplicationException& other);
    ~ClusterApplicationException() override;
};

class ClusterSubagentException : public ClusterException {
public:
    explicit ClusterSubagentException(const QxMubMsg::Message_t& message);
    ClusterSubagentException(const ClusterSubagentException& other);
    ~ClusterSubagentException() override;
};

class ClusterStartCmdException : public ClusterException {
public:
    explicit ClusterStartCmdException(const QxMubMsg::Message_t& message);
    ClusterStartCmdException(const ClusterStartCmdException& other);
    ~ClusterStartCmdException() override;
};

class ClusterStopCmdException : public ClusterException {
public:
    explicit ClusterStopCmdException(const QxMubMsg::Message_t& message);
    ClusterStopCmdException(const ClusterStopCmdException& other);
    ~ClusterStopCmdException() override;
};

class ClusterParserException : public ClusterException {
public:
    explicit ClusterParserException(const QxMubMsg::Message_t& message);
    ClusterParserException(const ClusterParserException& other);
    ~ClusterParserException() override;
};

}  // namespace QxConf
