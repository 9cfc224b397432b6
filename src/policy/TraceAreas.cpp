#include <QxConf/Trace.h>

namespace QxConf {

namespace {

constexpr unsigned kBlockCategory = 3;
constexpr unsigned kSingleCategory = 2;

// Function-local objects, so that a trace made while another translation
// unit is being initialised still finds its object built.
template <const char* Name, unsigned Category>
QxMubTrc::TraceObj_t& Area() {
    static QxMubTrc::TraceObj_t trace{QxMubStr::String_t(Name), Category};
    return trace;
}

constexpr char kPolicy[] = "conf.policy";
constexpr char kMessage[] = "conf.message";
constexpr char kConfig[] = "conf.config";
constexpr char kCluster[] = "conf.cluster";
constexpr char kCliOutputs[] = "conf.cluster.clioutputs";

// Builds all ten when the library is loaded, in the documented order; they
// are destroyed in reverse order when it is unloaded.
[[maybe_unused]] const bool g_built = [] {
    GetPolicyBlockTrace();
    GetPolicyTrace();
    GetMessageBlockTrace();
    GetMessageTrace();
    GetConfigBlockTrace();
    GetConfigTrace();
    GetClusterBlockTrace();
    GetClusterTrace();
    GetCliOutputsBlockTrace();
    GetCliOutputsTrace();
    return true;
}();

}  // namespace

QxMubTrc::TraceObj_t& GetPolicyBlockTrace() { return Area<kPolicy, kBlockCategory>(); }
QxMubTrc::TraceObj_t& GetPolicyTrace() { return Area<kPolicy, kSingleCategory>(); }
QxMubTrc::TraceObj_t& GetMessageBlockTrace() { return Area<kMessage, kBlockCategory>(); }
QxMubTrc::TraceObj_t& GetMessageTrace() { return Area<kMessage, kSingleCategory>(); }
QxMubTrc::TraceObj_t& GetConfigBlockTrace() { return Area<kConfig, kBlockCategory>(); }
QxMubTrc::TraceObj_t& GetConfigTrace() { return Area<kConfig, kSingleCategory>(); }
QxMubTrc::TraceObj_t& GetClusterBlockTrace() { return Area<kCluster, kBlockCategory>(); }
QxMubTrc::TraceObj_t& GetClusterTrace() { return Area<kCluster, kSingleCategory>(); }
QxMubTrc::TraceObj_t& GetCliOutputsBlockTrace() { return Area<kCliOutputs, kBlockCategory>(); }
QxMubTrc::TraceObj_t& GetCliOutputsTrace() { return Area<kCliOutputs, kSingleCategory>(); }

bool IsTraceLevelOn(const QxMubTrc::TraceObj_t& trace, unsigned level) { return trace.IsOn(level); }

}  // namespace QxConf
