#pragma once
// Builds policy headers in memory and caches them, for the tests of the
// policy cache and of selection resolution.

#include <QxConf/PolicyContainerImpl.h>
#include <QxConf/PolicyHeaderImpl.h>

#include <QxMub/RefPtr_t.h>

#include <string>
#include <utility>
#include <vector>

struct HeaderSpec {
    std::string id;
    std::string name;
    std::string type;
    std::string owner = "";
    std::vector<std::string> categories = {};
    std::vector<std::pair<std::string, std::string>> attributes = {};
};

inline QxMubRef::RefPtr_t<QxConf::PolicyHeaderImpl> MakeHeader(const HeaderSpec& spec) {
    QxMubRef::RefPtr_t<QxConf::PolicyHeaderImpl> header(new QxConf::PolicyHeaderImpl());
    header->SetContainerId(spec.id);
    header->SetName(spec.name);
    header->SetTypeName(spec.type);
    header->SetOwner(spec.owner);
    for (const auto& category : spec.categories) header->SetCategory(category);
    for (const auto& [name, value] : spec.attributes) header->SetAttribute(name, value);
    return header;
}

inline void AddHeader(QxConf::PolicyContainerImpl& cache, const HeaderSpec& spec) {
    cache.Add(MakeHeader(spec).Get());
}

// The cached container ids in cache order.
inline std::vector<std::string> CachedIds(const QxConf::PolicyContainerImpl& cache) {
    std::vector<std::string> ids;
    for (auto it = cache.begin(); it != cache.end(); ++it) ids.push_back(it.ContainerId().Str());
    return ids;
}

// The id the name key leads to, "" when it leads nowhere.
inline std::string IdByName(const QxConf::PolicyContainerImpl& cache, const std::string& name,
                            const std::string& type) {
    try {
        return cache.GetPolicyHeader(name, type)->GetContainerId().Str();
    } catch (const std::exception&) {
        return "";
    }
}
