/*
 * Holds the out-of-line definition of the exception's destructor.
 */
#include <QxTlk/SOAPException.h>

namespace QxTlkSoap {

SOAPException_t::~SOAPException_t() = default;

}  // namespace QxTlkSoap
