/*
 * Collects edits to one package's local settings and applies them as a single read, change and
 * write of the local file. The setters only check their input and queue steps; Apply replays the
 * queue under the store's write lock. The steps are kept afterwards, so a second Apply repeats
 * them.
 */
#include <QxMub/ConfigUpdate_t.h>

#include "ConfigStore.h"

#include <QxMub/CreateMessage.h>
#include <QxMub/IllegalArgumentError_t.h>

namespace QxMubConfig {

ConfigUpdate_t::ConfigUpdate_t(const QxMubStr::String_t& package) : m_package(package.Str()) {
    ConfigStore::CheckName(m_package, "package", true);
}

void ConfigUpdate_t::SetConfig(const Configuration_t& config) {
    const std::string nameSpace = config.GetNamespace().Str();
    ConfigStore::CheckName(nameSpace, "namespace");
    // Gathered apart from m_steps, so an attribute without a name leaves nothing of this
    // configuration queued.
    std::vector<Step> steps;
    for (int i = 0; i < config.GetAttrCount(); ++i) {
        QxMubStr::String_t name;
        QxMubStr::String_t value;
        config.GetAttr(i, name, value);
        if (name.IsEmpty()) {
            QxMubMsg::CreateError_t msg(QxMubStr::String_t("An attribute of configuration namespace '%1' has no name."));
            msg << nameSpace;
            throw QxMubMsg::IllegalArgumentError_t(msg);
        }
        steps.push_back(Step{Step::Kind::Set, nameSpace, name.Str(), value.Str()});
    }
    if (steps.empty()) steps.push_back(Step{Step::Kind::Set, nameSpace, {}, {}});  // the namespace alone
    m_steps.insert(m_steps.end(), steps.begin(), steps.end());
}

void ConfigUpdate_t::ClearAttr(const QxMubStr::String_t& nameSpace, const QxMubStr::String_t& attribute) {
    ConfigStore::CheckName(nameSpace.Str(), "namespace");
    m_steps.push_back(Step{Step::Kind::ClearAttr, nameSpace.Str(), attribute.Str(), {}});
}

void ConfigUpdate_t::ClearNamespace(const QxMubStr::String_t& nameSpace) {
    ConfigStore::CheckName(nameSpace.Str(), "namespace");
    m_steps.push_back(Step{Step::Kind::ClearNamespace, nameSpace.Str(), {}, {}});
}

void ConfigUpdate_t::Apply() const {
    ConfigStore& store = ConfigStore::Instance();
    // Without steps, applying means promoting the new policy file; local settings are not touched.
    if (m_steps.empty()) {
        store.PromotePolicySettings();
        return;
    }
    store.ChangeLocal([this](Ini::Document& local) {
        // Order matters: ClearNamespace followed by SetConfig replaces a section, while SetConfig
        // alone keeps keys it does not mention.
        for (const Step& step : m_steps) {
            const std::string section = ConfigStore::SectionName(m_package, step.nameSpace);
            switch (step.kind) {
                case Step::Kind::Set:
                    // SetConfig refuses nameless attributes, so an empty one can only mean an
                    // empty namespace, which Get creates.
                    if (step.attribute.empty())
                        local.Get(section);
                    else
                        local.Get(section).Set(step.attribute, step.value);
                    break;
                case Step::Kind::ClearAttr:
                    if (Ini::Section* s = local.Find(section)) s->Erase(step.attribute);
                    break;
                case Step::Kind::ClearNamespace: local.Erase(section); break;
            }
        }
    });
}

}  // namespace QxMubConfig
