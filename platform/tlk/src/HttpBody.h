#pragma once
// The body of an outgoing request: texts, and byte values whose Base64
// text is made piece by piece as the body is sent, so that a large value
// is never held as text in memory. Its size is known before anything is
// made. The bytes of a value are the caller's: they stay alive and
// unchanged until the request is sent.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace QxTlkMsg {

class HttpBody {
public:
    HttpBody() = default;
    // A body of one text.
    HttpBody(std::string text);  // NOLINT: a text is a body

    void AppendText(std::string_view text);
    // The Base64 text (padded, on one line) of bytes.
    void AppendBase64Of(std::span<const std::uint8_t> bytes);

    std::size_t Size() const { return m_size; }
    bool IsEmpty() const { return m_size == 0; }

    // The body's bytes from offset on, as many as one piece gives at once
    // (at least one while offset is inside the body); valid until the next
    // call. Empty at or past the end.
    std::string_view From(std::size_t offset);
    // The whole body in one text.
    std::string Text();

private:
    struct Piece {
        std::size_t start;  // where its bytes begin in the body
        std::size_t size;
        std::string text;
        std::span<const std::uint8_t> base64Of;
        bool isBase64 = false;
    };

    std::string_view Base64From(const Piece& piece, std::size_t at);

    std::vector<Piece> m_pieces;
    std::size_t m_size = 0;
    std::size_t m_current = 0;  // the piece of the last From: the next call's is there or after it
    std::string m_encoded;
};

}  // namespace QxTlkMsg
