#pragma once
// The applications in the order the loader appended them, and the instance
// names that occur in more than one of them: the separator, then each such
// name once followed by the separator. The loader fills both texts
// ("~@$#%~" as the separator) and empties the collection before each load;
// a collection never loaded has two empty texts.

#include <QxConfCluster/Application.h>
#include <QxConfCluster/ClusterCollectionImpl.h>

namespace QxConfCluster {

class ApplicationsImpl : public ClusterCollectionImpl<Application, QxConf::ClusterApplicationException> {
public:
    const QxMubStr::String_t& GetDuplicateList() const { return m_duplicates; }
    void SetDuplicateList(const QxMubStr::String_t& list) { m_duplicates = list; }
    const QxMubStr::String_t& GetSeparator() const { return m_separator; }
    void SetSeparator(const QxMubStr::String_t& separator) { m_separator = separator; }

    // True when the name occurs in more than one application.
    bool IsInstanceAmbiguous(const QxMubStr::String_t& name) const;
    // See Applications::AreAmbiguousInstancesPresent.
    bool AreAmbiguousInstancesPresent(QxMubStr::String_t& text) const;

private:
    QxMubStr::String_t m_duplicates;
    QxMubStr::String_t m_separator;
};

}  // namespace QxConfCluster
