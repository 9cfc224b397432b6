// Arbitrary bytes into the SAX parser, with limits as a network caller sets
// them. A document that parses is written again through XmlWriter_t
// (elements and texts) and parsed once more: both parses must report the
// same elements and texts, which checks the writer's escaping too. Any
// exception other than a parse error, or a difference, is a finding.

#include <QxMub/CharArrayInputStream_t.h>
#include <QxMub/CharArrayOutputStream_t.h>
#include <QxMub/DefaultHandler_t.h>
#include <QxMub/InputSource_t.h>
#include <QxMub/SAXParseException_t.h>
#include <QxMub/SAXParser_t.h>
#include <QxMub/XmlWriter_t.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using QxMubStr::String_t;

struct StopRequested : std::runtime_error {
    StopRequested() : std::runtime_error("stop") {}
};

// Records elements and texts; an element named "stop" throws, so that the
// path of a handler's exception is fuzzed as well.
class Recorder : public QxMubXml::SAX::DefaultHandler_t {
public:
    struct Event {
        bool start;
        bool end;
        std::string text;
    };
    std::vector<Event> events;
    bool honourStop = true;
    bool afterInstruction = false;  // a processing instruction ends a text run

    void StartElement(const String_t&, const String_t& local, const String_t&,
                      const QxMubXml::SAX::Attributes_t& attributes) override {
        for (std::size_t i = 0; i < attributes.GetLength(); ++i) (void)attributes.GetValue(i).Length();
        if (honourStop && local.Str() == "stop") throw StopRequested();
        events.push_back({true, false, local.Str()});
        afterInstruction = false;
    }
    void EndElement(const String_t&, const String_t&, const String_t&) override {
        events.push_back({false, true, std::string()});
        afterInstruction = false;
    }
    void Characters(const char* chars, std::size_t start, std::size_t length) override {
        bool textBefore = !events.empty() && !events.back().start && !events.back().end;
        if (textBefore && !afterInstruction) std::abort();  // two calls for one run
        // The writer knows no instructions: the runs around one become one.
        if (textBefore) events.back().text.append(chars + start, length);
        else events.push_back({false, false, std::string(chars + start, length)});
        afterInstruction = false;
    }
    void ProcessingInstruction(const String_t&, const String_t&) override { afterInstruction = true; }
};

QxMubXml::SAXParser_t::Options_t Limits() {
    return QxMubXml::SAXParser_t::Options_t().MaxDepth(64).MaxElements(4096).MaxTextSize(64 * 1024);
}

bool Parse(const QxMubArray::CharArray_t& bytes, Recorder& recorder) {
    QxMubIo::CharArrayInputStream_t in(bytes);
    QxMubXml::SAXParser_t parser(Limits());
    parser.SetContentHandler(&recorder);
    try {
        parser.Parse(QxMubXml::SAX::InputSource_t(in));
        return true;
    } catch (const QxMubXml::SAX::SAXParseException_t&) {
        return false;
    } catch (const StopRequested&) {
        return false;
    }
}

QxMubArray::CharArray_t Rewrite(const std::vector<Recorder::Event>& events) {
    QxMubIo::CharArrayOutputStream_t out;
    QxMubXml::XmlWriter_t writer(out, QxMubXml::XmlWriter_t::Options_t().Indent(0));
    for (const Recorder::Event& e : events) {
        if (e.start) writer.OpenTag(String_t(e.text));
        else if (e.end) writer.CloseTag();
        else writer.Data(String_t(e.text));
    }
    writer.Close();
    return out.ToCharArray();
}

// Whether expat reads the document as UTF-8. Its name tables for UTF-16 and
// Latin-1 input take a few characters (U+00B5, for one) that its UTF-8 table
// refuses, so the UTF-8 rewrite of such a document need not parse again:
// expat's own difference, not the writer's. The round trip is checked for
// UTF-8 documents only.
bool ReadAsUtf8(const std::uint8_t* data, std::size_t size) {
    if (size >= 2 && ((data[0] == 0xFE && data[1] == 0xFF) || (data[0] == 0xFF && data[1] == 0xFE))) return false;
    if (size >= 2 && (data[0] == 0 || data[1] == 0)) return false;  // UTF-16 without a byte order mark
    const std::string head(reinterpret_cast<const char*>(data), std::min<std::size_t>(size, 256));
    const std::size_t declaration = head.find("encoding");
    if (declaration == std::string::npos || head.compare(0, 5, "<?xml") != 0) return true;
    std::string rest = head.substr(declaration + 8);
    for (char& c : rest) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::size_t quote = rest.find_first_of("'\"");
    return quote != std::string::npos && rest.compare(quote + 1, 5, "utf-8") == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Recorder first;
    if (!Parse(QxMubArray::CharArray_t(data, size), first)) return 0;
    if (!ReadAsUtf8(data, size)) return 0;
    Recorder second;
    second.honourStop = false;
    if (!Parse(Rewrite(first.events), second)) std::abort();
    if (second.events.size() != first.events.size()) std::abort();
    for (std::size_t i = 0; i < first.events.size(); ++i) {
        const Recorder::Event& a = first.events[i];
        const Recorder::Event& b = second.events[i];
        if (a.start != b.start || a.end != b.end || a.text != b.text) std::abort();
    }
    return 0;
}
