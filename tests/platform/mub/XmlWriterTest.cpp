#include <QxMub/CharArrayOutputStream_t.h>
#include <QxMub/IOException_t.h>
#include <QxMub/IllegalArgumentError_t.h>
#include <QxMub/IllegalStateError_t.h>
#include <QxMub/XmlWriter_t.h>

#include "SaxRecorder.h"

#include <gtest/gtest.h>

namespace {

using QxMubStr::String_t;
using QxMubXml::XmlWriter_t;

std::string Text(const QxMubIo::CharArrayOutputStream_t& out) { return out.ToCharArray().ToStdString(); }

TEST(XmlWriter, IndentsByDefaultAndKeepsLeafTextOnItsLine) {
    QxMubIo::CharArrayOutputStream_t out;
    XmlWriter_t w(out);
    w.OpenTag("header");
    w.Namespace("urn:x");
    w.OpenTag("policy");
    w.OpenTag("name");
    w.Data("n");
    w.CloseTag();
    w.OpenTag("empty");
    w.CloseTag();
    w.Close();
    EXPECT_EQ(Text(out),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<header xmlns=\"urn:x\">\n"
              "  <policy>\n"
              "    <name>n</name>\n"
              "    <empty/>\n"
              "  </policy>\n"
              "</header>\n");
}

TEST(XmlWriter, IndentZeroAddsNoWhitespaceOfItsOwn) {
    QxMubIo::CharArrayOutputStream_t out;
    XmlWriter_t w(out, XmlWriter_t::Options_t().Encoding("UTF-8").Indent(0));
    w.OpenTag("a");
    w.Namespace("urn:p", "p");
    w.Data("\n ");
    w.OpenTag("b");
    w.Data("");
    w.CloseTag();
    w.Close();
    EXPECT_EQ(Text(out), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a xmlns:p=\"urn:p\">\n <b></b></a>");
}

TEST(XmlWriter, EscapedTextAndAttributesReadBackUnchanged) {
    const String_t texts[] = {
        "a & b < c > d",  "]]> in text",      "quote \" and apostrophe '", "tab\tline\nreturn\r end",
        "&amp; stays text", "\xC3\xA9\xF0\x9F\x98\x80 non-ASCII", " leading and trailing ",
    };
    for (const String_t& text : texts) {
        SCOPED_TRACE(text.Str());
        QxMubIo::CharArrayOutputStream_t out;
        XmlWriter_t w(out, XmlWriter_t::Options_t().Indent(0));
        w.OpenTag("a");
        w.Attribute("v", text);
        w.Data(text);
        w.Close();
        SaxRecorder r;
        ParseText(Text(out), r);
        EXPECT_EQ(r.events, "startDoc\nstart {}a a @{}v(v)=" + text.Str() + "\ntext [" + text.Str() + "]\nend {}a a\nendDoc\n");
    }
}

TEST(XmlWriter, TextXmlCannotCarryIsRefused) {
    const String_t texts[] = {"bell \x07",     String_t("nul \0x", 5), "bad utf-8 \xC3(", "\xEF\xBF\xBE",
                              "overlong \xC0\xAF", "surrogate \xED\xA0\x80", "cut \xE2\x82",
                              "past U+10FFFF \xF4\x90\x80\x80"};
    for (const String_t& text : texts) {
        QxMubIo::CharArrayOutputStream_t out;
        XmlWriter_t w(out, XmlWriter_t::Options_t().Indent(0));
        w.OpenTag("a");
        EXPECT_THROW(w.Attribute("x", text), QxMubIo::IOException_t);
        EXPECT_THROW(w.Data(text), QxMubIo::IOException_t);
        // Nothing of the refused text was written; the writer goes on.
        w.Data("ok");
        w.Close();
        EXPECT_EQ(Text(out), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a>ok</a>");
    }
}

// Base64 text ends the start tag like any text, keeps to its line when
// indenting, and leaves an attribute after it refused.
TEST(XmlWriter, Base64DataIsTextThatNeedsNoEscaping) {
    QxMubIo::CharArrayOutputStream_t out;
    XmlWriter_t w(out);
    w.OpenTag("a");
    w.OpenTag("b");
    w.Attribute("t", "x");
    w.Base64Data("foob", 4);
    EXPECT_THROW(w.Attribute("late", "1"), QxMubMsg::IllegalStateError_t);
    w.Base64Data("ar", 2);
    w.CloseTag();
    w.OpenTag("c");
    w.Base64Data("", 0);
    w.Close();
    EXPECT_EQ(Text(out), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                         "<a>\n  <b t=\"x\">Zm9vYg==YXI=</b>\n  <c></c>\n</a>\n");
    EXPECT_THROW(w.Base64Data("x", 1), QxMubMsg::IllegalStateError_t);
    XmlWriter_t fresh(out);
    EXPECT_THROW(fresh.Base64Data("x", 1), QxMubMsg::IllegalStateError_t);
}

TEST(XmlWriter, MisuseIsALogicError) {
    QxMubIo::CharArrayOutputStream_t out;
    XmlWriter_t unbound;
    EXPECT_THROW(unbound.OpenTag("a"), QxMubMsg::IllegalStateError_t);
    XmlWriter_t w(out);
    EXPECT_THROW(w.CloseTag(), QxMubMsg::IllegalStateError_t);
    EXPECT_THROW(w.Data("x"), QxMubMsg::IllegalStateError_t);
    for (const char* name : {"", "a b", "1a", "a<b", "a\"", "a/b"})
        EXPECT_THROW(w.OpenTag(name), QxMubMsg::IllegalArgumentError_t) << name;
    w.OpenTag("a");
    w.Data("x");
    EXPECT_THROW(w.Attribute("late", "1"), QxMubMsg::IllegalStateError_t);
    w.Close();
    w.Close();
    EXPECT_THROW(w.OpenTag("b"), QxMubMsg::IllegalStateError_t);
    EXPECT_THROW(XmlWriter_t(out, XmlWriter_t::Options_t().Encoding("ISO-8859-1")), QxMubMsg::IllegalArgumentError_t);
}

TEST(XmlWriter, CopiesShareStreamAndOpenElements) {
    QxMubIo::CharArrayOutputStream_t out;
    XmlWriter_t w(out, XmlWriter_t::Options_t().Indent(0));
    w.OpenTag("a");
    XmlWriter_t copy = w;
    copy.OpenTag("b");
    copy.CloseTag();
    w.CloseTag();
    copy.Close();
    EXPECT_EQ(Text(out), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a><b/></a>");
    EXPECT_THROW(w.OpenTag("c"), QxMubMsg::IllegalStateError_t);
}

}  // namespace
