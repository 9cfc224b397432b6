/*
 * Checks the byte streams mostly against memory streams: data goes through a writing stream into a
 * char array, and is compared with fixed bytes, read back, or both. The helpers ReadAll, Encode
 * and Decode carry most of the round trips, and their piece argument sets how finely data is cut,
 * so that state kept between calls is exercised. The Base64 part compares the stream encoder, the
 * one-pass encoders and OpenSSL with each other, then feeds the decoder folded, cut and malformed
 * text. The last tests use real files in a temporary directory. Writers that hold data back must
 * be closed before their target is read.
 */
#include <QxMub/Base64InputStream_t.h>
#include <QxMub/Base64OutputStream_t.h>
#include <QxMub/BufferedInputStream_t.h>
#include <QxMub/BufferedOutputStream_t.h>
#include <QxMub/CharArrayInputStream_t.h>
#include <QxMub/CharArrayOutputStream_t.h>
#include <QxMub/DataInputStream_t.h>
#include <QxMub/DataOutputStream_t.h>
#include <QxMub/EOFException_t.h>
#include <QxMub/FileInputStream_t.h>
#include <QxMub/FileNotFoundException_t.h>
#include <QxMub/FileOutputStream_t.h>
#include <QxMub/IllegalArgumentError_t.h>

#include "TempDir.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <sys/stat.h>

#include <climits>
#include <string>

namespace {

using QxMubArray::CharArray_t;
using QxMubIo::CharArrayInputStream_t;
using QxMubIo::CharArrayOutputStream_t;
using QxMubStr::String_t;

// Reads until -1, which is the only end mark; a read of 0 bytes would just go round again. The
// piece is the size of the buffer, hence the upper limit of one read.
std::string ReadAll(QxMubIo::InputStream_t& in, std::size_t piece = 8192) {
    std::string all;
    CharArray_t buffer;
    buffer.Resize(piece);
    for (long n; (n = in.Read(buffer)) != -1;) all.append(buffer.Chars(), static_cast<std::size_t>(n));
    return all;
}

TEST(DataStream, WritesBigEndianIntegersAndCountedUtf16) {
    CharArrayOutputStream_t bytes;
    QxMubIo::DataOutputStream_t out(bytes);
    out.WriteInt32(0x01020304);
    out.WriteInt32(-2);
    // The count is in UTF-16 units, not characters or bytes: A and e acute take one unit each, the
    // last character a surrogate pair, so 4 units.
    out.WriteUTF16String("A\xC3\xA9\xF0\x9F\x98\x80");  // A, e acute, one character beyond the BMP
    out.Close();
    // The length must be given, since the literal holds NUL bytes: two integers of 4 bytes, a
    // count of 4 bytes and 4 units of 2 bytes make 20.
    const std::string expected("\x01\x02\x03\x04"
                               "\xFF\xFF\xFF\xFE"
                               "\x00\x00\x00\x04"
                               "\x00\x41\x00\xE9\xD8\x3D\xDE\x00",
                               20);
    EXPECT_EQ(bytes.ToCharArray().ToStdString(), expected);
}

TEST(DataStream, RoundTripsWhatItWrites) {
    CharArrayOutputStream_t bytes;
    QxMubIo::DataOutputStream_t out(bytes);
    const std::int32_t numbers[] = {0, 1, -1, INT32_MAX, INT32_MIN};
    // The 70000 characters are more than a 16-bit count could hold (65535), and the third text
    // needs a surrogate pair.
    const String_t texts[] = {"", "policy_header.xml", "\xE2\x82\xAC \xF0\x9F\x98\x80", String_t(std::string(70000, 'x'))};
    for (std::int32_t n : numbers) out.WriteInt32(n);
    for (const String_t& t : texts) out.WriteUTF16String(t);
    // These bytes carry no count, so they can only be read back as the rest of the stream. The
    // writer is not closed before its target is read, so the test also needs it to have passed
    // everything on by then.
    out.Write(CharArray_t("raw"));

    CharArrayInputStream_t source(bytes.ToCharArray());
    QxMubIo::DataInputStream_t in(source);
    for (std::int32_t n : numbers) EXPECT_EQ(in.ReadInt32(), n);
    for (const String_t& t : texts) EXPECT_EQ(in.ReadUTF16String(), t);
    EXPECT_EQ(ReadAll(in), "raw");
    EXPECT_THROW(in.ReadInt32(), QxMubIo::EOFException_t);
}

TEST(DataStream, ShortReadsRaiseAnEndOfStreamFailure) {
    struct Case {
        const char* name;
        std::string bytes;
        // The explicit lengths keep the NUL bytes in the strings. In "units cut" the count 2 asks
        // for 4 bytes and only 3 follow; the forged count asks for 2147483647 units and one
        // follows.
        bool string;
    } cases[] = {
        {"empty int", "", false},
        {"three bytes of an int", std::string("\x00\x00\x01", 3), false},
        {"count cut", std::string("\x00\x00", 2), true},
        {"units cut", std::string("\x00\x00\x00\x02\x00\x41\x00", 7), true},
        // A forged count far beyond the data: the read fails when the data
        // ends, it does not reserve the counted size first.
        {"forged count", std::string("\x7F\xFF\xFF\xFF\x00\x41", 6), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CharArrayInputStream_t source{CharArray_t(c.bytes)};
        QxMubIo::DataInputStream_t in(source);
        // Catching the base type and then testing for the derived one lets a wrong exception
        // report its own text. FAIL returns from the whole test, so the cases after it would not
        // run.
        try {
            if (c.string) in.ReadUTF16String();
            else in.ReadInt32();
            FAIL() << "no exception";
        } catch (const QxMubMsg::RuntimeException_t& e) {
            EXPECT_NE(dynamic_cast<const QxMubIo::EOFException_t*>(&e), nullptr) << e.what();
        }
    }
    // Four FF bytes are the count -1, which is refused as a count; any IOException_t will do here,
    // not just the end-of-stream one.
    CharArrayInputStream_t negative{CharArray_t(std::string("\xFF\xFF\xFF\xFF", 4))};
    QxMubIo::DataInputStream_t in(negative);
    EXPECT_THROW(in.ReadUTF16String(), QxMubIo::IOException_t);
}

// Both CRLF and a lone LF end a line and are not part of it. The two LFs after "two" give an empty
// line, and "last" counts as a line though no break follows; only the call after that fails.
TEST(DataStream, ReadsLinesUntilTheEnd) {
    CharArrayInputStream_t source{CharArray_t("one\r\ntwo\n\nlast")};
    QxMubIo::DataInputStream_t in(source);
    EXPECT_EQ(in.ReadLine(), String_t("one"));
    EXPECT_EQ(in.ReadLine(), String_t("two"));
    EXPECT_EQ(in.ReadLine(), String_t(""));
    EXPECT_EQ(in.ReadLine(), String_t("last"));
    EXPECT_THROW(in.ReadLine(), QxMubIo::EOFException_t);
}

// The piece must not be 0, or the loop would never advance. Close comes before the text is
// fetched, because the encoder learns only then that a group of one or two bytes is the last and
// needs padding.
std::string Encode(const std::string& bytes, std::size_t piece) {
    CharArrayOutputStream_t text;
    QxMubIo::Base64OutputStream_t out(text);
    for (std::size_t i = 0; i < bytes.size(); i += piece) out.Write(bytes.data() + i, std::min(piece, bytes.size() - i));
    out.Close();
    return text.ToCharArray().ToStdString();
}

// The piece limits the decoded bytes asked for per read, not the text taken from the source.
std::string Decode(const std::string& text, std::size_t piece = 8192) {
    CharArrayInputStream_t source{CharArray_t(text)};
    QxMubIo::Base64InputStream_t in(source);
    return ReadAll(in, piece);
}

TEST(Base64, EncodesPaddedOnOneLineWhateverTheWritePieces) {
    struct Case {
        std::string bytes;
        std::string text;
    } cases[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"foobar", "Zm9vYmFy"}};
    // Base64 turns 3 bytes into 4 characters. None of the pieces 1, 2 and 5 is a multiple of 3, so
    // longer inputs have groups that are split between writes.
    for (const Case& c : cases)
        for (std::size_t piece : {1, 2, 5}) EXPECT_EQ(Encode(c.bytes, piece), c.text) << c.bytes << " " << piece;
}

// The one-pass encoder works in chunks of 3,072 bytes: texts that end
// on, before and after a chunk's end read the same as the stream's.
TEST(Base64, EncodeAllWritesTheStreamsTextWhereverTheChunksEnd) {
    // The last size is 9218: three full chunks and a tail of two bytes. That is 3073 groups, the
    // last one padded, so 12292 characters.
    for (std::size_t size : {0, 1, 2, 3, 3071, 3072, 3073, 3 * 3072 + 2}) {
        std::string bytes(size, '\0');
        // The i / 7 term keeps the pattern from repeating every 256 bytes, so a chunk that was
        // written twice or in the wrong place would show in the text.
        for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 131 + i / 7);
        CharArrayOutputStream_t text;
        QxMubIo::Base64OutputStream_t::EncodeAll(bytes.data(), bytes.size(), text);
        const std::string expected = Encode(bytes, 1);
        EXPECT_EQ(text.ToCharArray().ToStdString(), expected) << size;
        EXPECT_EQ(QxMubIo::Base64OutputStream_t::EncodedLength(size), expected.size()) << size;
        EXPECT_EQ(Decode(expected), bytes) << size;
    }
}

// The encoder's own tables against OpenSSL's: every byte value in every
// position of a group, and every tail length.
TEST(Base64, EncodeAllWritesOpenSslsText) {
    std::string bytes;
    // The factors 1, 3 and 5 are odd, so each round runs through all 256 byte values once, in a
    // different order. The three rounds give 768 bytes, which is 256 whole groups.
    for (int round = 0; round < 3; ++round)
        for (int value = 0; value < 256; ++value) bytes += static_cast<char>(value * (2 * round + 1) + round);
    // The sizes leave 1, 2, 1, 2, 1, 2 and 0 bytes after the last whole group, so both kinds of
    // padding and none at all are compared.
    for (std::size_t size : {std::size_t{1}, std::size_t{2}, std::size_t{4}, std::size_t{5}, bytes.size() - 2,
                             bytes.size() - 1, bytes.size()}) {
        const std::string part = bytes.substr(0, size);
        // EVP_EncodeBlock writes a NUL after the text and leaves it out of its result. The extra
        // byte makes room for it, and the resize below takes it off again.
        std::string expected(QxMubIo::Base64OutputStream_t::EncodedLength(size) + 1, '\0');
        const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(expected.data()),
                                            reinterpret_cast<const unsigned char*>(part.data()),
                                            static_cast<int>(size));
        expected.resize(static_cast<std::size_t>(written));
        CharArrayOutputStream_t text;
        QxMubIo::Base64OutputStream_t::EncodeAll(part.data(), part.size(), text);
        EXPECT_EQ(text.ToCharArray().ToStdString(), expected) << size;
        // This buffer has no spare byte, so Encode must fill exactly EncodedLength characters and
        // add no terminator. The filler is not a Base64 character, so a place left unwritten would
        // show.
        std::string inMemory(QxMubIo::Base64OutputStream_t::EncodedLength(size), '?');
        QxMubIo::Base64OutputStream_t::Encode(part.data(), part.size(), inMemory.data());
        EXPECT_EQ(inMemory, expected) << size;
    }
}

TEST(Base64, DecodesAcrossLineBreaksAndBlanks) {
    std::string bytes;
    for (int i = 0; i < 3000; ++i) bytes += static_cast<char>(i * 7);
    // 3000 bytes give 4000 characters without padding, and a piece of 4096 encodes them in a
    // single write.
    std::string text = Encode(bytes, 4096);
    std::string folded;  // PEM-like: 64 characters a line, CRLF, some blanks
    // The endings alternate: the lines at offsets 0 and 128 end in blank, tab and LF, those at 64
    // and 192 in CRLF.
    for (std::size_t i = 0; i < text.size(); i += 64) folded += text.substr(i, 64) + (i % 128 ? "\r\n" : " \t\n");
    EXPECT_EQ(Decode(folded), bytes);
    EXPECT_EQ(Decode(folded, 1), bytes);
    EXPECT_EQ(Decode("Zm9v\nYmFy\n"), "foobar");
}

TEST(Base64, RefusesTextThatIsNotBase64) {
    // "Zm9" stops inside a group, "Zg==Zg==" goes on after its padding, and "Z===" has one
    // character of 6 bits, too few for a byte.
    for (const char* text : {"Zm9v-YmFy", "Zm9", "Zg==Zg==", "Zm9v!", "Z==="})
        EXPECT_THROW(Decode(text), QxMubIo::IOException_t) << text;
}

TEST(Base64, DecodesPaddingAndBlanksAnywhereInTheGroup) {
    struct Case {
        const char* text;
        std::string bytes;
    } cases[] = {
        {"", ""},
        {" \t\r\n", ""},
        {"AA==", std::string(1, '\0')},
        {"Zg==", "f"},
        {"Zm8=", "fo"},
        {"Zm9v", "foo"},
        {"Z m\t9\r\nv", "foo"},
        {"Zm9vYg= =", "foob"},
        {"Zm9vYg==\r\n  ", "foob"},
        {"Zm9vYmE\n=", "fooba"},
        {"Zh==", "f"},   // bits below the last whole byte are dropped
        {"Zm9=", "fo"},
        {"+/+/", "\xfb\xff\xbf"},
    };
    for (const Case& c : cases)
        for (std::size_t piece : {1, 2, 8192}) EXPECT_EQ(Decode(c.text, piece), c.bytes) << c.text << " " << piece;
}

TEST(Base64, RefusesGarbageTruncationAndMisplacedPadding) {
    const char* refused[] = {
        "Zg",          // the text ends inside a group
        "Zg=",         // ... inside the padding
        "Zm9vY",
        "=",           // padding where no byte can end
        "==",
        "Z=",
        "Zm9v=",
        "====",
        "Zg===",       // more padding than the group has room for
        "Zg==A",       // data after the padding
        "Zm8=Zm8=",
        "Zg= A",
        "Zg==\n=",
        "Zm9v\vYmFy",  // vertical tab and form feed are not skipped
        "Zm9v\fYmFy",
        "Zm9v_YmFy",   // the URL-safe alphabet is not this one
        "Zm9v\x80",
        "Zm9v\xc3\xa9",
    };
    for (const char* text : refused) EXPECT_THROW(Decode(text), QxMubIo::IOException_t) << text;
    // The length of 9 carries the NUL into the text. Passed as a plain literal it would end at
    // "Zm9v", which decodes without an error, and the test would miss its point.
    EXPECT_THROW(Decode(std::string("Zm9v\0YmFy", 9)), QxMubIo::IOException_t);
}

// The text arrives in pieces of the wrapped stream; a group, its padding and
// the blanks around it may straddle any two of them.
TEST(Base64, GroupsStraddlingThePiecesOfTheWrappedStream) {
    std::string bytes;
    for (int i = 0; i < 70000; ++i) bytes += static_cast<char>((i * 131) >> 3);
    const std::string text = Encode(bytes, 4096);
    std::string spaced;
    // Neither 997 nor 3001 is a multiple of 4, so the breaks fall at changing places within the
    // groups. At i = 0 both conditions hold, which puts CRLF and a blank after the very first
    // character.
    for (std::size_t i = 0; i < text.size(); ++i) {
        spaced += text[i];
        if (i % 997 == 0) spaced += "\r\n";
        if (i % 3001 == 0) spaced += " ";
    }
    EXPECT_EQ(Decode(spaced), bytes);
    for (std::size_t border : {4096, 16384}) {
        // The leading blanks move the 8 characters across the border one step at a time. For 4096,
        // a lead of 4084 ends them at offset 4091, leads of 4089 to 4095 split them at each inner
        // place, and 4099 starts them beyond it.
        for (std::size_t lead = border - 12; lead < border + 4; ++lead) {
            const std::string blanks(lead, ' ');
            EXPECT_EQ(Decode(blanks + "Zm9vYg==" + blanks), "foob") << lead;
            EXPECT_EQ(Decode(blanks + "Zm9vYmE=" + blanks), "fooba") << lead;
            // The refusals must hold at the border too: here the stray Z comes right after the
            // padding, and in the next line the second padding character is missing.
            EXPECT_THROW(Decode(blanks + "Zm9vYg==Z"), QxMubIo::IOException_t) << lead;
            EXPECT_THROW(Decode(blanks + "Zm9vYg="), QxMubIo::IOException_t) << lead;
        }
    }
}

TEST(BufferedStreams, CarryEveryByteThroughSmallAndLargeWrites) {
    std::string bytes;
    for (int i = 0; i < 20000; ++i) bytes += static_cast<char>(i % 251);
    CharArrayOutputStream_t sink;
    {
        // With a buffer of 100 the three writes differ in kind: 10 bytes fit, 5000 are many times
        // the buffer, and the other 14990 arrive singly. Their order must survive the change from
        // one kind to the next.
        QxMubIo::BufferedOutputStream_t out(sink, 100);
        out.Write(bytes.data(), 10);
        out.Write(bytes.data() + 10, 5000);
        for (std::size_t i = 5010; i < bytes.size(); ++i) out.WriteByte(static_cast<std::uint8_t>(bytes[i]));
        out.Close();
    }
    EXPECT_EQ(sink.ToCharArray().ToStdString(), bytes);
    CharArrayInputStream_t source(sink.ToCharArray());
    QxMubIo::BufferedInputStream_t in(source, 64);
    // The single-byte Read answers the byte as a number, with -1 free for the end, hence the
    // unsigned cast. It comes first so that ReadAll has to carry on from a buffer already in use.
    EXPECT_EQ(in.Read(), static_cast<unsigned char>(bytes[0]));
    EXPECT_EQ(ReadAll(in, 7), bytes.substr(1));
}

TEST(ArrayRanges, OutsideTheArrayIsAnArgumentError) {
    CharArray_t buffer("abc");
    CharArrayInputStream_t in{CharArray_t("xyz")};
    // Start 2 and length 2 would end at 4 in an array of 3.
    EXPECT_THROW(in.Read(buffer, 2, 2), QxMubMsg::IllegalArgumentError_t);
    CharArrayOutputStream_t out;
    // A start beyond the end is refused even when no byte is asked for. The write below ends
    // exactly at 3 and is allowed.
    EXPECT_THROW(out.Write(buffer, 4, 0), QxMubMsg::IllegalArgumentError_t);
    out.Write(buffer, 1, 2);
    EXPECT_EQ(out.ToCharArray().ToStdString(), "bc");
}

TEST(FileStreams, WriteReadAndFailToOpen) {
    QxTest::TempDir dir;
    String_t path((dir / "f.bin").string());
    {
        QxMubIo::FileOutputStream_t out(path);
        out.Write(CharArray_t("hello "));
        out.Close();
        // The true makes the stream append: the file still begins with "hello " when it is read
        // back.
        QxMubIo::FileOutputStream_t more(path, true);
        more.Write(CharArray_t("world"));
        more.Sync();
        more.Close();
        // A second Close must do nothing and must not throw.
        more.Close();
    }
    QxMubIo::FileInputStream_t in(path);
    EXPECT_EQ(ReadAll(in), "hello world");
    in.Close();
    // A closed stream raises an error and does not answer -1, so it cannot be taken for one that
    // has reached its end.
    EXPECT_THROW(in.Read(), QxMubIo::IOException_t);

    EXPECT_THROW(QxMubIo::FileInputStream_t(String_t((dir / "missing").string())), QxMubIo::FileNotFoundException_t);
    // A directory is reported in the same way as a missing file.
    EXPECT_THROW(QxMubIo::FileInputStream_t(String_t(dir.Path().string())), QxMubIo::FileNotFoundException_t);
    EXPECT_THROW(QxMubIo::FileOutputStream_t(String_t((dir / "no/such/dir/f").string())),
                 QxMubIo::FileNotFoundException_t);
}

// The unchanged-file check opens installed files by name: something
// planted in their place must neither pass nor block the open.
TEST(FileStreams, RegularOnlyRefusesWhatIsNotARegularFileWithoutBlocking) {
    QxTest::TempDir dir;
    const std::string fifo = (dir / "fifo").string();
    // Opening a FIFO for reading normally waits until someone opens it for writing. Nobody does so
    // here, so an open that blocks would hang the test and not merely fail it.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {fifo, dir.Path().string(), (dir / "missing").string()})
        EXPECT_THROW(QxMubIo::FileInputStream_t(String_t(path), QxMubIo::FileInputStream_t::RegularOnly),
                     QxMubIo::FileNotFoundException_t)
            << path;

    const String_t file((dir / "f").string());
    QxMubIo::FileOutputStream_t out(file);
    out.Write(CharArray_t("twelve bytes"));
    out.Close();
    QxMubIo::FileInputStream_t in(file, QxMubIo::FileInputStream_t::RegularOnly);
    // Length is asked before anything is read and gives the size of the file, 12 bytes.
    EXPECT_EQ(in.Length(), 12u);
    EXPECT_EQ(ReadAll(in), "twelve bytes");
}

}  // namespace
