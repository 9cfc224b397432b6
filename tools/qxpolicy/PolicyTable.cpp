/*
 * Turns a container of policies into rows of ready-to-print text and writes them as aligned
 * columns. The constructor copies and escapes the texts, so Write works from m_rows alone and no
 * longer needs the container.
 */
#include "PolicyTable.h"

#include <QxConf/PolicyContainerImpl.h>
#include <QxConf/PolicyHeaderImpl.h>

#include <QxMub/TextEscape.h>

#include <algorithm>

namespace QxPolicyTool {

namespace {

// Escaping happens here, before widths are measured, so the padding fits what is really printed.
std::string Cell(const QxMubStr::String_t& text) {
    if (text.IsEmpty()) return "-";
    return QxMubStr::EscapeControl(text.Str());
}

std::string Categories(const QxConf::PolicyHeaderImpl& header) {
    std::string joined;
    for (int i = 0; i < header.GetCategoryCount(); ++i) {
        if (!joined.empty()) joined += ",";
        joined += header.GetCategory(i).Str();
    }
    return Cell(QxMubStr::String_t(joined));
}

}  // namespace

// Counts the bytes that do not have the UTF-8 continuation form 10xxxxxx: "é" is the bytes C3 A9,
// of which only C3 counts, giving 1.
std::size_t DisplayWidth(const std::string& text) {
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

PolicyTable::PolicyTable(const QxConf::PolicyContainer& policies) {
    // The heading goes in first and unconditionally; Write relies on it through front(), also when
    // there is no cache to read.
    m_rows.push_back({"ID", "NAME", "TYPE", "VERSION", "STATUS", "OWNER", "CATEGORIES"});
    const QxConf::PolicyContainerImpl* cache = policies.GetImpl();
    if (!cache) return;
    for (auto it = cache->begin(); it != cache->end(); ++it) {
        const QxConf::PolicyHeaderImpl& h = **it;
        m_rows.push_back({Cell(h.GetContainerId()), Cell(h.GetName()), Cell(h.GetTypeName()), Cell(h.GetVersion()),
                          Cell(h.GetStatus()), Cell(h.GetOwner()), Categories(h)});
    }
}

void PolicyTable::Write(std::ostream& out) const {
    std::vector<std::size_t> widths(m_rows.front().size(), 0);
    for (const auto& row : m_rows)
        for (std::size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], DisplayWidth(row[c]));
    for (const auto& row : m_rows) {
        std::string line;
        for (std::size_t c = 0; c < row.size(); ++c) {
            line += row[c];
            // The width is the column's maximum, so the subtraction cannot go below zero. The last
            // column gets no padding, which avoids trailing spaces.
            if (c + 1 < row.size()) line += std::string(widths[c] - DisplayWidth(row[c]) + 2, ' ');
        }
        out << line << "\n";
    }
}

}  // namespace QxPolicyTool
