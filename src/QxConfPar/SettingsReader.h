#pragma once
// Reads the whole configuration group of a configuration package, once:
// an object is built with the package name, reads, and is then spent.

#include <QxMub/ConfigGroup_t.h>
#include <QxMub/String_t.h>

namespace QxConfPar {

class SettingsReader {
public:
    SettingsReader();  // the node's own package ""
    explicit SettingsReader(const QxMubStr::String_t& package);

    // The package's group (a null package is the node's own). A second
    // call raises QxMubMsg::IllegalStateError_t (catalog 181); failures of
    // the configuration store pass unchanged and leave the object ready.
    QxMubConfig::ConfigGroup_t Read();

private:
    bool m_ready = true;
    QxMubStr::String_t m_package;
};

}  // namespace QxConfPar
