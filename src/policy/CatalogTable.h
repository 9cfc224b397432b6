#pragma once
// The default English texts of the "conf" catalog, one row per message
// number, sorted by number. Every numbered message of the library is a row
// of the one table in CatalogTable.cpp; code asks for a text by number and
// never spells a default text itself.

#include <cstddef>
#include <span>

namespace QxConf::CatalogTable {

struct Entry {
    unsigned number;
    const char* text;
};

// All rows, in ascending order of number, no number twice.
std::span<const Entry> Entries();

// The default text of a number, nullptr when the catalog holds none.
const char* Find(unsigned number);

}  // namespace QxConf::CatalogTable
