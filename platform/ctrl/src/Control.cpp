/*
 * Gives the process one shared TriggerLog, built at the first GetClient call, and forwards the
 * static Notify to it. That log is made without a path, so it writes below the data root. The
 * option setters return their own object so that calls chain.
 */
#include <QxCtrl/Control.h>

#include <QxCtrl/TriggerLog.h>

namespace QxCtrl {

Control::Options& Control::Options::SetAsynchronous(bool asynchronous) {
    m_asynchronous = asynchronous;
    return *this;
}

Control::Options& Control::Options::SetTargetID(const QxMubStr::String_t& targetId) {
    m_targetId = targetId;
    return *this;
}

Control::Client_i& Control::GetClient() {
    // Never destroyed: triggers may still be sent while other statics go.
    static TriggerLog* const client = new TriggerLog();
    return *client;
}

void Control::Notify(const QxMubStr::String_t& event, const QxMubStr::String_t& value,
                     const QxMubStr::String_t& targetComponent, const Options& options) {
    GetClient().Notify(event, value, targetComponent, options);
}

}  // namespace QxCtrl
