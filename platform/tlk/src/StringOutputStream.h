#pragma once
// A byte sink that appends to a std::string: the XML writer's target when
// a message is built in memory for sending.

#include <QxMub/OutputStream_t.h>

#include <string>

namespace QxTlkSoap {

class StringOutputStream : public QxMubIo::OutputStream_t {
public:
    explicit StringOutputStream(std::string& out) : m_out(out) {}

    using QxMubIo::OutputStream_t::Write;
    void Write(const void* data, std::size_t length) override {
        m_out.append(static_cast<const char*>(data), length);
    }

private:
    std::string& m_out;
};

}  // namespace QxTlkSoap
