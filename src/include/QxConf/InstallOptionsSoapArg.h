#pragma once
// The SOAP argument that carries the options of an install
// ("PolicyInstallOptions" of "install"). Its children, in this order:
//   notify, status (-1, 0, 1), forcestate, checkversion,
//   addcategory and removecategory (one element per list entry),
//   removeallcategories,
//   addattribute and removeattribute (one element per pair, "name=value"),
//   removeallattributes, owner (empty when none), removeowner,
//   forcecat, forceall, forceowner, forceattr.
// The target id and the close-connection flag are not carried.
//
// Reading adds to the carried options: list entries are appended, a
// "status" other than 0 or 1 and a false "forcestate" change nothing, and
// children that do not arrive leave the defaults. Unknown children are
// skipped. A Boolean or integer that cannot be read, and more list entries
// than kMaxSoapArgEntries (SoapArgLimits.h), raise
// QxTlkSoap::SOAPException_t; an attribute the options refuse raises
// QxMubMsg::IllegalArgumentError_t (see InstallOptionsImpl).

#include <QxConf/InstallOptionsImpl.h>
#include <QxConf/PolicySoapArgParser.h>

#include <QxMub/String_t.h>

#include <cstddef>

namespace QxConf {

class InstallOptionsSoapArg : public PolicySoapArgParser {
public:
    explicit InstallOptionsSoapArg(const QxMubStr::String_t& name);
    ~InstallOptionsSoapArg();

    void SetInstallOptions(const InstallOptionsImpl& options) { m_options = options; }
    InstallOptionsImpl GetInstallOptions() const { return m_options; }

    void WriteContentTo(QxMubXml::XmlWriter_t& writer) const override;
    QxTlkSoap::SOAPElement* StartElement(const QxMubStr::String_t& prefix, const QxMubStr::String_t& name,
                                         const QxMubStr::String_t& nsUri) override;
    void EndElement(const QxMubStr::String_t& prefix, const QxMubStr::String_t& name,
                    const QxMubStr::String_t& nsUri) override;

private:
    void Store(int child, const QxMubStr::String_t& text);
    void CountEntry();

    InstallOptionsImpl m_options;
    std::size_t m_entries = 0;  // list entries read
};

}  // namespace QxConf
