#pragma once
// Shared handle on a policy cache: policy headers reachable by container id
// and by policy name with type name. The node's cache mirrors the installed
// policies; a list answers a new cache holding the selected headers. Copies
// share the cache; every operation acts on it (see PolicyContainerImpl).
//
// PolicyContainer::Options chooses which installed header files a load
// (CheckPolicy) reads:
//     PolicyContainer::Options options;
//     options.SetPolicyTypeName("LogFile");
//     int loaded = cache.CheckPolicy(options);

#include <QxConf/PolicyHeader.h>

#include <QxMub/Export.h>
#include <QxMub/RefPtr_t.h>
#include <QxMub/String_t.h>

#include <cstdint>
#include <memory>

namespace QxConf {

class PolicyContainerImpl;

class QX_EXPORT PolicyContainer {
public:
    // Which header files a load reads.
    enum OptionsKind : std::uint32_t {
        AllPolicies = 0,      // every installed policy
        PolicyId = 1,         // value: the container id, lower-cased
        PolicyTypeName = 2,   // value: the type name, lower-cased
        PolicyNameAndType = 3 // value: the policy name, "=", the type name lower-cased
    };

    // The record of the options: a kind and the value it needs.
    class OptionsImpl;

    // A value owning one record: kind 0, value "" at first. The setters are
    // const and change the owned record.
    class Options {
    public:
        Options();
        Options(const Options& other);
        Options& operator=(const Options& other);
        ~Options();

        // Kind 0; the value is left as it was.
        void SetAllPolicies() const;
        // Kind 1 with the id lower-cased.
        void SetPolicyId(const QxMubStr::String_t& id) const;
        // Kind 2 with the type name lower-cased.
        void SetPolicyTypeName(const QxMubStr::String_t& typeName) const;
        // Kind 3 with "name=type name": the name keeps its case (names are
        // compared exactly), the type name is lower-cased.
        void SetPolicyNameAndTypeName(const QxMubStr::String_t& nameAndTypeName) const;

        // The record, for the library's own classes.
        const OptionsImpl& GetImpl() const { return *m_impl; }

    private:
        std::unique_ptr<OptionsImpl> m_impl;
    };

    // A new empty cache.
    PolicyContainer();
    // Shares impl and takes a reference on it (the policy operation object's
    // cache, list results).
    QX_NO_EXPORT explicit PolicyContainer(PolicyContainerImpl* impl);
    PolicyContainer(const PolicyContainer& other);
    // Takes the new reference before it releases the old one.
    PolicyContainer& operator=(const PolicyContainer& other);
    ~PolicyContainer();

    // Loads installed header files into the cache: all of them, those of the
    // listed ids (blank-separated), or those the options choose. Answers the
    // number of headers added. See PolicyContainerImpl::CheckPolicy.
    int CheckPolicy() const;
    int CheckPolicy(const QxMubStr::String_t& ids) const;
    int CheckPolicy(const Options& options) const;

    // By id list (blank-separated), or by policy name and type name.
    void Enable(const QxMubStr::String_t& ids) const;
    void Disable(const QxMubStr::String_t& ids) const;
    void Remove(const QxMubStr::String_t& ids) const;
    void Enable(const QxMubStr::String_t& name, const QxMubStr::String_t& typeName) const;
    void Disable(const QxMubStr::String_t& name, const QxMubStr::String_t& typeName) const;
    void Remove(const QxMubStr::String_t& name, const QxMubStr::String_t& typeName) const;

    int GetCount() const;
    // Handles sharing the cached header.
    PolicyHeader GetPolicyHeader(int index) const;
    PolicyHeader GetPolicyHeader(const QxMubStr::String_t& id) const;
    PolicyHeader GetPolicyHeader(const QxMubStr::String_t& name, const QxMubStr::String_t& typeName) const;

    // The shared cache, for the library's own classes.
    PolicyContainerImpl* GetImpl() const { return m_impl.Get(); }

private:
    PolicyContainerImpl& Impl() const;

    QxMubRef::RefPtr_t<PolicyContainerImpl> m_impl;
};

class PolicyContainer::OptionsImpl {
public:
    OptionsKind GetKind() const { return m_kind; }
    void SetKind(OptionsKind kind) { m_kind = kind; }
    QxMubStr::String_t GetValue() const { return m_value; }
    const QxMubStr::String_t& Value() const { return m_value; }
    void SetValue(const QxMubStr::String_t& value) { m_value = value; }

    bool IsAll() const { return m_kind == AllPolicies; }
    bool IsId() const { return m_kind == PolicyId; }
    bool IsTypeName() const { return m_kind == PolicyTypeName; }
    bool IsNameAndType() const { return m_kind == PolicyNameAndType; }

private:
    OptionsKind m_kind = AllPolicies;
    QxMubStr::String_t m_value = QxMubStr::String_t("");
};

}  // namespace QxConf
