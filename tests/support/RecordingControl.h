#pragma once
// A control service that records every trigger and fails those a test
// names: put it where a class takes a QxCtrl::Control::Client_i&.

#include <QxCtrl/Control.h>
#include <QxCtrl/ControlException.h>

#include <QxMub/CreateMessage.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace QxTest {

class RecordingControl : public QxCtrl::Control::Client_i {
public:
    struct Trigger {
        std::string event;
        std::string value;
        std::string component;
        std::string target;
        bool async = false;
    };
    enum class Failure { kControl, kTarget, kEvent };

    // Triggers whose event begins with the prefix raise the failure kind.
    void Fail(const std::string& eventPrefix, Failure kind = Failure::kControl) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_failures[eventPrefix] = kind;
    }

    void Notify(const QxMubStr::String_t& event, const QxMubStr::String_t& value,
                const QxMubStr::String_t& targetComponent, const QxCtrl::Control::Options& options) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto& [prefix, kind] : m_failures) {
            if (event.Str().rfind(prefix, 0) != 0) continue;
            QxMubMsg::CreateError_t message("refused by the test: " + event.Str());
            if (kind == Failure::kTarget) throw QxCtrl::TargetException(message);
            if (kind == Failure::kEvent) throw QxCtrl::EventException(message);
            throw QxCtrl::ControlException(message);
        }
        m_triggers.push_back(Trigger{event.Str(), value.Str(), targetComponent.Str(),
                                     options.GetTargetID().Str(), options.GetAsynchronous()});
    }

    std::vector<Trigger> Triggers() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_triggers;
    }
    // "event=value" per delivered trigger, in order: compact to compare.
    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        for (const Trigger& t : Triggers()) texts.push_back(t.event + "=" + t.value);
        return texts;
    }
    void Clear() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_triggers.clear();
    }

private:
    mutable std::mutex m_mutex;
    std::map<std::string, Failure> m_failures;
    std::vector<Trigger> m_triggers;
};

}  // namespace QxTest
