#include "NameList.h"

#include <string>

namespace QxConfCluster::NameList {

using QxMubStr::String_t;

namespace {

// A list not longer than its separator holds no name; without a separator
// there are no entries at all.
bool HoldsNames(const String_t& list, const String_t& separator) {
    return !separator.IsEmpty() && list.Length() > separator.Length();
}

}  // namespace

bool Contains(const String_t& list, const String_t& separator, const String_t& name) {
    if (!HoldsNames(list, separator)) return false;
    return list.Find(separator + name + separator) != String_t::npos;
}

bool Display(const String_t& list, const String_t& separator, String_t& text) {
    if (!HoldsNames(list, separator)) return false;
    const std::string& in = list.Str();
    const std::string& sep = separator.Str();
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

}  // namespace QxConfCluster::NameList
