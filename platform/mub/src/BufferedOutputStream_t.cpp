/*
 * Collects small writes and passes them to the wrapped stream in larger pieces, in their order.
 * Data that does not fit drains the buffer first; if it is at least as large as the whole buffer,
 * it then goes straight through. The destructor drains what is left but does not close the wrapped
 * stream.
 */
#include <QxMub/BufferedOutputStream_t.h>

#include <QxMub/IOException_t.h>

#include "Raise.h"

#include <algorithm>
#include <cstring>

namespace QxMubIo {

BufferedOutputStream_t::BufferedOutputStream_t(OutputStream_t& out, std::size_t bufferSize)
    : m_out(out), m_buffer(std::max<std::size_t>(bufferSize, 1)) {}

BufferedOutputStream_t::~BufferedOutputStream_t() {
    if (m_closed) return;
    try {
        Drain();
    } catch (...) {
        // Nobody is left to tell; Close is the way to learn of the failure.
    }
}

void BufferedOutputStream_t::Write(const void* data, std::size_t length) {
    if (m_closed) QxMubInternal::Raise<IOException_t>("The buffered stream is closed.");
    // Comparing with the free space avoids the overflow that m_used + length could have.
    if (length > m_buffer.size() - m_used) {
        Drain();
        if (length >= m_buffer.size()) {
            m_out.Write(data, length);
            return;
        }
    }
    std::memcpy(m_buffer.data() + m_used, data, length);
    m_used += length;
}

void BufferedOutputStream_t::Drain() {
    if (m_used == 0) return;
    std::size_t used = m_used;
    // Reset before the write: if that throws, a later drain, such as the destructor's, does not
    // send the same bytes twice.
    m_used = 0;
    m_out.Write(m_buffer.data(), used);
}

void BufferedOutputStream_t::Flush() {
    if (m_closed) QxMubInternal::Raise<IOException_t>("The buffered stream is closed.");
    Drain();
    m_out.Flush();
}

void BufferedOutputStream_t::Close() {
    if (m_closed) return;
    m_closed = true;
    Drain();
    m_out.Close();
}

}  // namespace QxMubIo
