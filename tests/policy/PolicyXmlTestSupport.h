#pragma once
// Policy header documents for the reader and rewrite tests: a document
// built from parts that a case may leave out or replace, and parsing of a
// text through the policy XML handler.

#include <QxConf/PolicyHeaderImpl.h>
#include <QxConf/PolicyXmlHandler.h>
#include <QxConf/PolicyXmlParser.h>

#include <QxMub/CharArrayInputStream_t.h>
#include <QxMub/CharArrayOutputStream_t.h>
#include <QxMub/RefPtr_t.h>
#include <QxMub/XmlWriter_t.h>

#include <cstdint>
#include <string>

namespace PolicyXmlTest {

inline std::string Ns() { return QxConf::PolicyXmlHandler::NamespaceUri().Str(); }

// Each field is the element's whole text (tags included); an empty field
// leaves the element out.
struct DocParts {
    std::string ns = Ns();
    std::string ids = "<ids><container_id>ID-1</container_id><version_id>V-1</version_id></ids>";
    std::string name = "<name>Policy One</name>";
    std::string version = "<version>1.0</version>";
    std::string description = "<description>the first</description>";
    std::string status = "<status>enabled</status>";
    std::string owner = "<owner>admin</owner>";
    std::string files =
        "<files><data><file_name>a.txt</file_name><encoding>text/xml</encoding>"
        "<checksum>c1</checksum><signature>U0lH</signature></data></files>";
    std::string categories = "<categories><category>cat1</category></categories>";
    std::string attributes = "<attributes><attribute><name>k</name><value>v</value></attribute></attributes>";
    std::string extraInPolicy;
    bool policy = true;
    std::string policytype =
        "<policytype><container_id>TYPE-1</container_id><version>2.0</version><name>LogFile</name></policytype>";
    std::string certificate = "<certificate>Q0VSVA==</certificate>";
    std::string extraInHeader;

    std::string Text() const {
        std::string doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<header";
        if (!ns.empty()) doc += " xmlns=\"" + ns + "\"";
        doc += ">";
        if (policy)
            doc += "<policy>" + ids + name + version + description + status + owner + files + categories +
                   attributes + extraInPolicy + "</policy>";
        doc += policytype + certificate + extraInHeader + "</header>";
        return doc;
    }
};

inline void ParseText(const std::string& text, QxConf::PolicyXmlHandler& handler) {
    QxMubIo::CharArrayInputStream_t in{QxMubArray::CharArray_t(text)};
    QxConf::PolicyXmlParser::Parse(in, handler);
}

inline QxMubRef::RefPtr_t<QxConf::PolicyHeaderImpl> ReadText(const std::string& text, std::uint32_t mask = 0) {
    QxConf::PolicyXmlHandler handler;
    handler.InitRead(mask);
    ParseText(text, handler);
    return handler.GetPolicyHeader();
}

// The document rewritten with the source's values, as the policy writer
// does it (indentation 0, the handler writes its own).
inline std::string RewriteText(const std::string& text, QxConf::PolicyHeaderImpl& source,
                               QxMubRef::RefPtr_t<QxConf::PolicyHeaderImpl>* result = nullptr) {
    QxMubIo::CharArrayOutputStream_t out;
    QxMubXml::XmlWriter_t writer(out, QxMubXml::XmlWriter_t::Options_t().Encoding("UTF-8").Indent(0));
    QxConf::PolicyXmlHandler handler;
    handler.InitWrite(writer, &source);
    ParseText(text, handler);
    if (result) *result = handler.GetPolicyHeader();
    return out.ToCharArray().ToStdString();
}

// The document WriteXml makes of a header.
inline std::string WriteXmlText(const QxConf::PolicyHeaderImpl& header) {
    QxMubIo::CharArrayOutputStream_t out;
    QxMubXml::XmlWriter_t writer(out, QxMubXml::XmlWriter_t::Options_t().Encoding("UTF-8"));
    header.WriteXml(writer);
    return out.ToCharArray().ToStdString();
}

}  // namespace PolicyXmlTest
