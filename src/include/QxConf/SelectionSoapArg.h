#pragma once
// The SOAP argument that carries a selection ("PolicySelection" of
// "policyOp" and "list"):
//     <PolicySelection><selection>3</selection><name>Disk</name></PolicySelection>
//
// Nodes whose library version lies from "03.00.010" to "06.00.055"
// number the kinds above 2 differently (3 name and type name, 4 category,
// 5 owner, 6 owner and name, 7 attribute name, 8 attribute name and value,
// 9 all). SetSelection asks the node's package inventory for its version
// (Utils::GetConfVersion) unless the host is empty or "localhost", and the
// writer renumbers for such a node; a failed query only costs the
// renumbering. The reader never renumbers: a kind outside 0 to 9 reads as
// all policies, and a missing "selection" leaves all policies.

#include <QxConf/PolicySoapArgParser.h>
#include <QxConf/SelectionImpl.h>

#include <QxMub/String_t.h>

namespace QxConf {

class SelectionSoapArg : public PolicySoapArgParser {
public:
    explicit SelectionSoapArg(const QxMubStr::String_t& name);
    ~SelectionSoapArg();

    // host: the node the selection is sent to, as the caller named it.
    void SetSelection(const SelectionImpl& selection, const QxMubStr::String_t& host);
    SelectionImpl GetSelection() const { return m_selection; }

    void WriteContentTo(QxMubXml::XmlWriter_t& writer) const override;
    QxTlkSoap::SOAPElement* StartElement(const QxMubStr::String_t& prefix, const QxMubStr::String_t& name,
                                         const QxMubStr::String_t& nsUri) override;
    // A "selection" that is not an integer raises QxTlkSoap::SOAPException_t.
    void EndElement(const QxMubStr::String_t& prefix, const QxMubStr::String_t& name,
                    const QxMubStr::String_t& nsUri) override;

private:
    SelectionImpl m_selection;
    QxMubStr::String_t m_peerVersion = QxMubStr::String_t("");
};

}  // namespace QxConf
