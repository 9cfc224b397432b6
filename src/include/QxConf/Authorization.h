#pragma once
// May this caller perform this kind of configuration operation on the node?
// One process-wide answer for every request handler and for the signature
// check of policy data. The node's authorizer decides; rights are always
// checked in configuration namespace "conf".
//
// Internal to the library (the settings component and the tests include it
// too); hosts do not see it.
//
// Who the caller is matters as much as what it asks for. A remote caller is
// checked by the identity the transport verified (its client certificate's
// subject); a caller whose name nobody verified is checked as the one
// pseudo identity for unauthenticated callers, whatever name it claims. No
// remote caller may act as "conf.cluster": that is the cluster monitor's
// own originator, under which the audit log records nothing.

#include <QxMub/String_t.h>

#include <cstdint>
#include <filesystem>
#include <memory>

namespace QxSecAuth {
class Authorizer;
}

namespace QxConf {

// One bit per kind of operation; the library asks for one bit per check.
enum AuthorizationRight : std::uint32_t {
    kRightInstall = 1,        // "install"; "policyOp" notify
    kRightRemove = 2,         // "policyOp" remove
    kRightEnable = 4,         // "policyOp" enable
    kRightDisable = 8,        // "policyOp" disable
    kRightList = 16,          // "list"
    kRightModify = 32,        // owner, categories, attributes, cache reinit
    kRightSettingsGet = 64,   // "configOp" get
    kRightSettingsSet = 128,  // "configOp" set and clear
    kRightSign = 256,         // sign policies for the node
};

class Authorization {
public:
    // The single instance over the node's authorizer, created on first use
    // and never destroyed.
    static Authorization* GetInstance();

    // An instance over the given authorization file, for tests and tools.
    explicit Authorization(const std::filesystem::path& authorizationFile);
    ~Authorization();
    Authorization(const Authorization&) = delete;
    Authorization& operator=(const Authorization&) = delete;

    // For an identity the library verified itself: the subject of a policy
    // certificate that the signature check goes on to verify.
    bool IsAuthorized(const QxMubStr::String_t& originator, const AuthorizationRight& rights) const;

    // For a remote caller: authenticated tells whether the transport
    // verified the originator. An unauthenticated caller is checked as
    // CheckedIdentity(originator, false); an authenticated one named
    // "conf.cluster" is refused.
    bool IsAuthorized(const QxMubStr::String_t& originator, const AuthorizationRight& rights,
                      bool authenticated) const;

    // The identity a remote caller is checked by and should be recorded as
    // (the originator a handler passes on to the operations and the audit
    // log): the originator itself when authenticated, else the
    // unauthenticated pseudo identity carrying the claimed name.
    static QxMubStr::String_t CheckedIdentity(const QxMubStr::String_t& originator, bool authenticated);

    // Rereads the authorization settings; later answers follow them.
    void Update() const;

    // Test seam: GetInstance answers replacement from now on (nullptr: the
    // single instance again). Answers the previous replacement.
    static Authorization* SetReplacement(Authorization* replacement);

private:
    Authorization();

    bool Ask(const QxMubStr::String_t& identity, const AuthorizationRight& rights) const;

    std::unique_ptr<QxSecAuth::Authorizer> m_authorizer;
};

}  // namespace QxConf
