// The body a request is sent as: the envelope's bytes exactly, whatever
// the sizes of its byte arrays, however the sender asks for them.

#include "EnvelopeBody.h"
#include "HttpBody.h"

#include <QxTlk/SOAPArgByteArray.h>
#include <QxTlk/SOAPArgInt.h>
#include <QxTlk/SOAPArgUnicodeString.h>
#include <QxTlk/SOAPEnvelope.h>

#include <QxMub/IllegalArgumentError_t.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace {

using QxMubStr::String_t;
using QxTlkMsg::HttpBody;

// A pattern in which misplaced pieces show: i * 131 alone would repeat every 256 bytes, and i / 7
// shifts it. The first bytes are 0, 131 and 6 (262 cut to eight bits).
std::vector<std::uint8_t> BytesOf(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 131 + i / 7);
    return bytes;
}

// Reads the body as the connection does, in pieces of at most step bytes.
std::string ReadInSteps(HttpBody& body, std::size_t step) {
    std::string text;
    while (text.size() < body.Size()) {
        std::string_view next = body.From(text.size());
        // An empty piece before the end would loop forever; leaving here gives a short text, which
        // the caller's comparison reports.
        if (next.empty()) break;
        text.append(next.substr(0, std::min(step, next.size())));
    }
    return text;
}

// Sizes around the encoder's pieces (48 KiB of bytes) and their groups.
TEST(EnvelopeBodyTest, TheEnvelopesBytesWhateverTheArraySizes) {
    // 49152 is divisible by three, so that many bytes encode to 65536 characters without padding;
    // one byte fewer or more needs padding. 0 to 4 cover the empty array and each padding length.
    for (std::size_t size : {0, 1, 2, 3, 4, 49151, 49152, 49153, 2 * 49152 + 2, 300000}) {
        const std::vector<std::uint8_t> bytes = BytesOf(size);
        QxTlkSoap::SOAPArgUnicodeString name("file", String_t("a<b"));
        QxTlkSoap::SOAPArgByteArray first("bytes", std::span<const std::uint8_t>(bytes));
        QxTlkSoap::SOAPArgInt number("method", 7);
        // Half the size, so that the two arrays end at different places: 49153 gives 24576 here,
        // and 1 gives an empty second array beside a first one that is not.
        QxTlkSoap::SOAPArgByteArray second("more", std::span<const std::uint8_t>(bytes.data(), size / 2));
        QxTlkSoap::SOAPElement* args[] = {&name, &first, &number, &second};
        QxTlkSoap::SOAPEnvelope envelope;
        envelope.SetMethod(String_t("install"));
        envelope.SetArgs(4, args);
        const std::string expected = envelope.Serialize(String_t("install"), String_t("UTF-8"));

        HttpBody body = QxTlkSoap::SerializeForSending(envelope, String_t("install"), String_t("UTF-8"));
        EXPECT_EQ(body.Size(), expected.size()) << size;
        EXPECT_TRUE(body.Text() == expected) << size;
        // Less than the 65536 characters that 48 KiB encode to, exactly as many, and more.
        for (std::size_t step : {4093, 65536, 100000})
            EXPECT_TRUE(ReadInSteps(body, step) == expected) << size << " in steps of " << step;
    }
}

TEST(EnvelopeBodyTest, RefusesWhatSerializeRefuses) {
    QxTlkSoap::SOAPEnvelope envelope;
    // A method name must be usable as an element name, which the spaces rule out; below, the name
    // is good and the encoding is the one refused.
    EXPECT_THROW(QxTlkSoap::SerializeForSending(envelope, String_t("not a name"), String_t("UTF-8")),
                 QxMubMsg::IllegalArgumentError_t);
    EXPECT_THROW(QxTlkSoap::SerializeForSending(envelope, String_t("m"), String_t("ISO-8859-1")),
                 QxMubMsg::IllegalArgumentError_t);
}

// From any offset, backwards too: the bytes the whole text has there.
TEST(EnvelopeBodyTest, AnyOffsetReadsTheTextThere) {
    const std::vector<std::uint8_t> bytes = BytesOf(100001);
    HttpBody body(std::string("head"));
    body.AppendBase64Of(bytes);
    body.AppendText("middle");
    body.AppendBase64Of(std::span<const std::uint8_t>(bytes.data(), 2));
    body.AppendText("tail");
    const std::string whole = body.Text();
    ASSERT_EQ(whole.size(), body.Size());
    EXPECT_EQ(whole.substr(0, 4), "head");
    // The two bytes are 0 and 131, hex 00 83, which Base64 writes as "AIM=".
    EXPECT_EQ(whole.substr(whole.size() - 14), "middleAIM=tail");
    // "head" ends at 3, and 4 to 7 are the four characters of the first Base64 group. 65539 is the
    // last character of the first 48 KiB encoded (4 + 65536 - 1). From the end, 9 is the last
    // letter of "middle", 5 the padding sign and 1 the last letter of "tail". The closing 10 goes
    // back to the start after the far offsets.
    for (std::size_t offset : {std::size_t{0}, std::size_t{3}, std::size_t{4}, std::size_t{5}, std::size_t{6},
                               std::size_t{7}, std::size_t{65539}, whole.size() - 9, whole.size() - 5,
                               whole.size() - 1, std::size_t{10}}) {
        const std::string_view next = body.From(offset);
        ASSERT_FALSE(next.empty()) << offset;
        // From may give fewer bytes than remain, so only the length it gave is compared.
        EXPECT_EQ(std::string(next), whole.substr(offset, next.size())) << offset;
    }
    EXPECT_TRUE(body.From(whole.size()).empty());
    EXPECT_TRUE(HttpBody().From(0).empty());
    EXPECT_TRUE(HttpBody(std::string()).IsEmpty());
}

}  // namespace
