#pragma once
// Collects policies on the management side and sends them to a node in one
// "install" call (install method 2), which the node installs as one
// package:
//     PolicyPackage package;
//     package.AddPolicy(QxMubIo::File_t("a_header.xml"));
//     package.AddPolicy(QxMubIo::File_t("b_header.xml"));
//     package.Install("node7");            // packs once, then sends
//     package.Install("node8");            // sends the same bytes again
//     package.Clear();                     // a new, empty package
//
// Each added policy becomes one policy array (PolicyUtil.h); the package is
// the policy count followed by the arrays in the order they were added.
//
// Failures: AddPolicy after the first Install, 612, and Install of a package
// without policies, 613, both QxMubMsg::IllegalStateError_t; AddPolicy of a
// header that cannot be read or parsed, or whose data files cannot be
// read, raises what PolicyUtil::ReadPolicyInMemory raises (610 among them)
// and leaves the package as it was; Install raises what the transport
// raises (MessageForwarder.h) and stays packed, so a retry sends the same
// bytes.
//
// A shared handle: copies share one package. A package is filled and
// cleared by one thread; concurrent Install calls pack once.

#include <QxConf/InstallOptions.h>

#include <QxTlk/Messenger.h>

#include <QxMub/Export.h>
#include <QxMub/File_t.h>
#include <QxMub/RefPtr_t.h>
#include <QxMub/String_t.h>

#include <vector>

namespace QxConf {

class PolicyPackageImpl;

class QX_EXPORT PolicyPackage {
public:
    // With a send-only messenger of its own.
    PolicyPackage();
    // Sends through the caller's messenger.
    explicit PolicyPackage(const QxTlkMsg::Messenger& messenger);
    // Shares impl and takes a reference on it.
    explicit PolicyPackage(PolicyPackageImpl* impl);
    PolicyPackage(const PolicyPackage& other);
    // Takes the new reference before it releases the old one.
    PolicyPackage& operator=(const PolicyPackage& other);
    ~PolicyPackage();

    // A copy of the messenger handle (shares the messenger).
    QxTlkMsg::Messenger GetTlkMessenger() const;

    // Reads the header file and the data files it lists into the package.
    void AddPolicy(const QxMubIo::File_t& headerFile) const;
    // AddPolicy of each file in order, with the same result and the same
    // failure: the first file that cannot be added raises what AddPolicy
    // raises, and the package holds the policies before it. The files are
    // read on a few threads while their reading is not traced.
    void AddPolicies(const std::vector<QxMubIo::File_t>& headerFiles) const;
    // Sends the package; without install options: the defaults.
    void Install(const QxMubStr::String_t& host) const;
    void Install(const QxMubStr::String_t& host, const InstallOptions& options) const;
    // Drops every policy; the next Install packs anew.
    void Clear() const;
    // True when a policy was added since construction or the last Clear.
    bool IsInit() const;

    PolicyPackageImpl* GetImpl() const { return m_impl.Get(); }

private:
    PolicyPackageImpl& Impl() const;

    QxMubRef::RefPtr_t<PolicyPackageImpl> m_impl;
};

}  // namespace QxConf
