#pragma once
// A target node as callers write it: "name", "name:PORT", "[v6]" or
// "[v6]:PORT". What the node is called does not depend on the port it is
// reached at.

#include <QxMub/String_t.h>

namespace QxConf::TargetHost {

// The node's name without the port (and without the brackets of an IPv6
// address); the text itself when it names no port.
QxMubStr::String_t NodeName(const QxMubStr::String_t& host);

// "localhost", with or without a port: the node this process runs on.
bool IsLocalNode(const QxMubStr::String_t& host);

}  // namespace QxConf::TargetHost
