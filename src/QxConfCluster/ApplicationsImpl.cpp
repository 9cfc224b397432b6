/*
 * Collects the ambiguous instance names of the applications into one text, asking them one after
 * another.
 */
#include <QxConfCluster/ApplicationsImpl.h>

#include <QxConf/Report.h>
#include <QxConf/Trace.h>

#include <QxMub/BlockTrace_t.h>

namespace QxConfCluster {

using QxMubStr::String_t;

bool ApplicationsImpl::AreAmbiguousInstancesPresent(String_t& text) const {
    QxMubTrc::BlockTrace_t block(QxConf::GetClusterBlockTrace(), 9,
                                 String_t("ApplicationsImpl::AreAmbiguousInstancesPresent()"), __FILE__, __LINE__);
    const QxMubTrc::TraceObj_t& trc = QxConf::GetClusterTrace();
    QxConf::Trace(trc, 25, [] { return "Checking the application namespaces for ambiguous instance names."; });
    String_t result("");
    int count = 0;
    for (const Application& app : GetElements()) {
        QxConf::Trace(trc, 25, [&] { return "Checking in application namespace: " + app.GetName(); });
        // A fresh copy of the caller's text for each application, so one application's names don't
        // reach the next.
        String_t part = text;
        if (!app.AreAmbiguousInstancesPresent(part)) continue;
        ++count;
        // The newest part goes in front: A::x followed by B::y gives "B::y; A::x; ".
        result = part + "; " + result;
        QxConf::Trace(trc, 25, [&] { return "The application has ambiguous instances " + part; });
    }
    // The caller's text is replaced whatever the outcome, so the return value has to be tested.
    text = result;
    return count > 0;
}

}  // namespace QxConfCluster
