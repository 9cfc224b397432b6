#pragma once
// The content of one SOAP 1.1 message: the body element (the method name,
// or the answer's "<method>Response") and its arguments in order. The
// arguments are not owned: they stay the caller's and must live until the
// message is sent or read.
//
// On the wire:
//   <SOAP-ENV:Envelope xmlns:SOAP-ENV=... xmlns:xsd=... xmlns:xsi=...>
//    <SOAP-ENV:Body><method><arg1>...</arg1>...</method></SOAP-ENV:Body>
//   </SOAP-ENV:Envelope>

#include <QxTlk/SOAPElement.h>

#include <QxMub/String_t.h>

#include <string>
#include <vector>

namespace QxTlkSoap {

class SOAPEnvelope {
public:
    static constexpr const char* kEnvelopeNamespace = "http://schemas.xmlsoap.org/soap/envelope/";
    static constexpr const char* kSchemaNamespace = "http://www.w3.org/2001/XMLSchema";
    static constexpr const char* kInstanceNamespace = "http://www.w3.org/2001/XMLSchema-instance";

    SOAPEnvelope() = default;

    // A method name is an XML name without a prefix; another text raises
    // QxMubMsg::IllegalArgumentError_t.
    void SetMethod(const QxMubStr::String_t& method);
    const QxMubStr::String_t& GetMethod() const { return m_method; }

    // Replaces the arguments; null entries are refused with
    // QxMubMsg::IllegalArgumentError_t.
    void SetArgs(int count, SOAPElement* const args[]);
    int GetArgCount() const { return static_cast<int>(m_args.size()); }
    SOAPElement* GetArg(int index) const;

    // The whole message with bodyName as the body element; encoding must be
    // "UTF-8" (QxMubMsg::IllegalArgumentError_t otherwise).
    std::string Serialize(const QxMubStr::String_t& bodyName, const QxMubStr::String_t& encoding) const;

    // A fault message: faultcode (e.g. "SOAP-ENV:Client") and faultstring.
    static std::string SerializeFault(const QxMubStr::String_t& code, const QxMubStr::String_t& text);

private:
    QxMubStr::String_t m_method;
    std::vector<SOAPElement*> m_args;
};

}  // namespace QxTlkSoap
