/*
 * Runs the SAX parser over policy XML under fixed limits and hands the events to the caller's
 * handler. The file overload opens and buffers the file, then calls the stream overload, which in
 * turn ends in the overload for a plain DefaultHandler_t, where the parser is set up. Exceptions
 * are translated in the file overload alone; a caller that brings its own stream gets them as they
 * were thrown.
 */
#include <QxConf/PolicyXmlParser.h>

#include <QxConf/ConfException.h>
#include <QxConf/PolicyXmlHandler.h>
#include <QxConf/Report.h>
#include <QxConf/Trace.h>

#include <QxMub/BlockTrace_t.h>
#include <QxMub/BufferedInputStream_t.h>
#include <QxMub/FileInputStream_t.h>
#include <QxMub/FileNotFoundException_t.h>
#include <QxMub/InputSource_t.h>
#include <QxMub/SAXParseException_t.h>
#include <QxMub/SAXParser_t.h>

namespace QxConf {

namespace {

// A header is five levels deep and holds short texts (names, dates, a
// signature); the limits only keep a hostile document from costing more
// than a legitimate one could.
constexpr std::size_t kMaxDepth = 256;
// 4u << 20 is 4 * 1048576 = 4194304.
constexpr std::size_t kMaxText = 4u << 20;
constexpr std::size_t kMaxName = 1024;

}  // namespace

void PolicyXmlParser::Parse(QxMubIo::InputStream_t& stream, PolicyXmlHandler& handler) {
    // The cast selects the DefaultHandler_t overload; without it this call would choose the same
    // function again and recurse without end.
    Parse(stream, static_cast<QxMubXml::SAX::DefaultHandler_t&>(handler));
}

void PolicyXmlParser::Parse(QxMubIo::InputStream_t& stream, QxMubXml::SAX::DefaultHandler_t& handler) {
    QxMubTrc::BlockTrace_t block(GetPolicyBlockTrace(), 9, "Parse xml policy file from input stream", __FILE__,
                                 __LINE__);
    const QxMubXml::SAX::InputSource_t source(stream);
    // A null source ends the call normally, with no handler event and no exception.
    if (source.IsNull()) return;
    QxMubXml::SAXParser_t parser(
        QxMubXml::SAXParser_t::Options_t().MaxDepth(kMaxDepth).MaxTextSize(kMaxText).MaxNameSize(kMaxName));
    parser.SetContentHandler(&handler);
    parser.Parse(source);
}

void PolicyXmlParser::Parse(const QxMubIo::File_t& file, PolicyXmlHandler& handler) {
    const QxMubStr::String_t path = file.GetAbsolutePath();
    try {
        QxMubIo::FileInputStream_t fileIn(path);
        QxMubIo::BufferedInputStream_t in(fileIn);
        Parse(in, handler);
        // Closing inside the try lets an exception from it reach the same catches as one from the
        // parse.
        in.Close();
    } catch (const QxMubXml::SAX::SAXParseException_t& e) {
        // The catches are tried from top to bottom, so this one, which can report line and column,
        // has to stay ahead of the general RuntimeException_t.
        RaiseWrapped<PolicyHeaderException>(GetPolicyTrace(),
                                            ErrorMsg(88) << path << e.GetLineNumber() << e.GetColumnNumber()
                                                         << e.GetPublicId() << e.GetSystemId(),
                                            e);
    } catch (const QxMubIo::FileNotFoundException_t& e) {
        RaiseWrapped<QxMubIo::FileNotFoundException_t>(GetPolicyTrace(), ErrorMsg(89) << path, e);
    } catch (const QxMubMsg::RuntimeException_t& e) {
        RaiseWrapped<PolicyHeaderException>(GetPolicyTrace(), ErrorMsg(90) << path, e);
    }
}

}  // namespace QxConf
