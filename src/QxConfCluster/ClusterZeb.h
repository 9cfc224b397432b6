#pragma once
// The adapter for ZebCluster. Members come from "zeb_get_info -raw" (colon
// fields), resource groups from the application rows of "zeb_stat -t", the
// members that may host a group from "zeb_stat -p <group>". The product
// is never asked for the cluster state (always Up) nor for addresses
// (always empty).

#include <QxConfCluster/ClusterImpl.h>

#include <QxMub/String_t.h>

namespace QxConfCluster {

class ClusterZeb : public ClusterImpl {
public:
    // Fails with 328 when a step of the construction fails.
    ClusterZeb();

    Cluster::ClusterState GetState() override;
    ClusterNodes GetNodes() override;
    ClusterResourceGroups GetGroups() override;
    ClusterNodes GetGroupNodes(QxMubStr::String_t groupName) override;
    QxMubStr::String_t GetVirtualIP(QxMubStr::String_t rgName) override;

protected:
    ~ClusterZeb() override;

private:
    QxMubStr::String_t m_localNode;
};

// The two ways of stepping through a line of ZebCluster output; both work
// on a current text that starts as the line.
namespace ZebOutput {

// Colon fields: Drop takes the text after the first ':' (all of it when
// there is none), trimmed; Field is the text before the first ':' (all of
// it when there is none), untrimmed.
QxMubStr::String_t DropField(const QxMubStr::String_t& current);
QxMubStr::String_t Field(const QxMubStr::String_t& current);

// Blank tokens: Drop takes the text from the first blank or tab on,
// trimmed (empty when there is none); Token is the text before it, trimmed.
QxMubStr::String_t DropToken(const QxMubStr::String_t& current);
QxMubStr::String_t Token(const QxMubStr::String_t& current);

}  // namespace ZebOutput

}  // namespace QxConfCluster
