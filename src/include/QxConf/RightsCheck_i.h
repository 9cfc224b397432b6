#pragma once
// The rights check of a remote call as the request handlers use it. The
// real one is the process's Authorization; handler tests put a fake in
// its place (one that refuses, grants, or raises).
//
// Internal to the library; hosts do not see it.

#include <QxConf/Authorization.h>

#include <QxMub/String_t.h>

#include <memory>

namespace QxConf {

class RightsCheck_i {
public:
    virtual ~RightsCheck_i() = default;

    // May the caller do what the right stands for? originator is the id
    // the transport reports; authenticated says whether it verified it
    // (an unverified caller holds only what is granted to unauthenticated
    // callers, whatever name it claims).
    virtual bool IsAuthorized(const QxMubStr::String_t& originator, AuthorizationRight right,
                              bool authenticated) const = 0;

    // Over the process's Authorization (Authorization::GetInstance).
    static std::unique_ptr<RightsCheck_i> ForProcess();
};

}  // namespace QxConf
