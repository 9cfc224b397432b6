#pragma once
// The entries of one directory (files, directories and links alike; no
// "." or ".."), taken when the lister is made and ordered by name. A
// missing directory has no entries; one that cannot be read (not a
// directory, not permitted) raises QxMubIo::IOException_t.

#include <QxMub/File_t.h>
#include <QxMub/String_t.h>

#include <vector>

namespace QxMubIo {

class DirLister_t {
public:
    class Filter_t {
    public:
        Filter_t() = default;  // takes every entry
        // Entries whose names end in the suffix; case counts.
        static Filter_t Suffix(const QxMubStr::String_t& suffix);
        bool Accepts(const QxMubStr::String_t& name) const;

    private:
        QxMubStr::String_t m_suffix;
    };

    explicit DirLister_t(const File_t& directory, const Filter_t& filter = Filter_t());

    bool HasNext() const { return m_next < m_entries.size(); }
    File_t Next();  // past the end an IllegalStateError_t
    const std::vector<File_t>& GetFiles() const { return m_entries; }

private:
    std::vector<File_t> m_entries;
    std::size_t m_next = 0;
};

}  // namespace QxMubIo
