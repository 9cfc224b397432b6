#pragma once
// Runs the platform's SAX parser with a policy XML handler over a stream or
// a file. Documents may come from outside: a document type declaration is
// refused, so no external entity is loaded and no entity expanded.

#include <QxMub/DefaultHandler_t.h>
#include <QxMub/File_t.h>
#include <QxMub/InputStream_t.h>

namespace QxConf {

class PolicyXmlHandler;

class PolicyXmlParser {
public:
    // Parses the stream; nothing is caught: parse errors leave as
    // QxMubXml::SAX::SAXParseException_t, the handler's errors unchanged.
    static void Parse(QxMubIo::InputStream_t& stream, PolicyXmlHandler& handler);
    // The same into any handler (a recording of a PolicyXmlHandler's parse).
    static void Parse(QxMubIo::InputStream_t& stream, QxMubXml::SAX::DefaultHandler_t& handler);
    // Parses the file. A parse error becomes PolicyHeaderException (88), a
    // file that cannot be opened QxMubIo::FileNotFoundException_t (89), any
    // other runtime exception, the handler's checks included,
    // PolicyHeaderException (90); each carries the caught messages as
    // details. Logic errors pass unchanged.
    static void Parse(const QxMubIo::File_t& file, PolicyXmlHandler& handler);
};

}  // namespace QxConf
