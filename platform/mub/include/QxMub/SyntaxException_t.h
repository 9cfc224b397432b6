#pragma once
// Text that is not a settings file: its message names the source and the
// first bad line.

#include <QxMub/Export.h>
#include <QxMub/RuntimeException_t.h>

namespace QxMubCfgFile {

class QX_EXPORT SyntaxException_t : public QxMubMsg::RuntimeException_t {
public:
    explicit SyntaxException_t(const QxMubMsg::Message_t& message) : QxMubMsg::RuntimeException_t(message) {}
    SyntaxException_t(const SyntaxException_t&) = default;
    ~SyntaxException_t() override;
};

}  // namespace QxMubCfgFile
