#pragma once
// What a parse reads: a byte stream (the caller keeps it alive) and the
// identifiers that parse errors name. A default-constructed source is null.

#include <QxMub/InputStream_t.h>
#include <QxMub/String_t.h>

namespace QxMubXml::SAX {

class InputSource_t {
public:
    InputSource_t() = default;
    explicit InputSource_t(QxMubIo::InputStream_t& stream) : m_stream(&stream) {}

    bool IsNull() const { return m_stream == nullptr; }
    QxMubIo::InputStream_t* GetByteStream() const { return m_stream; }

    void SetSystemId(const QxMubStr::String_t& id) { m_systemId = id; }
    const QxMubStr::String_t& GetSystemId() const { return m_systemId; }
    void SetPublicId(const QxMubStr::String_t& id) { m_publicId = id; }
    const QxMubStr::String_t& GetPublicId() const { return m_publicId; }

private:
    QxMubIo::InputStream_t* m_stream = nullptr;
    QxMubStr::String_t m_systemId;
    QxMubStr::String_t m_publicId;
};

}  // namespace QxMubXml::SAX
