// A host program built against the installed package: lists the policies
// installed below the data root (QX_DATA_DIR), one "type name status" line
// each.

#include <QxConf/PolicyContainer.h>
#include <QxMub/Exception_t.h>

#include <cstdio>

int main() try {
    const QxConf::PolicyContainer policies;
    policies.CheckPolicy();
    for (int i = 0; i < policies.GetCount(); ++i) {
        const QxConf::PolicyHeader policy = policies.GetPolicyHeader(i);
        std::printf("%s %s %s\n", policy.GetTypeName().c_str(), policy.GetName().c_str(), policy.GetStatus().c_str());
    }
    return 0;
} catch (const QxMubMsg::Exception_t& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
}
