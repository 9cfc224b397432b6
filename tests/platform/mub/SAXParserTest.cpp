/*
 * Pins down the behaviour of SAXParser_t: the events it sends, the errors it raises and the limits
 * it keeps. Most tests feed a text to ParseText with a SaxRecorder, which writes the events down
 * as lines, and compare those lines; others set up a parser directly to use Parse on a stream or
 * ParseDocument on text in memory. Both routes must give the same events. Failures come out as
 * exceptions, and the recorder then shows how far the document was delivered before it stopped.
 */
#include <QxMub/CreateMessage.h>
#include <QxMub/IOException_t.h>
#include <QxMub/IllegalArgumentError_t.h>
#include <QxMub/SAXParseException_t.h>

#include "SaxRecorder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <stdexcept>

#include "TempDir.h"

namespace {

using QxMubStr::String_t;
using QxMubXml::SAXParser_t;
using QxMubXml::SAX::InputSource_t;
using QxMubXml::SAX::SAXParseException_t;

TEST(SAXParser, ReportsEventsInDocumentOrderWithNamespacesAndAttributes) {
    SaxRecorder r;
    ParseText("<?xml version=\"1.0\"?>\n"
              "<h:header xmlns:h=\"urn:h\" xmlns=\"urn:d\" a=\"1\" h:b=\"&lt;2&gt;\">"
              "<child>x</child><?run now?><plain xmlns=\"\"/></h:header>",
              r);
    // A namespace mapping is announced before the start of the element that declares it and ended
    // after its end, in reverse order: "h" opens first and closes last. The xmlns attributes
    // appear as mappings and not as attributes, and the XML declaration gives no event. Attributes
    // are recorded as {uri}local(qualified name)=value, with references already resolved.
    EXPECT_EQ(r.events,
              "startDoc\n"
              "map h=urn:h\n"
              "map =urn:d\n"
              "start {urn:h}header h:header @{}a(a)=1 @{urn:h}b(h:b)=<2>\n"
              "start {urn:d}child child\n"
              "text [x]\n"
              "end {urn:d}child child\n"
              "pi run now\n"
              "map =\n"
              "start {}plain plain\n"
              "end {}plain plain\n"
              "unmap \n"
              "end {urn:h}header h:header\n"
              "unmap \n"
              "unmap h\n"
              "endDoc\n");
}

TEST(SAXParser, OneCharactersCallPerTextRunWhateverThePieces) {
    // References, a CDATA section, a comment and line breaks inside one run;
    // the stream gives one byte per read, so expat reports many pieces.
    const std::string xml = "<a>one &amp; two<![CDATA[ <three> ]]>&#x41;<!-- c -->\r\nfour<b/>tail</a>";
    SaxRecorder r;
    // With tiny reads the pieces of the run arrive separately, and the parser has to collect them
    // until the next tag. The comment does not split the run, "&#x41;" becomes "A" and the line
    // break CR LF becomes a single LF.
    TrickleStream in(xml);
    SAXParser_t parser;
    parser.SetContentHandler(&r);
    parser.Parse(InputSource_t(in));
    EXPECT_EQ(r.events,
              "startDoc\n"
              "start {}a a\n"
              "text [one & two <three> A\nfour]\n"
              "start {}b b\n"
              "end {}b b\n"
              "text [tail]\n"
              "end {}a a\n"
              "endDoc\n");
}

TEST(SAXParser, LongTextAcrossReadBuffersStaysOneCall) {
    std::string body(100000, 'x');
    struct Counter : QxMubXml::SAX::DefaultHandler_t {
        int calls = 0;
        std::size_t size = 0;
        // Adds up the lengths as well as the calls, so text that is dropped and text that is split
        // both fail the test.
        void Characters(const char*, std::size_t, std::size_t length) override {
            ++calls;
            size += length;
        }
    } counter;
    ParseText("<a>" + body + "</a>", counter);
    EXPECT_EQ(counter.calls, 1);
    EXPECT_EQ(counter.size, body.size());
}

// An exception of any type thrown by a handler comes out of Parse as it
// was thrown: same type, same content, nothing after it delivered.
struct OwnError : std::runtime_error {
    using std::runtime_error::runtime_error;
    // A field that runtime_error lacks: it is lost if the exception is copied as its base class or
    // built anew from its message.
    int code = 42;
};

// Recorder that calls a given function at a chosen point: at the start of the element named by at,
// or for "text" at a text run, or for "end" at the end of the document. The event is recorded
// before the throw, so the recorder shows the event that raised the exception as its last one.
template <class Throw>
struct ThrowingAt : SaxRecorder {
    ThrowingAt(std::string where, Throw t) : at(std::move(where)), thrower(t) {}
    std::string at;
    Throw thrower;
    void StartElement(const String_t& uri, const String_t& local, const String_t& qName,
                      const QxMubXml::SAX::Attributes_t& attributes) override {
        SaxRecorder::StartElement(uri, local, qName, attributes);
        if (local.Str() == at) thrower();
    }
    void Characters(const char* chars, std::size_t start, std::size_t length) override {
        SaxRecorder::Characters(chars, start, length);
        if (at == "text") thrower();
    }
    void EndDocument() override {
        SaxRecorder::EndDocument();
        if (at == "end") thrower();
    }
};

TEST(SAXParser, HandlerExceptionLeavesParseUnchanged) {
    const std::string xml = "<a><b>t</b><c/></a>";
    // The three points lie in different callbacks: a start tag, text, and the end of the document,
    // which comes after the last tag has been handled.
    for (const char* at : {"b", "text", "end"}) {
        SCOPED_TRACE(at);
        {
            auto throwOwn = [] {
                OwnError e("own");
                // 7 differs from the default 42, so a newly built OwnError would not pass for the
                // one thrown here.
                e.code = 7;
                throw e;
            };
            ThrowingAt<decltype(throwOwn)> h(at, throwOwn);
            try {
                ParseText(xml, h);
                FAIL() << "no exception";
            } catch (const OwnError& e) {
                EXPECT_EQ(e.code, 7);
                EXPECT_STREQ(e.what(), "own");
            }
            // The element c follows b and its text, so it must not be reported once one of those
            // has thrown. By the end of the document it has been delivered rightly.
            if (std::string(at) != "end") {
                EXPECT_EQ(h.events.find("start {}c"), std::string::npos);
            }
        }
        {
            // One of the platform's runtime family must not turn into a parse error.
            auto throwIo = [] {
                throw QxMubIo::IOException_t(QxMubMsg::CreateError_t(String_t("disk gone")));
            };
            ThrowingAt<decltype(throwIo)> h(at, throwIo);
            try {
                ParseText(xml, h);
                FAIL() << "no exception";
            } catch (const SAXParseException_t&) {
                FAIL() << "turned into a parse error";
            } catch (const QxMubIo::IOException_t& e) {
                EXPECT_NE(std::string(e.what()).find("disk gone"), std::string::npos);
            }
        }
    }
}

TEST(SAXParser, StreamFailureLeavesParseUnchanged) {
    struct Failing : QxMubIo::InputStream_t {
        using InputStream_t::Read;
        // Fails on the first read, before the parser has seen a byte.
        long Read(void*, std::size_t) override {
            throw QxMubIo::IOException_t(QxMubMsg::CreateError_t(String_t("read failed")));
        }
    } in;
    SAXParser_t parser;
    EXPECT_THROW(parser.Parse(InputSource_t(in)), QxMubIo::IOException_t);

    // A failure after some bytes: what they held reaches the handler first.
    struct FailingLater : QxMubIo::InputStream_t {
        bool given = false;
        using InputStream_t::Read;
        long Read(void* buffer, std::size_t) override {
            if (given) throw QxMubIo::IOException_t(QxMubMsg::CreateError_t(String_t("read failed")));
            given = true;
            // Exactly seven bytes: a is left open and b is complete, so the next read, which
            // fails, is needed to finish the document.
            std::memcpy(buffer, "<a><b/>", 7);
            return 7;
        }
    } later;
    SaxRecorder r;
    // The same parser is used again after the failed parse above.
    parser.SetContentHandler(&r);
    EXPECT_THROW(parser.Parse(InputSource_t(later)), QxMubIo::IOException_t);
    // There is no end of a and no endDoc, because the failure stopped the document there.
    EXPECT_EQ(r.events, "startDoc\nstart {}a a\nstart {}b b\nend {}b b\n");
}

// Parses a text that is expected to fail and returns the parse error for closer checks; the events
// up to the error stay in r. Other exception types pass through.
SAXParseException_t ParseError(const std::string& xml, SaxRecorder& r,
                               const SAXParser_t::Options_t& options = SAXParser_t::Options_t()) {
    try {
        ParseText(xml, r, options);
    } catch (const SAXParseException_t& e) {
        return e;
    }
    // ADD_FAILURE and not FAIL, which returns without a value and so cannot be used in a function
    // that returns one. The error built below just lets the caller go on.
    ADD_FAILURE() << "parsed without error: " << xml;
    return SAXParseException_t(QxMubMsg::CreateError_t(String_t("none")), String_t(), String_t(), 0, 0);
}

TEST(SAXParser, DocumentTypeIsRefusedBeforeAnythingIsRead) {
    QxTest::TempDir secret;
    std::string secretFile = (secret / "secret.txt").string();
    // The file really exists and can be read, so a parser that followed the reference would find
    // something. The temporary stream closes at the end of the statement, before the parse starts.
    std::ofstream(secretFile) << "top secret";
    const char* cases[] = {
        "<!DOCTYPE a><a/>",
        "<!DOCTYPE a [<!ENTITY e \"expanded\">]><a>&e;</a>",
        "<!DOCTYPE a [<!ENTITY x SYSTEM \"file://SECRET\">]><a>&x;</a>",
        "<!DOCTYPE a SYSTEM \"file://SECRET\"><a/>",
        "<!DOCTYPE a [<!ENTITY % p SYSTEM \"file://SECRET\"> %p;]><a/>",
        "<!DOCTYPE a [<!ENTITY l0 \"ha\"><!ENTITY l1 \"&l0;&l0;&l0;&l0;\">]><a>&l1;</a>",
    };
    for (std::string xml : cases) {
        // Puts the real path in place of the marker. The search respects case, so the "secret.txt"
        // in the inserted path is not found again; texts without the marker stay as they are.
        for (std::size_t at; (at = xml.find("SECRET")) != std::string::npos;) xml.replace(at, 6, secretFile);
        SCOPED_TRACE(xml);
        SaxRecorder r;
        SAXParseException_t e = ParseError(xml, r);
        // The document start is reported before the declaration is met, and nothing after it may
        // follow, neither an element nor expanded text.
        EXPECT_EQ(r.events, "startDoc\n");
        EXPECT_NE(std::string(e.what()).find("document type declaration"), std::string::npos) << e.what();
        EXPECT_EQ(e.GetLineNumber(), 1);
    }
}

TEST(SAXParser, UndeclaredEntityIsAnError) {
    SaxRecorder r;
    // Without a document type, just the entities predefined by XML are known, so "&ext;" has no
    // meaning.
    SAXParseException_t e = ParseError("<a>&ext;</a>", r);
    EXPECT_EQ(r.events.find("text"), std::string::npos);
    EXPECT_NE(std::string(e.what()).find("undefined entity"), std::string::npos) << e.what();
}

TEST(SAXParser, ParseErrorsGiveLineAndColumn) {
    struct Case {
        const char* xml;
        long line;
        long column;
    } cases[] = {
        {"<a>\n  <b>\n</a>", 3, 3},    // mismatched tag, at the name after "</"
        {"<a x='1' x='2'/>", 1, 10},   // duplicate attribute
        {"", 1, 1},                    // no element
        {"<a>\n\n   &#1;</a>", 3, 4},  // character XML does not allow
        {"<a/><b/>", 1, 5},            // junk after the document element
        {"<p:a/>", 1, 1},              // unbound prefix
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        SaxRecorder r;
        QxMubIo::CharArrayInputStream_t in{QxMubArray::CharArray_t(c.xml)};
        InputSource_t source(in);
        // The parser cannot know where a stream comes from; the identifier set on the source has
        // to turn up in the error.
        source.SetSystemId(String_t("doc.xml"));
        SAXParser_t parser;
        parser.SetContentHandler(&r);
        try {
            parser.Parse(source);
            FAIL() << "parsed";
        } catch (const SAXParseException_t& e) {
            EXPECT_EQ(e.GetLineNumber(), c.line);
            EXPECT_EQ(e.GetColumnNumber(), c.column);
            EXPECT_EQ(e.GetSystemId(), String_t("doc.xml"));
            // One of the runtime family, with the position in its text.
            const QxMubMsg::RuntimeException_t& runtime = e;
            EXPECT_NE(std::string(runtime.what()).find("line " + std::to_string(c.line)), std::string::npos);
        }
    }
}

TEST(SAXParser, LimitsStopHostileDocuments) {
    // For a limit, one document that just keeps it and one that goes over it. The text limit
    // applies to a single run: "abcd" twice fits into 4, while "ab" and a CDATA section with "cde"
    // form one run of 5. The limit on namespace names covers more than the URI itself, since
    // "urn:abcd" has 8 characters and is still refused at 8.
    struct Case {
        const char* name;
        SAXParser_t::Options_t options;
        std::string fits;
        std::string exceeds;
    } cases[] = {
        {"depth", SAXParser_t::Options_t().MaxDepth(3), "<a><b><c/></b></a>", "<a><b><c><d/></c></b></a>"},
        {"elements", SAXParser_t::Options_t().MaxElements(3), "<a><b/><c/></a>", "<a><b/><c/><d/></a>"},
        {"text", SAXParser_t::Options_t().MaxTextSize(4), "<a>abcd<b/>abcd</a>", "<a>ab<![CDATA[cde]]></a>"},
        {"attribute", SAXParser_t::Options_t().MaxTextSize(4), "<a x='abcd'/>", "<a x='abcde'/>"},
        {"element name", SAXParser_t::Options_t().MaxNameSize(4), "<abcd/>", "<abcde/>"},
        {"attribute name", SAXParser_t::Options_t().MaxNameSize(4), "<a abcd='1'/>", "<a abcde='1'/>"},
        {"namespace uri", SAXParser_t::Options_t().MaxNameSize(8), "<a xmlns='urn:'/>", "<a xmlns='urn:abcd'/>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SaxRecorder ok;
        // The document that keeps the limit has to pass, or a parser that refuses too early would
        // go unnoticed.
        EXPECT_NO_THROW(ParseText(c.fits, ok, c.options));
        SaxRecorder r;
        SAXParseException_t e = ParseError(c.exceeds, r, c.options);
        EXPECT_EQ(e.GetLineNumber(), 1);
        EXPECT_EQ(r.events.find("endDoc"), std::string::npos);
    }
}

// One huge token, read from memory or from a stream, is refused by the
// limit that covers it; the time this takes is measured in bench/xml_tokens.
TEST(SAXParser, HugeTokensAreRefusedByTheirLimit) {
    // 65536 bytes of text and 1024 of name, both far below the smallest token of 1 MB, or 1048576
    // bytes.
    const auto options = SAXParser_t::Options_t().MaxTextSize(64 * 1024).MaxNameSize(1024);
    struct Shape {
        const char* name;
        // The lambdas capture nothing, so they convert to plain function pointers.
        std::string (*make)(std::size_t);
    } shapes[] = {
        {"element name", [](std::size_t n) { return "<" + std::string(n, 'n') + "/>"; }},
        {"attribute value", [](std::size_t n) { return "<a v='" + std::string(n, 'v') + "'/>"; }},
        {"text run", [](std::size_t n) { return "<a>" + std::string(n, 't') + "</a>"; }},
    };
    for (const Shape& shape : shapes) {
        for (const std::size_t mb : {1, 4, 16}) {
            SCOPED_TRACE(std::string(shape.name) + " " + std::to_string(mb) + " MB");
            // Shifting by 20 turns megabytes into bytes: 4 gives 4194304.
            const std::string xml = shape.make(mb << 20);
            SaxRecorder fromMemory;
            SAXParser_t parser(options);
            parser.SetContentHandler(&fromMemory);
            EXPECT_THROW(parser.ParseDocument(xml), SAXParseException_t);
            EXPECT_EQ(fromMemory.events.find("endDoc"), std::string::npos);
            // The same text through the stream, where the token is spread over many reads and has
            // to be stopped as well.
            SaxRecorder fromStream;
            EXPECT_THROW(ParseText(xml, fromStream, options), SAXParseException_t);
        }
    }
}

TEST(SAXParser, DocumentInMemoryGivesTheEventsOfTheStream) {
    // The text holds a declaration, a namespace, references, a CDATA section and a processing
    // instruction, so that the two routes are compared on more than plain elements.
    const std::string xml = "<?xml version=\"1.0\"?>\n<h:a xmlns:h=\"urn:h\" x=\"&lt;1\">one &amp; two<b/>"
                            "<![CDATA[<c>]]><?pi t?></h:a>";
    SaxRecorder streamed;
    ParseText(xml, streamed);
    SaxRecorder whole;
    SAXParser_t parser;
    parser.SetContentHandler(&whole);
    parser.ParseDocument(xml);
    EXPECT_EQ(whole.events, streamed.events);
    SaxRecorder broken;
    SAXParser_t again;
    again.SetContentHandler(&broken);
    try {
        again.ParseDocument("<a>\n<b></a>");
        FAIL() << "a mismatched tag was read";
    } catch (const SAXParseException_t& e) {
        // The wrong end tag stands on the second line, so the position is counted for text in
        // memory too.
        EXPECT_EQ(e.GetLineNumber(), 2);
    }
}

// A document in memory hands a text run that stands in it as it is as a
// view of the document (a megabyte argument is not copied); a run that
// references, CDATA, rewritten line breaks or another encoding change is
// handed as its own text. Either way the text is the run's.
TEST(SAXParser, DocumentInMemoryHandsUnchangedRunsAsViewsOfIt) {
    struct Case {
        std::string xml;
        std::string text;
        // Whether the handler must be given a pointer into the document itself rather than
        // separate text.
        bool view;
    };
    const std::string big(100000, 'x');
    const Case cases[] = {
        {"<a>plain text</a>", "plain text", true},
        {"<a>one\ntwo\nthree</a>", "one\ntwo\nthree", true},
        {"<a>" + big + "</a>", big, true},
        {"<a>&amp;</a>", "&", true},  // the one byte reads as it stands
        {"<a>one\r\ntwo</a>", "one\ntwo", false},
        {"<a>one\rtwo</a>", "one\ntwo", false},
        {"<a>x &amp; y</a>", "x & y", false},
        {"<a>&#65;b</a>", "Ab", false},
        {"<a>a<![CDATA[b]]>c</a>", "abc", false},
        {"<a>a<!-- c -->b</a>", "ab", false},
        {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\xe9t\xe9</a>", "\xc3\xa9t\xc3\xa9", false},
        {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>abc</a>", "abc", true},
    };
    struct Texts : QxMubXml::SAX::DefaultHandler_t {
        std::string_view document;
        std::string text;
        bool view = false;
        // The handler gets a base pointer and an offset. For a view the base is the start of the
        // document: in "<a>plain text</a>" start is 3 and length 10, and 13 lies within the 17
        // bytes. The text is read during the call, as the pointer need not stay valid after it.
        void Characters(const char* chars, std::size_t start, std::size_t length) override {
            text.append(chars + start, length);
            view = chars == document.data() && start + length <= document.size();
        }
    };
    for (const Case& c : cases) {
        Texts texts;
        // The view must refer to the very string passed to ParseDocument below, since the handler
        // compares addresses and not content.
        texts.document = c.xml;
        SAXParser_t parser;
        parser.SetContentHandler(&texts);
        parser.ParseDocument(c.xml);
        EXPECT_EQ(texts.text, c.text) << c.xml;
        // In the ISO-8859-1 cases "\xe9" takes two bytes in UTF-8 and so cannot be a view, whereas
        // "abc" has the same bytes in both encodings and can.
        EXPECT_EQ(texts.view, c.view) << c.xml;
        // Handing out views must not change what is reported, so both routes are compared on these
        // documents as well.
        SaxRecorder streamed;
        ParseText(c.xml, streamed);
        SaxRecorder whole;
        SAXParser_t again;
        again.SetContentHandler(&whole);
        again.ParseDocument(c.xml);
        EXPECT_EQ(whole.events, streamed.events) << c.xml;
    }
}

// Parsers are reused within a thread: nothing of a document that was
// stopped halfway (its open elements, namespace bindings, limits) may reach
// the next one, and a parse started from a handler gets its own parser.
TEST(SAXParser, EachParseStartsAfreshWhateverStoppedTheOneBefore) {
    const std::string stopped[] = {
        "<h:a xmlns:h='urn:h'><h:b>",                                   // ends too early
        "<h:a xmlns:h='urn:h'><h:b><c><d/></c></h:b></h:a>",            // over the depth limit
        "<h:a xmlns:h='urn:h'><!DOCTYPE x>",                            // refused
    };
    for (const std::string& first : stopped) {
        SCOPED_TRACE(first);
        SaxRecorder r;
        // The depth limit of 3 stops the second text at d, the fourth level. The other two fail
        // for their own reasons, with h still bound and elements open.
        ParseError(first, r, SAXParser_t::Options_t().MaxDepth(3));
        SaxRecorder unbound;
        // The prefix h is not declared here. A binding left from the stopped document would let
        // this text pass.
        ParseError("<h:a/>", unbound);
        EXPECT_EQ(unbound.events, "startDoc\n");
        SaxRecorder fresh;
        // Four levels deep with the default options: a depth limit of 3 carried over from the
        // parse before would refuse it.
        ParseText("<a><b><c><d/></c></b></a>", fresh);
        EXPECT_NE(fresh.events.find("endDoc"), std::string::npos);
    }

    struct Nesting : SaxRecorder {
        void StartElement(const String_t& uri, const String_t& local, const String_t& qName,
                          const QxMubXml::SAX::Attributes_t& attributes) override {
            SaxRecorder::StartElement(uri, local, qName, attributes);
            // The nested parse starts at the outer element alone; x, which follows it, must not
            // start another.
            if (local.Str() != "outer") return;
            SaxRecorder inner;
            ParseText("<p:inner xmlns:p='urn:p'>i</p:inner>", inner);
            // The inner events are put in where the nested parse ran, so the expected text shows a
            // whole document between the start of outer and the start of x. The outer parse then
            // goes on as if nothing had happened.
            events += inner.events;
        }
    } nesting;
    ParseText("<outer><x>t</x></outer>", nesting);
    EXPECT_EQ(nesting.events,
              "startDoc\nstart {}outer outer\n"
              "startDoc\nmap p=urn:p\nstart {urn:p}inner p:inner\ntext [i]\nend {urn:p}inner p:inner\nunmap p\nendDoc\n"
              "start {}x x\ntext [t]\nend {}x x\nend {}outer outer\nendDoc\n");
}

TEST(SAXParser, ErrorHandlerIsToldBeforeTheErrorIsRaised) {
    struct Errors : QxMubXml::SAX::DefaultHandler_t {
        int fatal = 0;
        void FatalError(const SAXParseException_t&) override { ++fatal; }
    } errors;
    // The element is not closed, so the error comes at the end of the input.
    QxMubIo::CharArrayInputStream_t in{QxMubArray::CharArray_t("<a>")};
    SAXParser_t parser;
    parser.SetErrorHandler(&errors);
    EXPECT_THROW(parser.Parse(InputSource_t(in)), SAXParseException_t);
    // The handler is told once, and its returning normally does not stop the exception.
    EXPECT_EQ(errors.fatal, 1);
}

TEST(SAXParser, NullSourceIsAnArgumentError) {
    SAXParser_t parser;
    // A source built without a stream is a mistake of the caller, so it is reported as a bad
    // argument and not as a parse error.
    EXPECT_THROW(parser.Parse(InputSource_t()), QxMubMsg::IllegalArgumentError_t);
}

TEST(SAXParser, Utf16DocumentIsReportedAsUtf8) {
    std::u16string units = u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><a>\u00e9\U0001F600</a>";
    // The byte order mark for little-endian UTF-16; the loop therefore writes the low byte of a
    // unit first.
    std::string bytes = "\xFF\xFE";
    for (char16_t u : units) {
        bytes += static_cast<char>(u & 0xFF);
        bytes += static_cast<char>(u >> 8);
    }
    SaxRecorder r;
    ParseText(bytes, r);
    // The first character is one unit and becomes two bytes in UTF-8. The second lies beyond
    // U+FFFF, takes two units (a surrogate pair) and must come out as one sequence of four bytes.
    EXPECT_NE(r.events.find("text [\xC3\xA9\xF0\x9F\x98\x80]"), std::string::npos) << r.events;
}

}  // namespace
