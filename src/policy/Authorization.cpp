/*
 * Answers whether a caller holds given rights in the namespace "conf". Both forms of IsAuthorized
 * end in Ask, which puts the question to the authorizer; the form that knows whether the caller
 * was authenticated first refuses a reserved name and adjusts the identity. The shared instance is
 * created on first demand, unless a replacement has been set, which then takes precedence.
 */
#include <QxConf/Authorization.h>

#include "ConfNamespaces.h"

#include <QxConf/Report.h>
#include <QxConf/Trace.h>

#include <QxMub/BlockTrace_t.h>
#include <QxMub/MutexLock_t.h>
#include <QxMub/Mutex_t.h>
#include <QxMub/NumToStr.h>
#include <QxMub/TextEscape.h>

#include <QxSecAuth/Authorizer.h>

#include <atomic>

namespace QxConf {

using QxMubStr::String_t;

namespace {

QxMubThread::Mutex_t g_creationMutex;
std::atomic<Authorization*> g_instance{nullptr};
std::atomic<Authorization*> g_replacement{nullptr};

}  // namespace

Authorization* Authorization::GetInstance() {
    // Read before the lock, so while a replacement is set the real object is neither created nor
    // returned.
    if (Authorization* replacement = g_replacement.load()) return replacement;
    QxMubThread::MutexLock_t lock(g_creationMutex);
    if (Authorization* existing = g_instance.load()) return existing;
    Trace(GetPolicyTrace(), 25, [] { return "Create new client authorization object."; });
    // Lives until the process ends: handlers keep the pointer.
    g_instance.store(new Authorization());
    return g_instance.load();
}

// Hands back the previous replacement so that the caller can restore it; null returns GetInstance
// to the real object. Ownership is not taken, and a pointer fetched earlier is unaffected, so a
// replacement must outlive those who obtained it.
Authorization* Authorization::SetReplacement(Authorization* replacement) {
    return g_replacement.exchange(replacement);
}

Authorization::Authorization() : m_authorizer(std::make_unique<QxSecAuth::Authorizer>()) {}

Authorization::Authorization(const std::filesystem::path& authorizationFile)
    : m_authorizer(std::make_unique<QxSecAuth::Authorizer>(authorizationFile)) {}

Authorization::~Authorization() = default;

// Takes the originator as it stands, without the reserved-name test or the marking of
// unauthenticated callers; the caller must have settled the identity already.
bool Authorization::IsAuthorized(const String_t& originator, const AuthorizationRight& rights) const {
    QxMubTrc::BlockTrace_t block(GetMessageBlockTrace(), 9, "Authorization::IsAuthorized()", __FILE__, __LINE__);
    return Ask(originator, rights);
}

bool Authorization::IsAuthorized(const String_t& originator, const AuthorizationRight& rights,
                                 bool authenticated) const {
    QxMubTrc::BlockTrace_t block(GetMessageBlockTrace(), 9, "Authorization::IsAuthorized()", __FILE__, __LINE__);
    // Tested before the authorizer is asked, so no grant in the authorization file can override
    // it. An unauthenticated "conf.cluster" passes this test but is looked up under its marked
    // identity.
    if (authenticated && originator == ConfNamespaces::ConfCluster().GetName()) {
        // A certificate named after the cluster monitor would silence the
        // audit log for everything its holder does.
        Trace(GetMessageTrace(), 26, [&] {
            return "Remote caller '" + QxMubStr::EscapeControl(originator) + "' uses a reserved identity. Refused.";
        });
        return false;
    }
    return Ask(CheckedIdentity(originator, authenticated), rights);
}

String_t Authorization::CheckedIdentity(const String_t& originator, bool authenticated) {
    return authenticated ? originator : QxSecAuth::Authorizer::UnauthenticatedCaller(originator);
}

// A granted check for the right 64 is traced as '64' with the result '1'.
bool Authorization::Ask(const String_t& identity, const AuthorizationRight& rights) const {
    bool allowed = m_authorizer->IsAllowed(identity, ConfNamespaces::Conf().GetName(), rights,
                                           QxSecAuth::Authorizer::CHECK_ALL);
    Trace(GetMessageTrace(), 25, [&] {
        return "Check for rights: '" + QxMubStr::NumToStr(static_cast<std::uint32_t>(rights)) + "' returns: '" +
               (allowed ? "1" : "0") + "'.";
    });
    return allowed;
}

// Can be const because the object changed is the one behind the pointer, not the pointer itself.
void Authorization::Update() const {
    QxMubTrc::BlockTrace_t block(GetMessageBlockTrace(), 9, "Authorization::Update()", __FILE__, __LINE__);
    m_authorizer->Update();
}

}  // namespace QxConf
