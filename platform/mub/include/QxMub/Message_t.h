#pragma once
// One message: severity, catalog and number, a default text with the
// placeholders "%1" onward, the arguments that fill them and the messages
// that explain it (its details, in the order they were added).

#include <QxMub/Export.h>
#include <QxMub/MessageCatalog_t.h>
#include <QxMub/NumToStr.h>
#include <QxMub/String_t.h>

#include <concepts>
#include <string>
#include <vector>

namespace QxMubMsg {

class MessageList_t;

enum class Severity_e { Plain = 0, Info = 1, Warning = 2, Error = 3 };

// Format flags. The values callers pass:
//    4 prefix, one line               16 text only
//   36 prefix, details on own lines   37 prefix and details, one per line
//   49 text and details, one per line
enum FormatFlag_e : unsigned {
    FMT_DETAILS = 0x01,    // the details follow the text
    FMT_PREFIX = 0x04,     // "Error conf-101: " before the text
    FMT_TEXT = 0x10,       // text only (no prefix) -- the default
    FMT_MULTILINE = 0x20,  // each detail on its own line, indented by depth
};

class QX_EXPORT Message_t {
public:
    Message_t() = default;  // an empty plain message
    Message_t(Severity_e severity, const MessageCatalog_t& catalog, unsigned number,
              const QxMubStr::String_t& defaultText);
    // A message without catalog number.
    Message_t(Severity_e severity, const QxMubStr::String_t& text);
    // One message standing for a whole list: it has no text of its own and
    // the list's messages as details; an exception made from it carries the
    // list's messages themselves.
    explicit Message_t(const MessageList_t& list);

    // Arguments fill the placeholders in the order they are appended.
    Message_t& operator<<(const QxMubStr::String_t& arg);
    Message_t& operator<<(const char* arg) { return *this << QxMubStr::String_t(arg ? arg : ""); }
    Message_t& operator<<(const std::string& arg) { return *this << QxMubStr::String_t(arg); }
    template <std::integral T>
        requires(!std::same_as<T, bool> && !std::same_as<T, char>)
    Message_t& operator<<(T arg) {
        return *this << QxMubStr::NumToStr(arg);
    }

    Message_t& AddDetails(const Message_t& detail);
    Message_t& AddDetails(const MessageList_t& details);

    Severity_e GetSeverity() const { return m_severity; }
    const QxMubStr::String_t& GetCatalogName() const { return m_catalog; }
    unsigned GetNumber() const { return m_number; }
    const QxMubStr::String_t& GetDefaultText() const { return m_text; }
    const std::vector<QxMubStr::String_t>& GetArgs() const { return m_args; }
    MessageList_t GetDetails() const;
    bool HasDetails() const { return !m_details.empty(); }
    bool IsList() const { return m_isList; }

    // The default text with its placeholders filled: "%N" takes the N-th
    // argument, the longest run of digits counting ("%10" is argument ten,
    // never argument one and a "0"); a placeholder without argument stays.
    QxMubStr::String_t GetText() const;
    // Format without the prefix.
    QxMubStr::String_t GetMessageText(unsigned flags = FMT_TEXT) const;
    QxMubStr::String_t Format(unsigned flags = FMT_PREFIX | FMT_DETAILS | FMT_MULTILINE) const;

    // Text of the prefix, "Error conf-101", without the ": ".
    QxMubStr::String_t GetPrefix() const;

private:
    friend class MessageList_t;
    void FormatInto(std::string& out, unsigned flags, int depth) const;

    Severity_e m_severity = Severity_e::Plain;
    QxMubStr::String_t m_catalog;
    unsigned m_number = 0;
    QxMubStr::String_t m_text;
    std::vector<QxMubStr::String_t> m_args;
    std::vector<Message_t> m_details;
    bool m_isList = false;
};

QX_EXPORT const char* SeverityName(Severity_e severity);  // "Error", "Warning", "Info", ""

}  // namespace QxMubMsg
