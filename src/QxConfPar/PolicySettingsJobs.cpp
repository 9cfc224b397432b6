#include "QxConfPar/PolicySettingsJobs.h"

#include "QxConfPar/PolicySettings.h"

namespace QxConfPar {

namespace {

class PolicySettingsJobs : public PolicyWorker::Settings_i {
public:
    // A fresh cache takes the held one's place before it is started, so
    // that nothing of the old one survives a rebuild, failed or not.
    void Rebuild() override {
        m_settings = PolicySettings();
        m_settings.Start();
    }
    void Install(const QxMubStr::String_t& ids) override { m_settings.Install(ids); }
    void Remove(const QxMubStr::String_t& ids) override { m_settings.Remove(ids); }
    void Enable(const QxMubStr::String_t& ids) override { m_settings.Enable(ids); }
    void Disable(const QxMubStr::String_t& ids) override { m_settings.Disable(ids); }

private:
    PolicySettings m_settings;
};

}  // namespace

std::unique_ptr<PolicyWorker::Settings_i> NewPolicySettingsJobs() { return std::make_unique<PolicySettingsJobs>(); }

}  // namespace QxConfPar
