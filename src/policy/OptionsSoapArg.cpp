/*
 * Carries policy forwarder options as a SOAP argument, with notify as the only option written to
 * or read from the XML. While parsing, StartElement moves the state from outside to inside the own
 * element and on to kNotify, and EndElement stores the collected text and steps back.
 */
#include <QxConf/OptionsSoapArg.h>

#include <QxTlk/SOAPArgBool.h>

namespace QxConf {

using QxMubStr::String_t;
using QxTlkSoap::SOAPArgBool;

namespace {

constexpr int kNotify = 2;
const String_t kNotifyName("notify");

}  // namespace

OptionsSoapArg::OptionsSoapArg(const String_t& name)
    : PolicySoapArgParser(name, Texts{" Options SOAP: Ignoring unknown tag: '", "'", "' for SOAP options."}) {}

OptionsSoapArg::~OptionsSoapArg() = default;

void OptionsSoapArg::SetOptions(const PolicyForwarder::OptionsImpl& options) {
    m_options.SetNotify(options.GetNotify());
    m_options.SetCloseConnection(options.GetCloseConnection());
    m_options.SetTargetID(options.GetTargetID());
}

void OptionsSoapArg::WriteContentTo(QxMubXml::XmlWriter_t& writer) const {
    WriteChild(writer, kNotifyName, SOAPArgBool::BoolToUnicode(m_options.GetNotify()));
}

QxTlkSoap::SOAPElement* OptionsSoapArg::StartElement(const String_t& prefix, const String_t& name,
                                                     const String_t& nsUri) {
    StartEvent();
    if (State() == kOutside) return TakeOwnElement(prefix, name, nsUri);
    // Children of a skipped element are skipped too, so a notify tag nested in an unknown one is
    // not taken as the option.
    if (Skipping() || name != kNotifyName) return SkipChild(name);
    return TakeChild(kNotify);
}

void OptionsSoapArg::EndElement(const String_t& prefix, const String_t& name, const String_t& nsUri) {
    if (EndEvent()) return;
    if (State() == kNotify) {
        m_options.SetNotify(SOAPArgBool::UnicodeToBool(Collected()));
        // Back to kInside, so that the next end tag closes the own element.
        SetState(kInside);
    } else {
        LeaveOwnElement(prefix, name, nsUri);
    }
}

}  // namespace QxConf
