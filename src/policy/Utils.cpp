#include <QxConf/Utils.h>

#include <QxConf/Report.h>
#include <QxConf/Trace.h>

#include <QxDeplNode/Node.h>
#include <QxDeplNode/NodeOptions.h>

#include <QxMub/Message_t.h>
#include <QxMub/NumToStr.h>

#include <algorithm>
#include <string>

namespace QxConf {

using QxMubStr::String_t;

namespace {

bool IsBreak(char16_t c) {
    switch (c) {
        case u' ': case u'}': case u']': case u'>': case u'|': case u'/': case u'\\': case u'\n':
            return true;
        default:
            return false;
    }
}

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }

// Length of the piece at pos: up to and including the next break character,
// or the rest of the text.
std::size_t PieceLength(const std::u16string& text, std::size_t pos) {
    std::size_t end = pos;
    while (end < text.size() && !IsBreak(text[end])) ++end;
    return end < text.size() ? end - pos + 1 : end - pos;
}

// The first room characters at pos (never fewer than one, never half of a
// surrogate pair).
std::size_t CutLength(const std::u16string& text, std::size_t pos, std::size_t room) {
    std::size_t n = std::min(std::max<std::size_t>(room, 1), text.size() - pos);
    if (pos + n < text.size() && IsHighSurrogate(text[pos + n - 1]))
        n = n > 1 ? n - 1 : n + 1;
    return n;
}

// The wrapping of FormatOutput: one output text and the column of its
// current line.
class Wrapper {
public:
    Wrapper(std::u16string prefix, std::size_t indent, std::size_t width)
        : m_out(std::move(prefix)), m_indent(indent), m_width(width), m_available(width - indent) {
        if (m_out.size() >= m_indent) {
            m_out += u'\n';
            m_column = 0;
        } else {
            m_out.append(m_indent - m_out.size(), u' ');
            m_column = m_indent;
        }
    }

    void Append(const std::u16string& text) {
        std::size_t pos = 0;
        while (pos < text.size()) pos += AppendPiece(text, pos);
    }

    std::u16string& Result() { return m_out; }

private:
    std::size_t AppendPiece(const std::u16string& text, std::size_t pos) {
        std::size_t length = PieceLength(text, pos);
        if (length > m_available) length = CutLength(text, pos, RoomForCut());
        if (m_column == 0 && m_indent > 0) {
            m_out.append(m_indent, u' ');
            m_column = m_indent;
        }
        if (m_column + length > m_width) {
            m_out += u'\n';
            m_out.append(m_indent, u' ');
            m_column = m_indent + length;
        } else {
            m_column += length;
        }
        m_out.append(text, pos, length);
        if (text[pos + length - 1] == u'\n') m_column = 0;
        return length;
    }

    // Room left on the current line for a piece that must be cut. A line
    // with less than a tenth of the available width left, or with none left
    // at all, is ended first: cutting a piece to nothing would stop the
    // wrapping and drop the rest of the text.
    std::size_t RoomForCut() {
        std::size_t room = m_width - (m_column == 0 ? m_indent : m_column);
        if (room < m_available / 10 || room == 0) {
            m_out += u'\n';
            m_column = 0;
            room = m_available;
        }
        return room;
    }

    std::u16string m_out;
    std::size_t m_indent;
    std::size_t m_width;
    std::size_t m_available;
    std::size_t m_column = 0;
};

// The line of the inventory that begins at pos, without its line end.
String_t LineAt(const String_t& inventory, std::size_t pos) {
    std::size_t end = inventory.Find('\n', pos);
    if (end == String_t::npos) end = inventory.Length();
    if (end > pos && inventory[end - 1] == '\r') --end;
    return inventory.Mid(pos, end);
}

// The text of the line from the column up to the next blank.
String_t ColumnValue(const String_t& line, std::size_t column) {
    if (column >= line.Length()) return String_t("");
    return line.Mid(column, line.Find(' ', column));
}

}  // namespace

String_t Utils::FormatOutput(const String_t& prefix, const String_t& text, int indent, int width) {
    if (text.IsEmpty()) return prefix;
    const std::u16string units = text.ToUTF16();
    const std::size_t in = indent > 0 ? static_cast<std::size_t>(indent) : 0;
    // A width that leaves no room beside the indent wraps nothing: no piece
    // is ever longer than the whole text.
    const std::size_t w = width > indent ? static_cast<std::size_t>(width) : in + units.size() + 1;
    Wrapper wrapper(prefix.ToUTF16(), in, w);
    wrapper.Append(units);
    return String_t::FromUTF16(wrapper.Result());
}

String_t Utils::FormatStdOutput(const String_t& text, int indent, int width, MsgType kind) {
    String_t prefix;
    switch (kind) {
        case Info: prefix = PlainMsg(1).Format(QxMubMsg::FMT_TEXT); break;
        case Note: prefix = PlainMsg(2).Format(QxMubMsg::FMT_TEXT); break;
        case Warning: prefix = PlainMsg(3).Format(QxMubMsg::FMT_TEXT); break;
        case Error: prefix = PlainMsg(4).Format(QxMubMsg::FMT_TEXT); break;
        default: prefix = String_t(std::string(indent > 2 ? indent - 2 : 0, ' ') + "*"); break;
    }
    return FormatOutput(prefix, text, indent, width);
}

String_t Utils::GetConfVersion(const String_t& nodeName) {
    const String_t inventory =
        QxDeplNode::Node(nodeName).GetInventory(QxDeplNode::NodeOptions().SetObjectType("package"));
    String_t version("");
    Trace(GetPolicyTrace(), 25, [&] { return "Inventory of the node " + nodeName + "\n" + inventory; });
    // The heading comes first: the position of "VERSION" is the column of
    // the versions in the table. The package line is searched from there; a
    // search that began 20 characters further on would miss it behind a
    // heading that ends with the version column.
    const std::size_t column = inventory.Find(String_t("VERSION"));
    const std::size_t start =
        column == String_t::npos ? String_t::npos : inventory.Find(String_t("\nZtQxConf "), column);
    Trace(GetPolicyTrace(), 25, [&] {
        return "Version pos: " + QxMubStr::NumToStr(static_cast<long long>(column)) +
               " start pos: " + QxMubStr::NumToStr(static_cast<long long>(start));
    });
    if (column != String_t::npos && start != String_t::npos) {
        const String_t line = LineAt(inventory, start + 1);
        Trace(GetPolicyTrace(), 25, [&] { return "Line with ZtQxConf: " + line; });
        version = ColumnValue(line, column);
    }
    Trace(GetPolicyTrace(), 25, [&] { return "Conf version: " + version; });
    return version;
}

}  // namespace QxConf
