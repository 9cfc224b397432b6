#include "QxConfPar/PolicySettingsJobs.h"

#include <QxConf/Trace.h>
#include <QxConf/Report.h>

namespace QxConfPar {

namespace {

// Until the settings policy cache is built in, the worker's jobs are only
// traced.
class PolicySettingsJobs : public PolicyWorker::Settings_i {
public:
    void Rebuild() override { Note("Rebuild", QxMubStr::String_t("")); }
    void Install(const QxMubStr::String_t& ids) override { Note("Install", ids); }
    void Remove(const QxMubStr::String_t& ids) override { Note("Remove", ids); }
    void Enable(const QxMubStr::String_t& ids) override { Note("Enable", ids); }
    void Disable(const QxMubStr::String_t& ids) override { Note("Disable", ids); }

private:
    static void Note(const char* what, const QxMubStr::String_t& ids) {
        QxConf::Trace(QxConf::GetConfigTrace(), 25,
                      [&] { return QxMubStr::String_t(what) + " of settings policies '" + ids + "' not applied."; });
    }
};

}  // namespace

std::unique_ptr<PolicyWorker::Settings_i> NewPolicySettingsJobs() { return std::make_unique<PolicySettingsJobs>(); }

}  // namespace QxConfPar
