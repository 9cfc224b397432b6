/*
 * Forwards stream access and waiting to the body it was given. Moving passes the body on, so a
 * moved-from Process_t must not be asked for either.
 */
#include <QxMub/Process_t.h>

#include <QxMub/Launcher_i.h>

namespace QxMubCmd {

Process_i::~Process_i() = default;

Process_t::Process_t(std::unique_ptr<Process_i> body) : m_body(std::move(body)) {}

Process_t::Process_t(Process_t&& other) noexcept = default;

Process_t& Process_t::operator=(Process_t&& other) noexcept = default;

Process_t::~Process_t() = default;

QxMubIo::InputStream_t& Process_t::GetInputStream() { return m_body->GetInputStream(); }

int Process_t::WaitFor() { return m_body->WaitFor(); }

}  // namespace QxMubCmd
