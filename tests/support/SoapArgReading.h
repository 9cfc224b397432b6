// SOAP arguments written as a client writes them and read back the way a
// server reads a request: through the server's message handler, with the
// platform's reader delivering the element events (no network).
//     QxTest::SoapArgReading reading;
//     std::string request = reading.Write({&sent});
//     reading.Read(request, {&received});      // rethrows what the arguments raised
//     reading.Read(QxTest::SoapRequest("<Arg><x/></Arg>"), {&received});
#pragma once

#include <QxTlk/RpcServer.h>
#include <QxTlk/RpcServerCall.h>
#include <QxTlk/SOAPElement.h>
#include <QxTlk/SOAPEnvelope.h>

#include <QxMub/Configuration_t.h>

#include <exception>
#include <initializer_list>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace QxTest {

// The method of the requests these helpers build and read.
inline constexpr const char* kSoapArgMethod = "call";

// A request of that method whose body element holds the given XML.
inline std::string SoapRequest(const std::string& argumentsXml) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
           "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\">"
           "<SOAP-ENV:Body><call>" +
           argumentsXml + "</call></SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

// The argument alone as UTF-8 XML, without declaration or indentation.
inline std::string ArgumentXml(const QxTlkSoap::SOAPElement& arg) {
    std::ostringstream out;
    arg.WriteTo(out, "UTF-8", false);
    std::string text = out.str();
    if (text.rfind("<?xml", 0) == 0) text.erase(0, text.find("?>") + 2);
    while (!text.empty() && (text.front() == '\n' || text.front() == '\r')) text.erase(0, 1);
    return text;
}

class SoapArgReading {
public:
    SoapArgReading() {
        QxMubConfig::Configuration_t config{QxMubStr::String_t("tlk.http.ext.conf")};
        m_server = QxTlkRpc::RpcServer(config, QxTlkRpc::RpcServer::Options().SetBasePath("/rpc"));
        m_server.Register(kSoapArgMethod, m_handler);
        m_messages = m_server.GetMessageHandler();
    }

    // The request a client sends with these arguments.
    static std::string Write(std::initializer_list<QxTlkSoap::SOAPElement*> args) {
        std::vector<QxTlkSoap::SOAPElement*> list(args);
        QxTlkSoap::SOAPEnvelope envelope;
        envelope.SetMethod(kSoapArgMethod);
        envelope.SetArgs(static_cast<int>(list.size()), list.data());
        return envelope.Serialize(kSoapArgMethod, "UTF-8");
    }

    // Reads the request into the arguments as a handler's ReadRequest does.
    // Whatever the reading raised (an argument, or the platform finding the
    // request unreadable) is rethrown here.
    void Read(const std::string& request, std::initializer_list<QxTlkSoap::SOAPElement*> args) {
        m_handler.args.assign(args);
        m_handler.raised = nullptr;
        m_handler.called = false;
        QxTlkMsg::InboundMessage in;
        in.path = "/rpc";
        in.body = request;
        in.originator = "mgmt01";
        in.targetId = "";
        QxTlkMsg::OutboundMessage out;
        m_messages->Handle(in, out);
        if (m_handler.raised) std::rethrow_exception(m_handler.raised);
        if (!m_handler.called) throw std::runtime_error("request not read: " + out.body);
    }

private:
    class Handler : public QxTlkRpc::RpcServerHandler {
    public:
        void Process(QxTlkRpc::RpcServerCall& call) override {
            called = true;
            try {
                call.ReadRequest(static_cast<int>(args.size()), args.data());
            } catch (...) {
                raised = std::current_exception();
            }
            call.CreateResponse().SendResponse("UTF-8");
        }
        std::vector<QxTlkSoap::SOAPElement*> args;
        std::exception_ptr raised;
        bool called = false;
    };

    Handler m_handler;
    QxTlkRpc::RpcServer m_server;
    QxTlkMsg::MessageHandler m_messages;
};

}  // namespace QxTest
