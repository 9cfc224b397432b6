#pragma once
// Reads the bytes that the Base64 text of another stream stands for.
// Blanks, tabs and line breaks anywhere in the text are skipped; any other
// character outside the Base64 alphabet, data after the padding or a text
// that ends inside a group raises QxMubIo::IOException_t. The text is
// decoded in one pass, a piece of the wrapped stream at a time.

#include <QxMub/Base64Decoder_t.h>
#include <QxMub/InputStream_t.h>

#include <vector>

namespace QxMubIo {

class Base64InputStream_t : public InputStream_t {
public:
    explicit Base64InputStream_t(InputStream_t& in);
    ~Base64InputStream_t() override;

    using InputStream_t::Read;
    long Read(void* buffer, std::size_t length) override;
    void Close() override;  // closes the wrapped stream

private:
    void Refill();

    InputStream_t& m_in;
    Base64Decoder_t m_decoder;
    std::vector<unsigned char> m_text;
    std::vector<unsigned char> m_out;  // sized once; m_outEnd bytes valid
    std::size_t m_outPos = 0;
    std::size_t m_outEnd = 0;
    bool m_ended = false;
    bool m_closed = false;
};

}  // namespace QxMubIo
