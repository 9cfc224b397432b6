#include <QxConfCluster/DuplicateNameList.h>

#include <string>

namespace QxConfCluster {

using QxMubStr::String_t;

namespace {

// A list not longer than its separator holds no name; without a separator
// there are no entries at all.
bool HoldsNames(const String_t& list, const String_t& separator) {
    return !separator.IsEmpty() && list.Length() > separator.Length();
}

}  // namespace

bool DuplicateNameList::Holds(const String_t& name) const {
    if (!HoldsNames(m_list, m_separator)) return false;
    return m_list.Find(m_separator + name + m_separator) != String_t::npos;
}

bool DuplicateNameList::Display(String_t& text) const {
    if (!HoldsNames(m_list, m_separator)) return false;
    const std::string& in = m_list.Str();
    const std::string& sep = m_separator.Str();
    std::string out;
    std::size_t from = 0;
    for (std::size_t at; (at = in.find(sep, from)) != std::string::npos; from = at + sep.size()) {
        out.append(in, from, at - from);
        out += (at == 0 || at + sep.size() == in.size()) ? " " : ", ";
    }
    out.append(in, from, std::string::npos);
    text = String_t(std::move(out));
    return true;
}

}  // namespace QxConfCluster
