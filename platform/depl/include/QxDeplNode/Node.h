#pragma once
// The deployment inventory of a node. The stand-in never reaches across the
// network: it answers from the inventory files that the deployment tools
// leave below the data root,
//     <data>/data/depl/inventory/<node name, lower-cased>/<object type>.txt
// a text table whose first line is the heading.
//
// Node names and object types come from outside, so they must be plain
// names (not empty, no "/", "\", control characters, not "." or ".."),
// else IllegalArgumentError_t. A node without an inventory of that type
// raises QxMubIo::FileNotFoundException_t; an unreadable or oversized one
// IOException_t.

#include <QxDeplNode/NodeOptions.h>

#include <QxMub/String_t.h>

namespace QxDeplNode {

class Node {
public:
    // Larger inventory files are refused rather than read into memory.
    static constexpr std::size_t kMaxInventorySize = 4 << 20;

    explicit Node(const QxMubStr::String_t& name) : m_name(name) {}

    const QxMubStr::String_t& GetName() const { return m_name; }
    QxMubStr::String_t GetInventory(const NodeOptions& options) const;
    // Where GetInventory reads from.
    QxMubStr::String_t GetInventoryPath(const NodeOptions& options) const;

private:
    QxMubStr::String_t m_name;
};

}  // namespace QxDeplNode
