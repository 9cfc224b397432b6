/*
 * Base of the typed arguments; one that is given no type name is declared as xsd:anyType.
 */
#include <QxTlk/SOAPArg.h>

namespace QxTlkSoap {

SOAPArg::SOAPArg(const QxMubStr::String_t& name) : SOAPElement(name, QxMubStr::String_t("xsd:anyType")) {}

SOAPArg::SOAPArg(const QxMubStr::String_t& name, const QxMubStr::String_t& typeName) : SOAPElement(name, typeName) {}

SOAPArg::~SOAPArg() = default;

}  // namespace QxTlkSoap
