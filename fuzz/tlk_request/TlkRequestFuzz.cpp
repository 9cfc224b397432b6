// The server's reading of a request: envelope checks, the XML limits,
// dispatch by method, the arguments of every kind (and one that takes
// nested elements), the plain functions, and the answer or fault written.
#include <QxTlk/RpcServer.h>
#include <QxTlk/RpcServerCall.h>
#include <QxTlk/SOAPArgBool.h>
#include <QxTlk/SOAPArgByteArray.h>
#include <QxTlk/SOAPArgInt.h>
#include <QxTlk/SOAPArgString.h>
#include <QxTlk/SOAPArgUnicodeString.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

using QxMubStr::String_t;
using namespace QxTlkSoap;

// Takes "Tree" and every element below it, counting what it sees.
class TreeArg : public SOAPArg {
public:
    TreeArg() : SOAPArg("Tree") {}
    // Only an element met at depth 0 is put to the base class, and a null answer from it leaves
    // both counters untouched. Below that every name is counted, and returning this offers the
    // same object for the elements nested inside.
    SOAPElement* StartElement(const String_t& prefix, const String_t& name, const String_t& nsUri) override {
        if (m_depth == 0 && SOAPArg::StartElement(prefix, name, nsUri) == nullptr) return nullptr;
        ++m_depth;
        ++m_elements;
        return name == String_t("skip") ? nullptr : this;
    }
    void Characters(const String_t& text, std::size_t start, std::size_t length) override {
        m_text += length;
        SOAPArg::Characters(text, start, length);
    }
    void EndElement(const String_t& prefix, const String_t& name, const String_t& nsUri) override {
        // Undoes the step of StartElement, so the base class hears only the end that matches the
        // start it accepted. For Tree holding a holding b the depth goes 1, 2, 3 and back 2, 1, 0.
        if (--m_depth == 0) SOAPArg::EndElement(prefix, name, nsUri);
    }
    // Writes the number of elements in place of their content: a Tree with two elements below it
    // gives 3, since Tree itself is counted.
    void WriteContentTo(QxMubXml::XmlWriter_t& writer) const override {
        writer.Data(SOAPArgInt::IntToUnicode(static_cast<std::int32_t>(m_elements)));
    }

private:
    int m_depth = 0;
    std::size_t m_elements = 0;
    std::size_t m_text = 0;
};

class EveryKind : public QxTlkRpc::RpcServerHandler {
public:
    void Process(QxTlkRpc::RpcServerCall& call) override {
        std::int32_t number = 0;
        bool flag = false;
        QxMubArray::CharArray_t bytes;
        QxMubArray::CharArray_t binary;
        String_t text;
        // The variables are declared ahead of the arguments that take their addresses, so they are
        // destroyed after them.
        SOAPArgInt i("I", &number);
        SOAPArgBool b("B", &flag);
        SOAPArgString s("S", &bytes);
        SOAPArgUnicodeString u("U", &text);
        SOAPArgByteArray y("Y", &binary);
        TreeArg tree;
        SOAPElement* args[] = {&i, &b, &s, &u, &y, &tree};
        // The 6 here and in SetArgs must match the length of args, which carries no count of its
        // own.
        call.ReadRequest(6, args);
        auto& response = call.CreateResponse();
        i.SetTypeAttribute();
        // The objects filled from the request are the ones answered with, so they must live until
        // SendResponse has returned.
        response.SetArgs(6, args);
        response.SendResponse("UTF-8");
    }
};

// Reads the length of each parameter, so "ab" and "cde" give 5 and a count of 0 gives 0.
int Count(const String_t&, bool, int count, const String_t* params) {
    std::size_t total = 0;
    for (int k = 0; k < count; ++k) total += params[k].Length();
    return static_cast<int>(total);
}

struct Server {
    Server() {
        QxMubConfig::Configuration_t config{String_t("tlk.http.ext.conf")};
        config.SetAttrValue("MAX_BODY_SIZE", "1048576");
        rpc = QxTlkRpc::RpcServer(config, QxTlkRpc::RpcServer::Options().SetBasePath("/rpc"));
        rpc.Register("call", handler);
        rpc.Register("checkpolicy", &Count);
        messageHandler = rpc.GetMessageHandler();
    }
    // Declared ahead of rpc, which it is registered with, so that it is built first and destroyed
    // after it.
    EveryKind handler;
    QxTlkRpc::RpcServer rpc;
    QxTlkMsg::MessageHandler messageHandler;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Built at the first input and shared by all later ones, so inputs do not pay for the setup
    // again.
    static Server server;
    QxTlkMsg::InboundMessage in;
    in.path = "/rpc";
    // The size is passed along, so a zero byte in the input does not end the body early.
    in.body.assign(reinterpret_cast<const char*>(data), size);
    in.originator = "fuzz";
    in.targetId = "";
    QxTlkMsg::OutboundMessage out;
    server.messageHandler->Handle(in, out);
    return 0;
}
