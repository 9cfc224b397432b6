/*
 * Holds forwarder options in an OptionsImpl that each object owns alone, so copies are deep, while
 * the setters forward to it and return the same object for chained calls.
 */
#include <QxConf/PolicyForwarder.h>

namespace QxConf {

using QxMubStr::String_t;

PolicyForwarder::Options::Options() : m_impl(std::make_unique<OptionsImpl>()) {}
PolicyForwarder::Options::Options(const Options& other) : m_impl(std::make_unique<OptionsImpl>(*other.m_impl)) {}
PolicyForwarder::Options& PolicyForwarder::Options::operator=(const Options& other) {
    // Assigns into the existing OptionsImpl, so the two objects stay independent afterwards.
    if (this != &other) *m_impl = *other.m_impl;
    return *this;
}
PolicyForwarder::Options::~Options() = default;

PolicyForwarder::Options& PolicyForwarder::Options::SetNotify(bool notify) {
    m_impl->SetNotify(notify);
    return *this;
}
PolicyForwarder::Options& PolicyForwarder::Options::SetTargetID(const String_t& targetId) {
    m_impl->SetTargetID(targetId);
    return *this;
}
PolicyForwarder::Options& PolicyForwarder::Options::SetCloseConnection(bool close) {
    m_impl->SetCloseConnection(close);
    return *this;
}

}  // namespace QxConf
