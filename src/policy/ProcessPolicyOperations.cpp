/*
 * Lets request handlers work through the PolicyOperations_i interface while the work is done by
 * the process's PolicyOperation object. The adapter passes arguments on unchanged and adds no
 * locking, checking or exception handling of its own, so results and exceptions reach the handler
 * exactly as the operation produces them. The numeric change codes also pass through untranslated,
 * which the assertions after the class make valid.
 */
#include <QxConf/PolicyOperations_i.h>

#include <QxConf/PolicyOperation.h>
#include <QxConf/Selection.h>

namespace QxConf {

namespace {

using QxMubStr::String_t;
using Options = PolicyForwarder::OptionsImpl;

// The process's policy operation object behind the handlers' view of it.
class ProcessPolicyOperations : public PolicyOperations_i {
public:
    // Keeps a reference and does not take ownership, so op has to outlive the adapter.
    explicit ProcessPolicyOperations(PolicyOperation& op) : m_op(op) {}

    // An exception thrown by the operation is the only sign of failure, as nothing is returned.
    // RpcPolicyInstall turns it into the answer's return value.
    void InstallTask(const String_t& originator, const QxMubArray::CharArray_t& policyArray,
                     const InstallOptionsImpl& options) override {
        m_op.InstallTask(originator, policyArray, options);
    }
    void InstallPackageTask(const String_t& originator, const QxMubArray::CharArray_t& package,
                            const InstallOptionsImpl& options) override {
        m_op.InstallPackageTask(originator, package, options);
    }
    void Remove(const String_t& originator, const Selection& selection, const Options& options) override {
        m_op.Remove(originator, selection, options);
    }
    // The change is kDisable or kEnable from the interface, handed over as a plain int.
    void SetStatus(const String_t& originator, const Selection& selection, int change,
                   const Options& options) override {
        m_op.SetStatus(originator, selection, change, options);
    }
    // Adding and removing share this method, and change tells them apart: kAddCategory or
    // kRemoveCategory. Note that change comes last here but before the options in SetStatus.
    void ModifyCategory(const String_t& originator, const String_t& category, const Selection& selection,
                        const Options& options, int change) override {
        m_op.ModifyCategory(originator, category, selection, options, change);
    }
    void RemoveAllCategories(const String_t& originator, const Selection& selection,
                             const Options& options) override {
        m_op.RemoveAllCategories(originator, selection, options);
    }
    void SetOwner(const String_t& originator, const String_t& owner, const Selection& selection,
                  const Options& options) override {
        m_op.SetOwner(originator, owner, selection, options);
    }
    // Works like ModifyCategory, with kAddAttribute or kRemoveAttribute as the change.
    void ModifyAttributes(const String_t& originator, const String_t& attribute, const Selection& selection,
                          const Options& options, int change) override {
        m_op.ModifyAttributes(originator, attribute, selection, options, change);
    }
    void RemoveAllAttributes(const String_t& originator, const Selection& selection,
                             const Options& options) override {
        m_op.RemoveAllAttributes(originator, selection, options);
    }
    void SendNotify(const String_t& originator) override { m_op.SendNotify(originator); }
    void ReinitCache(const String_t& originator) override { m_op.ReinitCache(originator); }
    PolicyContainer GetPolicyContainer(const String_t& originator, const Selection& selection) override {
        return m_op.GetPolicyContainer(originator, selection);
    }

private:
    PolicyOperation& m_op;
};

// The methods above forward these codes without a mapping, so both sets must have equal values. If
// one side is renumbered, the build stops here instead of, say, an enable arriving as a different
// operation.
static_assert(static_cast<int>(PolicyOperations_i::kDisable) == PolicyOperation::Disable);
static_assert(static_cast<int>(PolicyOperations_i::kEnable) == PolicyOperation::Enable);
static_assert(static_cast<int>(PolicyOperations_i::kAddCategory) == PolicyOperation::AddCategory);
static_assert(static_cast<int>(PolicyOperations_i::kRemoveCategory) == PolicyOperation::RemoveCategory);
static_assert(static_cast<int>(PolicyOperations_i::kAddAttribute) == PolicyOperation::AddAttribute);
static_assert(static_cast<int>(PolicyOperations_i::kRemoveAttribute) == PolicyOperation::RemoveAttribute);

}  // namespace

// Each call makes a new adapter around the object GetInstance returns. The caller owns the adapter
// only; destroying it does not touch the PolicyOperation behind it.
std::unique_ptr<PolicyOperations_i> PolicyOperations_i::ForProcess() {
    return std::make_unique<ProcessPolicyOperations>(*PolicyOperation::GetInstance());
}

}  // namespace QxConf
