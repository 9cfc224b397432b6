#pragma once
// The policy operations as the request handlers use them: one call per
// remote operation, each taking the caller's checked identity as the
// originator. The real one forwards to the process's PolicyOperation
// object; handler tests put a recorder in its place.
//
// Internal to the library; hosts do not see it.

#include <QxConf/PolicyContainer.h>
#include <QxConf/PolicyForwarder.h>

#include <QxMub/CharArray_t.h>
#include <QxMub/String_t.h>

#include <memory>

namespace QxConf {

class InstallOptionsImpl;
class Selection;

class PolicyOperations_i {
public:
    // The header changes of SetStatus, ModifyCategory and ModifyAttributes.
    enum Change : int {
        kDisable = 1,
        kEnable = 2,
        kAddCategory = 3,
        kRemoveCategory = 4,
        kAddAttribute = 5,
        kRemoveAttribute = 6,
    };

    virtual ~PolicyOperations_i() = default;

    virtual void InstallTask(const QxMubStr::String_t& originator, const QxMubArray::CharArray_t& policyArray,
                             const InstallOptionsImpl& options) = 0;
    virtual void InstallPackageTask(const QxMubStr::String_t& originator, const QxMubArray::CharArray_t& package,
                                    const InstallOptionsImpl& options) = 0;
    virtual void Remove(const QxMubStr::String_t& originator, const Selection& selection,
                        const PolicyForwarder::OptionsImpl& options) = 0;
    virtual void SetStatus(const QxMubStr::String_t& originator, const Selection& selection, int change,
                           const PolicyForwarder::OptionsImpl& options) = 0;
    virtual void ModifyCategory(const QxMubStr::String_t& originator, const QxMubStr::String_t& category,
                                const Selection& selection, const PolicyForwarder::OptionsImpl& options,
                                int change) = 0;
    virtual void RemoveAllCategories(const QxMubStr::String_t& originator, const Selection& selection,
                                     const PolicyForwarder::OptionsImpl& options) = 0;
    virtual void SetOwner(const QxMubStr::String_t& originator, const QxMubStr::String_t& owner,
                          const Selection& selection, const PolicyForwarder::OptionsImpl& options) = 0;
    virtual void ModifyAttributes(const QxMubStr::String_t& originator, const QxMubStr::String_t& attribute,
                                  const Selection& selection, const PolicyForwarder::OptionsImpl& options,
                                  int change) = 0;
    virtual void RemoveAllAttributes(const QxMubStr::String_t& originator, const Selection& selection,
                                     const PolicyForwarder::OptionsImpl& options) = 0;
    virtual void SendNotify(const QxMubStr::String_t& originator) = 0;
    virtual void ReinitCache(const QxMubStr::String_t& originator) = 0;
    virtual PolicyContainer GetPolicyContainer(const QxMubStr::String_t& originator, const Selection& selection) = 0;

    // Over the process's object (PolicyOperation::GetInstance; the first
    // fetch in the process builds it, and its exceptions pass).
    static std::unique_ptr<PolicyOperations_i> ForProcess();
};

}  // namespace QxConf
