#pragma once
// The table "list" prints: one row per policy, columns aligned.
//
//   ID      NAME  TYPE     VERSION  STATUS   OWNER  CATEGORIES
//   pol-1   Disk  logfile  1.0      enabled  ops    db,web
//
// A text the policy does not carry shows as "-"; control characters in
// texts from the node are shown escaped, so no row spans two lines.

#include <QxConf/PolicyContainer.h>

#include <ostream>
#include <string>
#include <vector>

namespace QxPolicyTool {

class PolicyTable {
public:
    explicit PolicyTable(const QxConf::PolicyContainer& policies);

    void Write(std::ostream& out) const;

    // The cells, heading first (for tests).
    const std::vector<std::vector<std::string>>& Rows() const { return m_rows; }

private:
    std::vector<std::vector<std::string>> m_rows;
};

// The width a text takes on a terminal: its UTF-8 characters.
std::size_t DisplayWidth(const std::string& text);

}  // namespace QxPolicyTool
