#pragma once
// A file that should exist does not, or cannot be opened.

#include <QxMub/Export.h>
#include <QxMub/IOException_t.h>

namespace QxMubIo {

class QX_EXPORT FileNotFoundException_t : public QxMubIo::IOException_t {
public:
    explicit FileNotFoundException_t(const QxMubMsg::Message_t& message) : QxMubIo::IOException_t(message) {}
    explicit FileNotFoundException_t(const QxMubMsg::MessageList_t& messages) : QxMubIo::IOException_t(messages) {}
    FileNotFoundException_t(const FileNotFoundException_t&) = default;
    ~FileNotFoundException_t() override;
};

}  // namespace QxMubIo
