#pragma once
// What the value kinds share: a value to send, or a receiver (not owned)
// that reading fills; GetValue reads the receiver when there is one.

#include <QxTlk/SOAPArg.h>

#include <utility>

namespace QxTlkSoap {

template <typename T>
class SOAPArgValue : public SOAPArg {
public:
    const T& GetValue() const { return m_receiver != nullptr ? *m_receiver : m_value; }
    void SetValue(T value) {
        if (m_receiver != nullptr) {
            *m_receiver = std::move(value);
        } else {
            m_value = std::move(value);
        }
    }

protected:
    SOAPArgValue(const QxMubStr::String_t& name, const char* typeName, T value)
        : SOAPArg(name, QxMubStr::String_t(typeName)), m_value(std::move(value)) {}
    SOAPArgValue(const QxMubStr::String_t& name, const char* typeName, T* receiver)
        : SOAPArg(name, QxMubStr::String_t(typeName)), m_receiver(receiver) {}
    ~SOAPArgValue() = default;

private:
    T m_value{};
    T* m_receiver = nullptr;
};

}  // namespace QxTlkSoap
