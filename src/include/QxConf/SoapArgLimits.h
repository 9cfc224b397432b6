#pragma once
// How much one SOAP argument read from the network may hold. Repeated
// entries cost more than their bytes: every category or attribute a header
// takes, every namespace or value a configuration group takes, is compared
// with those it already holds. Without a bound a message the body limit
// still lets through would keep a server (or a client reading an answer)
// busy for hours, so a reading argument refuses more than:
//   kMaxSoapArgEntries      list entries of install options (categories and
//                           attributes to add and remove, together), and
//                           namespaces plus values of a configuration group;
//   kMaxSoapHeaderEntries   categories plus attributes of one policy header
//                           in a list answer.
// Far above what a policy or a settings package holds.

#include <QxMub/String_t.h>

#include <cstddef>

namespace QxConf {

inline constexpr std::size_t kMaxSoapArgEntries = 10000;
inline constexpr std::size_t kMaxSoapHeaderEntries = 1000;

// Raises QxTlkSoap::SOAPException_t (the message cannot be read) when an
// argument is about to take its entry number count beyond limit.
void CheckSoapArgEntries(const QxMubStr::String_t& argument, std::size_t count, std::size_t limit);

}  // namespace QxConf
