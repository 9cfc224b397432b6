#pragma once
// A change to a package's local settings, collected and then written at
// once by Apply.
//
// Apply replaces local_settings.ini of the configuration directory (a
// temporary file renamed over it, under the store's lock, so readers see
// the old or the new file, never a part). An update with nothing in it
// instead promotes a waiting new_policy_settings.ini to
// policy_settings.ini the same way. Either way the change handlers of the
// namespaces whose keys changed are told afterwards, on the dispatcher
// thread.
//
// Package and namespace names come from outside: they must be plain names
// (letters, digits, '.', '_', '-'); any other raises
// QxMubMsg::IllegalArgumentError_t at the call that brings it. The package
// "" (or a null one) is the node's own.

#include <QxMub/Configuration_t.h>
#include <QxMub/String_t.h>

#include <string>
#include <vector>

namespace QxMubConfig {

class ConfigUpdate_t {
public:
    explicit ConfigUpdate_t(const QxMubStr::String_t& package = QxMubStr::String_t(""));

    // Sets every attribute of the configuration in its namespace; the
    // namespace's other local attributes stay. An attribute name must not
    // be empty.
    void SetConfig(const Configuration_t& config);
    // Drops a local attribute; one held by the defaults or by the policy
    // settings stays visible.
    void ClearAttr(const QxMubStr::String_t& nameSpace, const QxMubStr::String_t& attribute);
    // Drops the namespace's local attributes.
    void ClearNamespace(const QxMubStr::String_t& nameSpace);

    bool IsEmpty() const { return m_steps.empty(); }

    // Writes the collected changes, in the order they were made. Raises
    // QxMubIo::IOException_t when the file cannot be written (the old one
    // then stays as it was) and QxMubCfgFile::SyntaxException_t when a
    // file to be changed or promoted cannot be read as a settings file. An
    // update may be applied again.
    void Apply() const;

private:
    struct Step {
        enum class Kind { Set, ClearAttr, ClearNamespace } kind;
        std::string nameSpace;
        std::string attribute;
        std::string value;
    };

    std::string m_package;
    std::vector<Step> m_steps;
};

}  // namespace QxMubConfig
