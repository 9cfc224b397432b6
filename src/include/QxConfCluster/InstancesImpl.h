#pragma once
// The instances of one application, and the names among them that occur
// more than once: the separator, then each such name once followed by the
// separator. The application loader fills both texts ("~@$#%~" as the
// separator); a collection it never filled has two empty texts.

#include <QxConfCluster/ClusterCollectionImpl.h>
#include <QxConfCluster/Instance.h>

namespace QxConfCluster {

class InstancesImpl : public ClusterCollectionImpl<Instance, QxConf::ClusterInstanceException> {
public:
    const QxMubStr::String_t& GetDuplicateList() const { return m_duplicates; }
    void SetDuplicateList(const QxMubStr::String_t& list) { m_duplicates = list; }
    const QxMubStr::String_t& GetSeparator() const { return m_separator; }
    void SetSeparator(const QxMubStr::String_t& separator) { m_separator = separator; }

    // True when the duplicate list holds the name.
    bool IsInstanceAmbiguous(const QxMubStr::String_t& name) const;
    // With a name in the duplicate list, sets text to the names for display
    // (" a, b ") and answers true; else leaves text alone and answers false.
    bool AreAmbiguousInstancesPresent(QxMubStr::String_t& text) const;
    // Error 673 (QxConf::AmbiguousInstanceNamesException) for a name in the
    // duplicate list; else the first instance of that name in any letter
    // case (none: QxConf::ClusterInstanceException).
    Instance& Lookup(const QxMubStr::String_t& name);

private:
    QxMubStr::String_t m_duplicates;
    QxMubStr::String_t m_separator;
};

}  // namespace QxConfCluster
