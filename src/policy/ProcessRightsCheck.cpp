/*
 * Answers the handlers' authorization questions by passing them unchanged to the process's
 * Authorization object, which the adapter refers to but does not own.
 */
#include <QxConf/RightsCheck_i.h>

namespace QxConf {

namespace {

// The process's authorization behind the handlers' view of it.
class ProcessRightsCheck : public RightsCheck_i {
public:
    explicit ProcessRightsCheck(const Authorization& authorization) : m_authorization(authorization) {}

    bool IsAuthorized(const QxMubStr::String_t& originator, AuthorizationRight right,
                      bool authenticated) const override {
        return m_authorization.IsAuthorized(originator, right, authenticated);
    }

private:
    // Must outlive the adapter, since destroying the adapter leaves it alone.
    const Authorization& m_authorization;
};

}  // namespace

std::unique_ptr<RightsCheck_i> RightsCheck_i::ForProcess() {
    return std::make_unique<ProcessRightsCheck>(*Authorization::GetInstance());
}

}  // namespace QxConf
