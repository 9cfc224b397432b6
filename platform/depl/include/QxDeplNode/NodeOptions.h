#pragma once
// What an inventory request asks for: the kind of object listed ("package").

#include <QxMub/String_t.h>

namespace QxDeplNode {

class NodeOptions {
public:
    NodeOptions() = default;

    NodeOptions& SetObjectType(const QxMubStr::String_t& type) {
        m_objectType = type;
        return *this;
    }
    const QxMubStr::String_t& GetObjectType() const { return m_objectType; }

private:
    QxMubStr::String_t m_objectType{"package"};
};

}  // namespace QxDeplNode
