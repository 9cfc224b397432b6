#pragma once
// What building a policy array needs of a header document: its data file
// names (and, for the trace, the policy's name and id). A client sends the
// same headers again and again (to one node after another, or to a node
// again after a change elsewhere), and parsing a header costs more than
// reading it. What a successful parse of a document found is kept,
// process-wide, by the document's exact bytes: the same bytes parse to the
// same result, so a document seen before is not parsed again. A document
// whose parse failed is never kept, so it fails again with the same error.
// Bounded; safe to use from many threads.

#include <QxMub/CharArray_t.h>
#include <QxMub/String_t.h>

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

namespace QxConf {

class PolicyHeaderImpl;

class HeaderFilesCache {
public:
    struct Entry {
        QxMubStr::String_t name;
        QxMubStr::String_t containerId;
        std::vector<QxMubStr::String_t> dataFiles;
    };

    // A document as the cache looks it up: a view of its bytes (which the
    // caller keeps) and their hash, computed once for the lookup and the
    // keeping that may follow it.
    struct Key {
        std::string_view bytes;
        std::size_t hash = 0;
    };
    static Key KeyOf(const QxMubArray::CharArray_t& document);

    // What a parse of these very bytes found; null when none was kept.
    static std::shared_ptr<const Entry> Find(const Key& document);
    // Keeps what the parse of document found (header) and answers it.
    static std::shared_ptr<const Entry> Keep(const Key& document, const PolicyHeaderImpl& header);
    // Forgets every document.
    static void Clear();
};

}  // namespace QxConf
