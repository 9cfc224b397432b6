/*
 * Holds one message, or a list standing as one, and turns it into text. Arguments streamed in with
 * << are kept apart and put into the default text only when GetText runs, so they may be added at
 * any time before formatting. Format and GetMessageText both end in FormatInto, which walks the
 * details recursively and appends to one shared string.
 */
#include <QxMub/Message_t.h>

#include <QxMub/MessageList_t.h>

#include <cctype>

namespace QxMubMsg {

using QxMubStr::String_t;

namespace {

// Relies on the enumerators rising from Plain to the gravest severity; an empty list gives Plain.
Severity_e Worst(const std::vector<Message_t>& items) {
    Severity_e worst = Severity_e::Plain;
    for (const Message_t& m : items)
        if (m.GetSeverity() > worst) worst = m.GetSeverity();
    return worst;
}

}  // namespace

const char* SeverityName(Severity_e severity) {
    switch (severity) {
        case Severity_e::Error: return "Error";
        case Severity_e::Warning: return "Warning";
        case Severity_e::Info: return "Info";
        case Severity_e::Plain: break;
    }
    return "";
}

Message_t::Message_t(Severity_e severity, const MessageCatalog_t& catalog, unsigned number,
                     const String_t& defaultText)
    : m_severity(severity), m_catalog(catalog.GetName()), m_number(number), m_text(defaultText) {}

Message_t::Message_t(Severity_e severity, const String_t& text) : m_severity(severity), m_text(text) {}

// The severity is worked out once, here, from the items the list holds now.
Message_t::Message_t(const MessageList_t& list)
    : m_severity(Worst(list.Items())), m_details(list.Items()), m_isList(true) {}

Message_t& Message_t::operator<<(const String_t& arg) {
    m_args.push_back(arg);
    return *this;
}

Message_t& Message_t::AddDetails(const Message_t& detail) {
    // A list is dissolved into its items, so that they become direct details rather than one
    // nested message.
    if (detail.m_isList)
        m_details.insert(m_details.end(), detail.m_details.begin(), detail.m_details.end());
    else
        m_details.push_back(detail);
    return *this;
}

Message_t& Message_t::AddDetails(const MessageList_t& details) {
    m_details.insert(m_details.end(), details.begin(), details.end());
    return *this;
}

MessageList_t Message_t::GetDetails() const {
    MessageList_t list;
    for (const Message_t& d : m_details) list.Add(d);
    return list;
}

String_t Message_t::GetText() const {
    const std::string& t = m_text.Str();
    std::string out;
    out.reserve(t.size());
    // One pass over the default text: arguments are copied in, never scanned
    // again, so an argument holding "%2" stays as it is.
    for (std::size_t i = 0; i < t.size();) {
        if (t[i] == '%' && i + 1 < t.size() && std::isdigit(static_cast<unsigned char>(t[i + 1]))) {
            std::size_t j = i + 1;
            std::size_t index = 0;
            // Stopping once index exceeds the argument count keeps a long digit run from
            // overflowing; the next loop skips the remaining digits. With two arguments, "%123"
            // stops at 12 and is then copied unchanged as a whole.
            while (j < t.size() && std::isdigit(static_cast<unsigned char>(t[j])) && index <= m_args.size()) {
                index = index * 10 + static_cast<std::size_t>(t[j] - '0');
                ++j;
            }
            while (j < t.size() && std::isdigit(static_cast<unsigned char>(t[j]))) ++j;
            // Numbers count from 1. With one argument, "%10" stays as it is and is not read as
            // "%1" followed by "0"; "%0" stays too.
            if (index >= 1 && index <= m_args.size()) {
                out += m_args[index - 1].Str();
            } else {
                out.append(t, i, j - i);
            }
            i = j;
        } else {
            out += t[i++];
        }
    }
    return String_t(std::move(out));
}

String_t Message_t::GetPrefix() const {
    std::string p = SeverityName(m_severity);
    // The number is shown only with a catalog name and when not 0. An error numbered 7 in catalog
    // "ABC" gives "Error ABC-7"; a plain one gives just "ABC-7".
    if (!m_catalog.IsEmpty() && m_number != 0) {
        if (!p.empty()) p += ' ';
        p += m_catalog.Str() + "-" + std::to_string(m_number);
    }
    return String_t(std::move(p));
}

// Appends to out without a final line break. Text "A" with details "B" and "C" gives "A (B; C)"
// with FMT_DETAILS alone; adding FMT_MULTILINE puts B and C on lines of their own, indented by two
// spaces.
void Message_t::FormatInto(std::string& out, unsigned flags, int depth) const {
    const bool multi = flags & FMT_MULTILINE;
    if (m_isList) {
        // A list message has no line of its own: its messages stand at its depth.
        bool first = true;
        for (const Message_t& d : m_details) {
            if (!first) out += multi ? "\n" + std::string(2 * depth, ' ') : "; ";
            first = false;
            d.FormatInto(out, flags, depth);
        }
        return;
    }
    if (flags & FMT_PREFIX) {
        String_t prefix = GetPrefix();
        if (!prefix.IsEmpty()) out += prefix.Str() + ": ";
    }
    out += GetText().Str();
    if (!(flags & FMT_DETAILS) || m_details.empty()) return;
    if (multi) {
        for (const Message_t& d : m_details) {
            out += "\n" + std::string(2 * (depth + 1), ' ');
            d.FormatInto(out, flags, depth + 1);
        }
    } else {
        out += " (";
        bool first = true;
        for (const Message_t& d : m_details) {
            if (!first) out += "; ";
            first = false;
            d.FormatInto(out, flags, depth + 1);
        }
        out += ")";
    }
}

// The flags are handed down to the details, so these lose their prefixes as well.
String_t Message_t::GetMessageText(unsigned flags) const { return Format(flags & ~unsigned(FMT_PREFIX)); }

String_t Message_t::Format(unsigned flags) const {
    std::string out;
    FormatInto(out, flags, 0);
    return String_t(std::move(out));
}

}  // namespace QxMubMsg
