#pragma once
// The counted list body shared by every collection of the cluster
// component: T the element (held by value; for handles one shared
// reference each), E the exception of a failed name lookup.
//
// An index outside 0 .. Count()-1 raises QxConf::ClusterNoNodeException,
// whatever the element type. The name lookup compares T::GetName() with
// the key ignoring letter case; the first match wins; none raises E.

#include <QxConf/ClusterException.h>

#include <QxMub/Export.h>
#include <QxMub/Message_t.h>
#include <QxMub/RefCounted_t.h>
#include <QxMub/String_t.h>

#include <cstddef>
#include <vector>

namespace QxConfCluster {

namespace CollectionErrors {
// Traced at level 20 in "conf.cluster", then thrown.
[[noreturn]] QX_EXPORT void RaiseIndexOutOfRange();
// "><No such element [key] in the collection.", traced at level 20.
QX_EXPORT QxMubMsg::Message_t NoSuchElement(const QxMubStr::String_t& key);
}  // namespace CollectionErrors

template <typename T, typename E>
class ClusterCollectionImpl : public QxMubRef::RefCounted_t {
public:
    int Count() const { return static_cast<int>(m_elements.size()); }

    T& Get(int index) { return m_elements[Checked(index)]; }
    const T& Get(int index) const { return m_elements[Checked(index)]; }

    T& Get(const QxMubStr::String_t& name) { return m_elements[Find(name)]; }
    const T& Get(const QxMubStr::String_t& name) const { return m_elements[Find(name)]; }

    // Adapters append in the order the product reports.
    void Add(const T& element) { m_elements.push_back(element); }
    std::vector<T>& GetElements() { return m_elements; }
    const std::vector<T>& GetElements() const { return m_elements; }

private:
    std::size_t Checked(int index) const {
        if (index < 0 || index >= Count()) CollectionErrors::RaiseIndexOutOfRange();
        return static_cast<std::size_t>(index);
    }

    std::size_t Find(const QxMubStr::String_t& name) const {
        const QxMubStr::String_t key = name.ToLower();
        for (std::size_t i = 0; i < m_elements.size(); ++i) {
            if (m_elements[i].GetName().ToLower() == key) return i;
        }
        throw E(CollectionErrors::NoSuchElement(name));
    }

    std::vector<T> m_elements;
};

}  // namespace QxConfCluster
