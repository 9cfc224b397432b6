/*
 * Turns a directory key and an optional sub-path into a path below the data root or the install
 * root. Both roots are read from the environment at each call and lose their trailing slashes, so
 * that the fixed parts can be joined with a single one. Sub-paths are checked as text alone; the
 * file system is not asked.
 */
#include <QxMub/Dir_t.h>

#include <QxMub/IllegalArgumentError_t.h>
#include <QxMub/NumToStr.h>

#include "DataRoot.h"
#include "Raise.h"

#include <cstdlib>
#include <string>

namespace QxMubRuntime {

using QxMubStr::String_t;

namespace {

// A lone slash stays, as it names the root: "/opt//" gives "/opt" and "///" gives "/".
std::string WithoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// Compares whole components, so "a/../b" is found while "a..b" and "..." are not.
bool HasParentComponent(const std::string& path) {
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        if (path.compare(start, end - start, "..") == 0) return true;
        start = end + 1;
    }
    return false;
}

}  // namespace

String_t Dir_t::DataRoot() { return String_t(WithoutTrailingSlash(QxMubInternal::DataRoot())); }

String_t Dir_t::InstallRoot() {
    const char* dir = std::getenv("QX_INSTALL_DIR");
    // Without QX_INSTALL_DIR the data root serves as the install root too.
    return (dir && *dir) ? String_t(WithoutTrailingSlash(dir)) : DataRoot();
}

String_t Dir_t::Path(int key, const String_t& subPath) {
    String_t base;
    switch (key) {
        case Install: base = InstallRoot(); break;
        case Temp:
        case Incoming: base = DataRoot() + "/tmp"; break;
        case PolicyInstall: base = DataRoot() + "/datafiles/policies"; break;
        case ConfigData: base = DataRoot() + "/conf"; break;
        case Data: base = DataRoot() + "/data"; break;
        case Log: base = DataRoot() + "/log"; break;
        default:
            QxMubInternal::Raise<QxMubMsg::IllegalArgumentError_t>("Unknown directory key %1.",
                                                                   {QxMubStr::NumToStr(key)});
    }
    if (subPath.IsEmpty()) return base;
    if (subPath.StartsWith("/") || HasParentComponent(subPath.Str()))
        QxMubInternal::Raise<QxMubMsg::IllegalArgumentError_t>(
            "The sub-path '%1' would lead out of the node's directories.", {subPath});
    return base + "/" + subPath;
}

}  // namespace QxMubRuntime
