#pragma once
// One application that runs in the cluster: its instances, the commands
// that start and stop it on this node, its custom agents and the policies
// that belong to it. Copies share one record; the lists it hands out share
// theirs with it.

#include <QxConfCluster/Instances.h>
#include <QxConfCluster/Strings.h>

#include <QxMub/Export.h>
#include <QxMub/RefPtr_t.h>
#include <QxMub/String_t.h>

namespace QxConfCluster {

class ApplicationImpl;

class QX_EXPORT Application {
public:
    Application();  // empty name, no instances, four empty lists
    Application(const Application& other);
    Application& operator=(const Application& other);
    ~Application();

    // Equal names.
    bool operator==(const Application& other) const;

    QxMubStr::String_t GetName() const;
    Instances GetInstances() const;
    Strings GetStartActions() const;
    Strings GetStopActions() const;
    Strings GetCustomAgents() const;
    // Both are the list of the application's policy templates.
    Strings GetPolicyHeaders() const;
    Strings GetPolicyNames() const;

    // The instances in state Online.
    int GetOnlineInstancesCount() const;
    // True when the name occurs more than once within this application.
    bool IsInstanceAmbiguous(const QxMubStr::String_t& name) const;
    // With such names, sets text to the application's name, "::" and the
    // names (" x, y ") and answers true; else leaves text alone.
    bool AreAmbiguousInstancesPresent(QxMubStr::String_t& text) const;

    // For the application loader that fills the record.
    ApplicationImpl* GetImpl() const { return m_impl.Get(); }

private:
    QxMubRef::RefPtr_t<ApplicationImpl> m_impl;
};

}  // namespace QxConfCluster
