/*
 * Presents an application of the cluster configuration to callers and forwards the work to the
 * ApplicationImpl it holds. The loader fills that object with name, instances and actions; the
 * methods here only read it. Equality is the one decision made in this class.
 */
#include <QxConfCluster/Application.h>

#include <QxConfCluster/ApplicationImpl.h>

namespace QxConfCluster {

using QxMubStr::String_t;

Application::Application() : m_impl(new ApplicationImpl) {}

// Copying and destruction are defaulted here, after ApplicationImpl.h, so that the code generated
// for m_impl sees the complete type.
Application::Application(const Application& other) = default;

Application& Application::operator=(const Application& other) = default;

Application::~Application() = default;

// Only the names count: two applications with the same name but different instances are equal.
bool Application::operator==(const Application& other) const { return GetName() == other.GetName(); }

String_t Application::GetName() const { return m_impl->GetName(); }

Instances Application::GetInstances() const { return m_impl->GetInstances(); }

Strings Application::GetStartActions() const { return m_impl->GetStartActions(); }

Strings Application::GetStopActions() const { return m_impl->GetStopActions(); }

Strings Application::GetCustomAgents() const { return m_impl->GetCustomAgents(); }

Strings Application::GetPolicyHeaders() const { return m_impl->GetTemplates(); }

Strings Application::GetPolicyNames() const { return m_impl->GetTemplates(); }

int Application::GetOnlineInstancesCount() const { return m_impl->GetOnlineInstancesCount(); }

bool Application::IsInstanceAmbiguous(const String_t& name) const {
    return m_impl->GetInstances().IsInstanceAmbiguous(name);
}

bool Application::AreAmbiguousInstancesPresent(String_t& text) const {
    return m_impl->AreAmbiguousInstancesPresent(text);
}

}  // namespace QxConfCluster
