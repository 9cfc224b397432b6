#pragma once
// Decodes a Base64 text handed over in pieces that may end anywhere, even
// inside a group of four characters: the 0 to 3 characters of an unfinished
// group wait for the next piece. Blanks, tabs and line breaks anywhere are
// skipped; any other character outside the Base64 alphabet, data after the
// padding, padding where no byte can end, or a text that ends inside a
// group raises QxMubIo::IOException_t. A text decodes to the same bytes,
// or fails alike, however it is cut into pieces.

#include <cstddef>
#include <cstdint>

namespace QxMubIo {

class Base64Decoder_t {
public:
    // The most bytes Decode writes for a piece of length characters.
    static constexpr std::size_t MaxDecodedLength(std::size_t length) { return (length + 3) / 4 * 3; }

    // Decodes the next piece into out, which has room for
    // MaxDecodedLength(length) bytes; answers the bytes written. After a
    // raise the decoder is spent until Reset.
    std::size_t Decode(const void* text, std::size_t length, void* out);
    // The text has ended: raises when a group is still open.
    void Finish() const;
    // A new text from its start.
    void Reset() { *this = Base64Decoder_t(); }

private:
    void Take(unsigned char character, unsigned char*& out);

    std::uint32_t m_bits = 0;
    int m_count = 0;          // sixes of the open group
    int m_padding = 0;        // "=" of the open group
    bool m_finished = false;  // a padded group ended the data
};

}  // namespace QxMubIo
