#pragma once
// What the cluster tests share: a fresh data root and product file root
// per test, the factory's rule and creators put back afterwards, settings
// written as the node's defaults, and a scripted adapter.

#include <QxConfCluster/Cluster.h>
#include <QxConfCluster/ClusterAdapters.h>
#include <QxConfCluster/ClusterBase.h>
#include <QxConfCluster/ClusterFiles.h>
#include <QxConfCluster/ClusterImpl.h>
#include <QxConfCluster/ClusterNodeImpl.h>
#include <QxConfCluster/ClusterResourceGroupImpl.h>

#include <QxConf/ClusterException.h>
#include <QxConf/Report.h>

#include <QxMub/ConfigBase_t.h>

#include "ScopedEnv.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace QxClusterTest {

using QxConfCluster::Cluster;
using QxConfCluster::ClusterAdapters;
using QxMubStr::String_t;
using State = QxConfCluster::ClusterResourceGroup::RGState;

// One group as a scripted adapter reports it.
struct GroupSpec {
    std::string name;
    State state;
    std::string activeNode;
};

// What a scripted adapter answers and counts. Shared between the test and
// the adapters the factory builds from it.
struct Script {
    Cluster::ClusterType type = Cluster::ClusterType::Unknown;
    std::vector<GroupSpec> groups;
    int failFrom = 0;  // GetGroups raises ClusterException from this query on (1 = all); 0 never
    bool constructorFails = false;
    std::function<String_t(const String_t&)> virtualIP;  // unset: base answer
    int built = 0;
    int destroyed = 0;
    int groupQueries = 0;
    int virtualIPQueries = 0;
};

class ScriptedAdapter : public QxConfCluster::ClusterImpl {
public:
    explicit ScriptedAdapter(std::shared_ptr<Script> script) : m_script(std::move(script)) {
        if (m_script->constructorFails) {
            throw QxConf::ClusterException(QxMubMsg::CreateError_t(String_t("adapter cannot start")));
        }
        ++m_script->built;
        m_type = m_script->type;
        m_name = String_t("testcluster");
    }
    ~ScriptedAdapter() override { ++m_script->destroyed; }

    QxConfCluster::ClusterResourceGroups GetGroups() override {
        ++m_script->groupQueries;
        if (m_script->failFrom > 0 && m_script->groupQueries >= m_script->failFrom) {
            throw QxConf::ClusterException(QxMubMsg::CreateError_t(String_t("group query failed")));
        }
        QxConfCluster::ClusterResourceGroups groups;
        std::uint16_t id = 0;
        for (const GroupSpec& spec : m_script->groups) {
            QxConfCluster::ClusterResourceGroup group;
            QxConfCluster::ClusterResourceGroupImpl* g = group.GetImpl();
            g->SetName(String_t(spec.name));
            g->SetId(id++);
            g->SetState(spec.state);
            g->SetLocalState(spec.state);
            QxConfCluster::ClusterNode node;
            node.GetImpl()->SetName(String_t(spec.activeNode));
            g->SetActiveNode(node);
            groups.GetImpl()->Add(group);
        }
        return groups;
    }

    String_t GetVirtualIP(String_t group) override {
        ++m_script->virtualIPQueries;
        if (!m_script->virtualIP) return ClusterImpl::GetVirtualIP(group);
        return m_script->virtualIP(group);
    }

private:
    std::shared_ptr<Script> m_script;
};

// Per test: its own data root (settings, registry, logs) and product file
// root; the factory's rule and creators and the detected flag restored.
class ClusterTest : public ::testing::Test {
protected:
    ClusterTest()
        : m_dataEnv("QX_DATA_DIR", m_data.Path().string()),
          m_previousRoot(QxConfCluster::ClusterFiles::SetRoot(String_t(m_products.Path().string()))),
          m_previousRule(ClusterAdapters::GetRule()),
          m_previousFlag(QxConfCluster::ClusterBase::GetClusterEnvDetected()) {
        for (std::size_t i = 0; i < m_previousCreators.size(); ++i) {
            m_previousCreators[i] = ClusterAdapters::SetCreator(static_cast<Cluster::ClusterType>(i), nullptr);
        }
    }

    ~ClusterTest() override {
        for (std::size_t i = 0; i < m_previousCreators.size(); ++i) {
            ClusterAdapters::SetCreator(static_cast<Cluster::ClusterType>(i), m_previousCreators[i]);
        }
        ClusterAdapters::SetRule(m_previousRule);
        QxConfCluster::ClusterFiles::SetRoot(m_previousRoot);
        QxConfCluster::ClusterBase::SetClusterEnvDetected(m_previousFlag);
    }

    // A scripted adapter of the type as the product's creator.
    std::shared_ptr<Script> Register(Cluster::ClusterType type) {
        auto script = std::make_shared<Script>();
        script->type = type;
        ClusterAdapters::SetCreator(type, [script]() -> QxConfCluster::ClusterImpl* {
            return new ScriptedAdapter(script);
        });
        return script;
    }

    // Replaces the node's shipped defaults with these INI lines.
    void WriteDefaults(const std::string& text) { WriteSettingsFile("default_settings.ini", text); }

    // A file of the settings directory (the registry stand-in's too).
    void WriteSettingsFile(const std::string& name, const std::string& text) {
        std::filesystem::path path =
            std::filesystem::path(QxMubConfig::ConfigBase_t::GetConfigDirectory().Str()) / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << text;
    }

    // A product file below the product root (e.g. a daemon).
    void AddProductFile(const std::string& absolutePath) {
        std::filesystem::path path = std::filesystem::path(m_products.Path()) / absolutePath.substr(1);
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << "";
    }

    QxTest::TempDir m_data{"qxcluster-data"};
    QxTest::TempDir m_products{"qxcluster-root"};

private:
    QxTest::ScopedEnv m_dataEnv;
    String_t m_previousRoot;
    ClusterAdapters::Rule m_previousRule;
    bool m_previousFlag;
    std::array<ClusterAdapters::Creator, 8> m_previousCreators;
};

// The catalog number of the first message an exception carries.
inline unsigned FirstNumber(const QxMubMsg::Exception_t& e) {
    return e.GetMessageList().IsEmpty() ? 0 : e.GetMessageList()[0].GetNumber();
}

inline std::string FirstText(const QxMubMsg::Exception_t& e) {
    return e.GetMessageList().IsEmpty() ? std::string() : e.GetMessageList()[0].GetText().Str();
}

}  // namespace QxClusterTest
