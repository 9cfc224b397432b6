/*
 * Collects one application's name, instances and four text lists through the Add methods and hands
 * them out through the getters. The returned lists share their contents with the record, so an
 * element added later also shows in a list handed out before.
 */
#pragma once
// The record behind Application, filled by the application loader.

#include <QxConfCluster/Application.h>

#include <QxMub/RefCounted_t.h>

namespace QxConfCluster {

// Copies of an Application hold one record by counted reference, so a change made here shows in
// all of them.
class ApplicationImpl : public QxMubRef::RefCounted_t {
public:
    ApplicationImpl() : m_name("") {}

    QxMubStr::String_t GetName() const { return m_name; }
    void SetName(const QxMubStr::String_t& name) { m_name = name; }
    Instances GetInstances() const { return m_instances; }
    Strings GetCustomAgents() const { return m_customAgents; }
    Strings GetStartActions() const { return m_startActions; }
    Strings GetStopActions() const { return m_stopActions; }
    // Serves both GetPolicyHeaders and GetPolicyNames of Application.
    Strings GetTemplates() const { return m_templates; }

    // Each appends and answers the new element's index.
    int AddInstance(const Instance& instance);
    int AddTemplate(const QxMubStr::String_t& text) { return m_templates.Add(text); }
    int AddCustomAgent(const QxMubStr::String_t& text) { return m_customAgents.Add(text); }
    int AddStartAction(const QxMubStr::String_t& text) { return m_startActions.Add(text); }
    int AddStopAction(const QxMubStr::String_t& text) { return m_stopActions.Add(text); }

    int GetOnlineInstancesCount() const;
    // On false, text keeps its old content, so test the answer first.
    bool AreAmbiguousInstancesPresent(QxMubStr::String_t& text) const;

private:
    QxMubStr::String_t m_name;
    Instances m_instances;
    Strings m_customAgents;
    Strings m_startActions;
    Strings m_stopActions;
    Strings m_templates;
};

}  // namespace QxConfCluster
