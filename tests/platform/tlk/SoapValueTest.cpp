// The text forms of the argument kinds and the message the writer builds.
#include <QxTlk/SOAPArgBool.h>
#include <QxTlk/SOAPArgByteArray.h>
#include <QxTlk/SOAPArgInt.h>
#include <QxTlk/SOAPArgString.h>
#include <QxTlk/SOAPArgUnicodeString.h>
#include <QxTlk/SOAPEnvelope.h>
#include <QxTlk/SOAPException.h>

#include <QxMub/Base64InputStream_t.h>
#include <QxMub/Base64OutputStream_t.h>
#include <QxMub/CharArrayInputStream_t.h>
#include <QxMub/IOException_t.h>
#include <QxMub/CharArrayOutputStream_t.h>
#include <QxMub/IllegalArgumentError_t.h>

#include <gtest/gtest.h>

#include <optional>
#include <span>
#include <string>
#include <vector>

#include <sstream>

using QxMubStr::String_t;
using namespace QxTlkSoap;

TEST(SoapValueTest, IntegerTextForms) {
    struct Case {
        const char* text;
        std::int32_t value;
    };
    for (const Case& c : {Case{"0", 0}, Case{"42", 42}, Case{"-7", -7}, Case{" 12\n", 12}, Case{"+5", 5},
                          Case{"2147483647", 2147483647}, Case{"-2147483648", -2147483647 - 1}}) {
        EXPECT_EQ(SOAPArgInt::UnicodeToInt(c.text), c.value) << c.text;
        EXPECT_EQ(SOAPArgInt::UnicodeToInt(SOAPArgInt::IntToUnicode(c.value)), c.value);
    }
    for (const char* bad : {"", " ", "abc", "12a", "2147483648", "-2147483649", "1.5", "0x10", "+-1", "- 1"}) {
        EXPECT_THROW(SOAPArgInt::UnicodeToInt(bad), SOAPException_t) << "'" << bad << "'";
    }
}

TEST(SoapValueTest, BooleanTextForms) {
    EXPECT_EQ(SOAPArgBool::BoolToUnicode(true), String_t("true"));
    EXPECT_EQ(SOAPArgBool::BoolToUnicode(false), String_t("false"));
    for (const char* yes : {"true", "1", " true "}) EXPECT_TRUE(SOAPArgBool::UnicodeToBool(yes)) << yes;
    for (const char* no : {"false", "0", "\tfalse\n"}) EXPECT_FALSE(SOAPArgBool::UnicodeToBool(no)) << no;
    for (const char* bad : {"", "yes", "TRUE", "2", "truefalse"}) {
        EXPECT_THROW(SOAPArgBool::UnicodeToBool(bad), SOAPException_t) << bad;
    }
}

// What every envelope begins with, up to its body.
constexpr const char* kEnvelopeStart =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\""
    " xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\""
    " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">";

TEST(SoapValueTest, EnvelopeOnTheWire) {
    SOAPArgInt mode("Mode", 3);
    mode.SetTypeAttribute();
    SOAPArgUnicodeString name("Name", String_t("a<b&c \xc3\xa4"));
    SOAPArgBool flag("Flag", true);
    flag.SetTypeAttribute();
    SOAPArgByteArray data("Data", QxMubArray::CharArray_t("hello"));
    data.SetTypeAttribute();
    SOAPArgUnicodeString empty("Empty", String_t());
    SOAPElement* args[] = {&mode, &name, &flag, &data, &empty};
    SOAPEnvelope envelope;
    envelope.SetMethod("policyOp");
    envelope.SetArgs(5, args);

    EXPECT_EQ(envelope.Serialize("policyOp", "UTF-8"),
              std::string(kEnvelopeStart) + "<SOAP-ENV:Body><policyOp>"
              "<Mode xsi:type=\"xsd:int\">3</Mode>"
              "<Name>a&lt;b&amp;c \xc3\xa4</Name>"
              "<Flag xsi:type=\"xsd:boolean\">true</Flag>"
              "<Data xsi:type=\"xsd:base64Binary\">aGVsbG8=</Data>"
              "<Empty/>"
              "</policyOp></SOAP-ENV:Body></SOAP-ENV:Envelope>");
    EXPECT_EQ(mode.GetTypeAttribute(), String_t("xsd:int"));
    EXPECT_TRUE(name.GetTypeAttribute().IsNull());
}

// A byte array goes out as the one line of Base64 text the stream writes,
// whatever its size (the writer encodes it in chunks of 3,072 bytes), and
// the same whether the argument holds the bytes or only views the caller's.
TEST(SoapValueTest, ByteArraysOnTheWireAtEverySize) {
    const auto serialized = [](SOAPArgByteArray& data) {
        SOAPArgInt after("After", 1);
        SOAPElement* args[] = {&data, &after};
        SOAPEnvelope envelope;
        envelope.SetArgs(2, args);
        return envelope.Serialize("op", "UTF-8");
    };
    for (std::size_t size : {0, 1, 2, 3, 3071, 3072, 3073, 100000}) {
        QxMubArray::CharArray_t bytes;
        for (std::size_t i = 0; i < size; ++i) bytes.Append(static_cast<std::uint8_t>(i * 37 + i / 11));
        QxMubIo::CharArrayOutputStream_t text;
        QxMubIo::Base64OutputStream_t encoder(text);
        for (std::size_t i = 0; i < size; ++i) encoder.Write(bytes.Data() + i, 1);
        encoder.Close();
        const std::string content = text.ToCharArray().ToStdString();
        const std::string expected =
            std::string(kEnvelopeStart) + "<SOAP-ENV:Body><op>" +
            (content.empty() ? "<Data/>" : "<Data>" + content + "</Data>") +
            "<After>1</After></op></SOAP-ENV:Body></SOAP-ENV:Envelope>";
        SOAPArgByteArray value("Data", bytes);
        EXPECT_EQ(serialized(value), expected) << size;
        SOAPArgByteArray view("Data", std::span<const std::uint8_t>(bytes.Data(), bytes.Size()));
        EXPECT_EQ(serialized(view), expected) << size << " viewed";
        EXPECT_EQ(view.Bytes().data(), bytes.Data()) << "the caller's bytes, not a copy";
    }
}

TEST(SoapValueTest, FaultOnTheWire) {
    const std::string fault = SOAPEnvelope::SerializeFault("SOAP-ENV:Client", "bad <input>");
    EXPECT_NE(fault.find("<SOAP-ENV:Fault><faultcode>SOAP-ENV:Client</faultcode>"
                         "<faultstring>bad &lt;input&gt;</faultstring></SOAP-ENV:Fault>"),
              std::string::npos)
        << fault;
    // A text XML cannot carry (it may echo outside input) gives a fixed one.
    const std::string unwritable = SOAPEnvelope::SerializeFault("SOAP-ENV:Client", String_t("bad \x01 \xff"));
    EXPECT_NE(unwritable.find("<faultstring>The request could not be served.</faultstring>"), std::string::npos);
}

TEST(SoapValueTest, RefusedNamesArgumentsAndEncodings) {
    SOAPEnvelope envelope;
    for (const char* bad : {"", "a b", "ns:method", "1st", "a<b"}) {
        EXPECT_THROW(envelope.SetMethod(bad), QxMubMsg::IllegalArgumentError_t) << bad;
    }
    SOAPElement* none[] = {nullptr};
    EXPECT_THROW(envelope.SetArgs(1, none), QxMubMsg::IllegalArgumentError_t);
    envelope.SetMethod("list");
    EXPECT_THROW(envelope.Serialize("list", "ISO-8859-1"), QxMubMsg::IllegalArgumentError_t);
}

TEST(SoapValueTest, ElementAloneAsDocument) {
    SOAPArgString bytes("Bytes", QxMubArray::CharArray_t("x&y"));
    bytes.AddNamespace("q", "urn:q");
    bytes.AddAttribute("q:kind", "plain");
    std::ostringstream out;
    bytes.WriteTo(out, "UTF-8", false);
    EXPECT_EQ(out.str(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                         "<Bytes xmlns:q=\"urn:q\" q:kind=\"plain\">x&amp;y</Bytes>");
}

namespace {

// What reading the whole text at once gives: the bytes, or nothing for a
// text that is not Base64.
std::optional<std::string> DecodeWhole(const std::string& text) {
    QxMubIo::CharArrayInputStream_t source{QxMubArray::CharArray_t(text)};
    QxMubIo::Base64InputStream_t decoder(source);
    std::string bytes;
    try {
        char buffer[256];
        for (long n; (n = decoder.Read(buffer, sizeof buffer)) > 0;) bytes.append(buffer, static_cast<std::size_t>(n));
    } catch (const QxMubIo::IOException_t&) {
        return std::nullopt;
    }
    return bytes;
}

// The receiver's reading of the element's text in these pieces: the bytes,
// or the error's text.
struct ReadResult {
    bool failed = false;
    std::string value;
};

ReadResult ReadInPieces(const std::vector<std::string>& pieces) {
    QxMubArray::CharArray_t bytes;
    SOAPArgByteArray arg("Data", &bytes);
    EXPECT_EQ(arg.StartElement("", "Data", ""), &arg);
    for (const std::string& piece : pieces) arg.Characters(String_t(piece), 0, piece.size());
    try {
        arg.EndElement("", "Data", "");
    } catch (const SOAPException_t& e) {
        return {true, e.GetMessageList().Format().Str()};
    }
    return {false, bytes.ToStdString()};
}

}  // namespace

// The byte array decodes its text as it comes, in the pieces the reader
// hands over: cut anywhere (inside a group, its padding, the blanks, a bad
// character) it gives the bytes of the whole text, or the one error that
// names the text's first 64 characters.
TEST(SoapValueTest, ByteArrayTextInPiecesReadsAsTheWholeText) {
    const std::string longText(100, 'A');
    const char* texts[] = {
        "", "Zg==", "Zm8=", "Zm9v", "Zm9vYmFy", "Zm9vYg==", " Zm9v\r\nYmE=\t", "Zm 9v Yg= =", "Zm9vYmE\n=",
        // refused: a bad character, padding in the middle or at the start,
        // an open group at the end, data after the padding
        "Zm9v!YmFy", "Zg==Zm9v", "=Zm9", "Zm9", "Zg=", "Zm9vYmF*", "Zg==A", "Zm9v\x80YmFy",
    };
    std::vector<std::string> cases(std::begin(texts), std::end(texts));
    cases.push_back(longText);
    cases.push_back(longText + "!" + longText);  // the error past the characters it shows
    cases.push_back("!" + longText);
    for (const std::string& text : cases) {
        const std::optional<std::string> whole = DecodeWhole(text);
        const ReadResult once = ReadInPieces({text});
        EXPECT_EQ(once.failed, !whole.has_value()) << text;
        if (whole) {
            EXPECT_EQ(once.value, *whole) << text;
        }
        if (!whole) {
            EXPECT_NE(once.value.find("base64Binary"), std::string::npos) << once.value;
            EXPECT_NE(once.value.find(text.substr(0, 64)), std::string::npos) << once.value;
            if (text.size() > 64) {
                EXPECT_EQ(once.value.find(text.substr(0, 65)), std::string::npos) << once.value;
            }
        }
        for (std::size_t cut = 0; cut <= text.size(); ++cut) {
            const ReadResult two = ReadInPieces({text.substr(0, cut), text.substr(cut)});
            EXPECT_EQ(two.failed, once.failed) << text << " cut at " << cut;
            EXPECT_EQ(two.value, once.value) << text << " cut at " << cut;
        }
        std::vector<std::string> single;
        for (char c : text) single.emplace_back(1, c);
        const ReadResult each = ReadInPieces(single);
        EXPECT_EQ(each.failed, once.failed) << text;
        EXPECT_EQ(each.value, once.value) << text;
    }
}

// Reading again starts afresh: a refused text leaves nothing behind for
// the next one, and the receiver gets each text's own bytes.
TEST(SoapValueTest, ByteArrayReadAgainStartsAfresh) {
    EXPECT_TRUE(ReadInPieces({"Zm9v!"}).failed);
    QxMubArray::CharArray_t bytes;
    SOAPArgByteArray arg("Data", &bytes);
    arg.StartElement("", "Data", "");
    arg.Characters(String_t("Zm9"), 0, 3);
    EXPECT_THROW(arg.EndElement("", "Data", ""), SOAPException_t);
    arg.StartElement("", "Data", "");
    arg.Characters(String_t("xxZm9vYmFy"), 2, 100);  // the length is cut at the text's end
    arg.EndElement("", "Data", "");
    EXPECT_EQ(bytes.ToStdString(), "foobar");
    EXPECT_TRUE(arg.GetCharacters().IsEmpty());
}
