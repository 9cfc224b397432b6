#pragma once
// Where things live on a node. Every directory lies below one of two roots:
// the data root QX_DATA_DIR (default /var/opt/qxconf) and the install root
// QX_INSTALL_DIR (default: the data root). Both are read anew at each call,
// so that tests can give every case roots of its own.
//
//   key            directory below the root
//   Temp           <data>/tmp
//   Incoming       <data>/tmp
//   PolicyInstall  <data>/datafiles/policies
//   ConfigData     <data>/conf
//   Data           <data>/data
//   Log (11)       <data>/log
//   Install (3)    <install>

#include <QxMub/String_t.h>

namespace QxMubRuntime {

class Dir_t {
public:
    enum DirKey_e {
        Install = 3,
        Temp = 4,
        Incoming = 5,
        PolicyInstall = 6,
        ConfigData = 7,
        Data = 8,
        Log = 11,
    };

    // The directory of the key, followed by "/" and the sub-path when that
    // is not null or empty (the sub-path is kept as given, a trailing "/"
    // too). An unknown key, an absolute sub-path or one with a ".."
    // component is an IllegalArgumentError_t: nothing leaves the roots.
    static QxMubStr::String_t Path(int key, const QxMubStr::String_t& subPath = QxMubStr::String_t());

    static QxMubStr::String_t DataRoot();
    static QxMubStr::String_t InstallRoot();
};

}  // namespace QxMubRuntime
