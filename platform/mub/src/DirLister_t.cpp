/*
 * Reads a directory in full when constructed and then hands out its entries one by one. The names
 * that pass the filter are collected, sorted and stored as File_t objects; Next only steps through
 * that list, so later changes to the directory do not show. Ask HasNext before Next, which throws
 * at the end.
 */
#include <QxMub/DirLister_t.h>

#include <QxMub/IOException_t.h>
#include <QxMub/IllegalStateError_t.h>

#include "Raise.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <memory>
#include <string>

namespace QxMubIo {

using QxMubStr::String_t;

DirLister_t::Filter_t DirLister_t::Filter_t::Suffix(const String_t& suffix) {
    Filter_t filter;
    filter.m_suffix = suffix;
    return filter;
}

bool DirLister_t::Filter_t::Accepts(const String_t& name) const {
    // An empty suffix lets every name pass.
    return m_suffix.IsEmpty() || name.EndsWith(m_suffix);
}

DirLister_t::DirLister_t(const File_t& directory, const Filter_t& filter) {
    if (directory.IsNull()) return;
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(directory.GetPath().c_str()), ::closedir);
    if (!dir) {
        int error = errno;
        // A missing directory gives an empty listing, as a null one does; other failures throw.
        if (error == ENOENT) return;
        QxMubInternal::Raise<IOException_t>("Cannot list the directory '%1': %2",
                                            {directory.GetAbsolutePath(), QxMubInternal::ErrnoText(error)});
    }
    std::vector<std::string> names;
    // readdir answers null both at the end and on failure, and only errno tells the two apart, so
    // it is cleared first.
    errno = 0;
    while (const dirent* entry = ::readdir(dir.get())) {
        std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        if (filter.Accepts(String_t(name))) names.push_back(std::move(name));
    }
    if (errno != 0) {
        int error = errno;
        QxMubInternal::Raise<IOException_t>("Cannot list the directory '%1': %2",
                                            {directory.GetAbsolutePath(), QxMubInternal::ErrnoText(error)});
    }
    // readdir promises no order. The comparison is by bytes, so "B" comes before "a".
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) m_entries.emplace_back(directory, String_t(name));
}

File_t DirLister_t::Next() {
    if (!HasNext()) QxMubInternal::Raise<QxMubMsg::IllegalStateError_t>("The directory listing has no more entries.");
    return m_entries[m_next++];
}

}  // namespace QxMubIo
