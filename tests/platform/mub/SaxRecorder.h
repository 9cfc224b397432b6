/*
 * Turns a parse into text that a test can compare in one step. ParseText wraps the XML in a memory
 * stream, hands the handler to a parser and runs it; the parser's callbacks then append to the
 * recorder's string in the order in which they arrive. TrickleStream is an input source for the
 * same parser that serves its bytes singly. Nothing clears the recorded string, so a recorder used
 * for two parses holds both.
 */
#pragma once
// A content handler that writes every event as one line, so that a test
// compares a whole parse with one expected text; and a stream that hands
// out one byte per read, so that expat sees the document in pieces.

#include <QxMub/CharArrayInputStream_t.h>
#include <QxMub/DefaultHandler_t.h>
#include <QxMub/InputSource_t.h>
#include <QxMub/SAXParser_t.h>

#include <string>

class SaxRecorder : public QxMubXml::SAX::DefaultHandler_t {
public:
    using String_t = QxMubStr::String_t;

    std::string events;

    void StartDocument() override { events += "startDoc\n"; }
    void EndDocument() override { events += "endDoc\n"; }
    void StartPrefixMapping(const String_t& prefix, const String_t& uri) override {
        events += "map " + prefix.Str() + "=" + uri.Str() + "\n";
    }
    void EndPrefixMapping(const String_t& prefix) override { events += "unmap " + prefix.Str() + "\n"; }
    void StartElement(const String_t& uri, const String_t& local, const String_t& qName,
                      const QxMubXml::SAX::Attributes_t& attributes) override {
        // An element with uri urn:a, local name b and qName p:b, and one attribute x="1" without a
        // uri, gives: start {urn:a}b p:b @{}x(x)=1. Attributes keep the order of their index.
        events += "start {" + uri.Str() + "}" + local.Str() + " " + qName.Str();
        for (std::size_t i = 0; i < attributes.GetLength(); ++i)
            events += " @{" + attributes.GetURI(i).Str() + "}" + attributes.GetLocalName(i).Str() + "(" +
                      attributes.GetQName(i).Str() + ")=" + attributes.GetValue(i).Str();
        events += "\n";
    }
    void EndElement(const String_t& uri, const String_t& local, const String_t& qName) override {
        events += "end {" + uri.Str() + "}" + local.Str() + " " + qName.Str() + "\n";
    }
    void Characters(const char* chars, std::size_t start, std::size_t length) override {
        // The text begins at chars + start and runs for length bytes, so no terminator is relied
        // on. Two calls give two text lines, which makes the splitting of text visible.
        events += "text [" + std::string(chars + start, length) + "]\n";
    }
    void ProcessingInstruction(const String_t& target, const String_t& data) override {
        events += "pi " + target.Str() + " " + data.Str() + "\n";
    }
};

class TrickleStream : public QxMubIo::InputStream_t {
public:
    // The override below would hide the base class's other Read overloads without the using line.
    explicit TrickleStream(std::string bytes) : m_bytes(std::move(bytes)) {}
    using InputStream_t::Read;
    long Read(void* buffer, std::size_t length) override {
        // An empty request answers 0 even at the end of the data; -1 is kept for a real request
        // with nothing left.
        if (length == 0) return 0;
        if (m_pos >= m_bytes.size()) return -1;
        static_cast<char*>(buffer)[0] = m_bytes[m_pos++];
        return 1;
    }

private:
    std::string m_bytes;
    std::size_t m_pos = 0;
};

inline void ParseText(const std::string& xml, QxMubXml::SAX::ContentHandler_i& handler,
                      const QxMubXml::SAXParser_t::Options_t& options = QxMubXml::SAXParser_t::Options_t()) {
    // The braces matter: with round brackets this line would declare a function named in, not a
    // stream.
    QxMubIo::CharArrayInputStream_t in{QxMubArray::CharArray_t(xml)};
    QxMubXml::SAXParser_t parser(options);
    parser.SetContentHandler(&handler);
    parser.Parse(QxMubXml::SAX::InputSource_t(in));
}
