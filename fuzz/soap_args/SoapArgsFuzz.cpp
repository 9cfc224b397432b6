// The server's reading of the library's own SOAP arguments: each method
// reads the arguments its request carries (install options, selection,
// operation options, a configuration group, and a policy container as a
// client reads it from a list answer) and writes them back in its answer,
// so that values read from the network are also written again.
#include <QxConf/InstallOptionsSoapArg.h>
#include <QxConf/OptionsSoapArg.h>
#include <QxConf/PolicyContainerSoapArg.h>
#include <QxConf/SelectionSoapArg.h>
#include <QxConfPar/ConfigGroupSoapArg.h>

#include <QxTlk/RpcServer.h>
#include <QxTlk/RpcServerCall.h>
#include <QxTlk/SOAPArgByteArray.h>
#include <QxTlk/SOAPArgInt.h>
#include <QxTlk/SOAPArgUnicodeString.h>

#include <QxMub/TraceObj_t.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

using QxMubStr::String_t;
using QxTlkSoap::SOAPElement;

// Trace texts are built (every level on) and dropped.
class NullSink : public QxMubTrc::TraceSink_i {
public:
    void Write(const std::string&) override {}
};

// The elements are borrowed, not owned: args points at locals of the calling Process, which stay
// alive until SendResponse has returned. The pointer carries no length, so count must equal the
// number of entries in the caller's array.
void Answer(QxTlkRpc::RpcServerCall& call, int count, SOAPElement* const args[]) {
    auto& response = call.CreateResponse();
    response.SetArgs(count, args);
    response.SendResponse("UTF-8");
}

// Reads four arguments but returns only the options; file name, bytes and method number are read
// and then dropped.
class InstallHandler : public QxTlkRpc::RpcServerHandler {
public:
    void Process(QxTlkRpc::RpcServerCall& call) override {
        String_t file;
        QxMubArray::CharArray_t bytes;
        std::int32_t method = 0;
        QxTlkSoap::SOAPArgUnicodeString fileArg("PolicyInstallFilename", &file);
        QxTlkSoap::SOAPArgByteArray bytesArg("PolicyByteArrayName", &bytes);
        QxConf::InstallOptionsSoapArg options("PolicyInstallOptions");
        QxTlkSoap::SOAPArgInt methodArg("PolicyInstallMethod", &method);
        SOAPElement* args[] = {&fileArg, &bytesArg, &options, &methodArg};
        // Each element was bound to its local or holds its own value, so the request's values can
        // be used only after this call. The count must match the array above. Nothing is caught
        // here, so an exception from reading leaves Process before an answer is built.
        call.ReadRequest(4, args);
        // A second element is filled through the getter and setter instead of sending the first
        // one back, so the value passes through the library's own type between reading and
        // writing.
        QxConf::InstallOptionsSoapArg echo("PolicyInstallOptions");
        echo.SetInstallOptions(options.GetInstallOptions());
        SOAPElement* answer[] = {&echo};
        Answer(call, 1, answer);
    }
};

class PolicyOpHandler : public QxTlkRpc::RpcServerHandler {
public:
    void Process(QxTlkRpc::RpcServerCall& call) override {
        std::int32_t mode = 0;
        String_t string1;
        QxTlkSoap::SOAPArgInt modeArg("PolicyOperationMode", &mode);
        QxTlkSoap::SOAPArgUnicodeString stringArg("PolicyString1", &string1);
        QxConf::SelectionSoapArg selection("PolicySelection");
        QxConf::OptionsSoapArg options("PolicyOptions");
        // The order here is the order handed to ReadRequest; the mode and the string are read but
        // not echoed.
        SOAPElement* args[] = {&modeArg, &stringArg, &selection, &options};
        call.ReadRequest(4, args);
        QxConf::SelectionSoapArg selectionEcho("PolicySelection");
        selectionEcho.SetSelection(selection.GetSelection(), "");
        QxConf::OptionsSoapArg optionsEcho("PolicyOptions");
        optionsEcho.SetOptions(options.GetOptions());
        SOAPElement* answer[] = {&selectionEcho, &optionsEcho};
        Answer(call, 2, answer);
    }
};

class ListHandler : public QxTlkRpc::RpcServerHandler {
public:
    void Process(QxTlkRpc::RpcServerCall& call) override {
        QxConf::SelectionSoapArg selection("PolicySelection");
        SOAPElement* args[] = {&selection};
        call.ReadRequest(1, args);
        QxConf::SelectionSoapArg echo("PolicySelection");
        // The second argument differs from the one PolicyOpHandler passes, so the same setter runs
        // with two different values.
        echo.SetSelection(selection.GetSelection(), "localhost");
        SOAPElement* answer[] = {&echo};
        Answer(call, 1, answer);
    }
};

// Only the configuration group makes the round trip; mode and package name are read and dropped.
class ConfigOpHandler : public QxTlkRpc::RpcServerHandler {
public:
    void Process(QxTlkRpc::RpcServerCall& call) override {
        std::int32_t mode = 0;
        String_t package;
        QxTlkSoap::SOAPArgInt modeArg("PolicyOperationMode", &mode);
        QxTlkSoap::SOAPArgUnicodeString packageArg("ConfigPackageName", &package);
        QxConfPar::ConfigGroupSoapArg group("ConfigGroupName");
        SOAPElement* args[] = {&modeArg, &packageArg, &group};
        call.ReadRequest(3, args);
        QxConfPar::ConfigGroupSoapArg echo("ConfigGroupName");
        echo.SetConfigGroup(group.GetConfigGroup());
        SOAPElement* answer[] = {&echo};
        Answer(call, 1, answer);
    }
};

// What a client reads from the answer of "list".
class ContainerHandler : public QxTlkRpc::RpcServerHandler {
public:
    void Process(QxTlkRpc::RpcServerCall& call) override {
        QxConf::PolicyContainerSoapArg container("PolicyContainer");
        SOAPElement* args[] = {&container};
        call.ReadRequest(1, args);
        QxConf::PolicyContainerSoapArg echo("PolicyContainer");
        echo.SetPolicyContainer(container.GetPolicyContainer());
        SOAPElement* answer[] = {&echo};
        Answer(call, 1, answer);
    }
};

// Members are destroyed in reverse order of declaration, so messageHandler and rpc go before the
// handlers registered with them, and the sink goes last. Keep that order when adding a handler.
struct Server {
    Server() {
        // The sink is in place before the levels are switched on, so trace texts enabled by the
        // next line already have somewhere to be dropped.
        QxMubTrc::TraceObj_t::SetSink(&sink);
        // 0x1f is 31, the five lowest bits set.
        QxMubTrc::TraceObj_t::Configure("conf.policy=0x1f");
        QxMubConfig::Configuration_t config{String_t("tlk.http.ext.conf")};
        // 1048576 is 1024 * 1024. The attribute has to be set before the configuration is handed
        // to the server below.
        config.SetAttrValue("MAX_BODY_SIZE", "1048576");
        // This assignment replaces the default-constructed rpc member, so the registrations must
        // come after it. The base path must stay equal to the path given to each message in
        // LLVMFuzzerTestOneInput.
        rpc = QxTlkRpc::RpcServer(config, QxTlkRpc::RpcServer::Options().SetBasePath("/rpc"));
        rpc.Register("install", install);
        rpc.Register("policyOp", policyOp);
        rpc.Register("list", list);
        rpc.Register("configOp", configOp);
        rpc.Register("container", container);
        messageHandler = rpc.GetMessageHandler();
    }
    NullSink sink;
    InstallHandler install;
    PolicyOpHandler policyOp;
    ListHandler list;
    ConfigOpHandler configOp;
    ContainerHandler container;
    QxTlkRpc::RpcServer rpc;
    QxTlkMsg::MessageHandler messageHandler;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Built on the first input and kept for the whole process. The handlers have no fields, so
    // values read from one input live in Process locals and do not reach the next through them.
    static Server server;
    QxTlkMsg::InboundMessage in;
    in.path = "/rpc";
    // The explicit length keeps NUL bytes in the body; size 0 gives an empty one. Path, originator
    // and target are fixed, so only the body varies between inputs.
    in.body.assign(reinterpret_cast<const char*>(data), size);
    in.originator = "fuzz";
    in.targetId = "";
    QxTlkMsg::OutboundMessage out;
    // The answer in out is not inspected: a finding is a crash or an exception that escapes
    // Handle, since nothing here catches one.
    server.messageHandler->Handle(in, out);
    return 0;
}
