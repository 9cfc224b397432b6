/*
 * Takes a SOAP message apart and fills the caller's arguments from the children of its body
 * element. EnvelopeReader checks the structure, notes the body element's name and the fault texts,
 * and passes the children to a ChildSink. Read routes them straight into the arguments. Inspect
 * records them instead, so the caller can see the name before choosing arguments; Deliver and
 * ChildTexts then replay the record, which is empty before an Inspect. Recorded texts may be views
 * into m_document and hold only as long as its characters do.
 */
#include "SOAPReader.h"

#include "TlkMessages.h"

#include <QxTlk/SOAPArgByteArray.h>
#include <QxTlk/SOAPEnvelope.h>
#include <QxTlk/SOAPException.h>

#include <QxMub/IllegalArgumentError_t.h>

#include <cstdint>

namespace QxTlkSoap {

using QxTlkCore::TlkError;
using QxTlkCore::TlkMsg;

namespace {

// Envelope depths: 1 Envelope, 2 Header or Body, 3 the body element, 4 its
// children (the arguments).
constexpr std::size_t kTopDepth = 2;
constexpr std::size_t kBodyElementDepth = 3;
constexpr std::size_t kArgumentDepth = 4;

[[noreturn]] void NotSoap(const char* reason) {
    throw SOAPException_t(TlkError(TlkMsg::MessageUnreadable) << reason);
}

// The namespace URI decides, not the prefix: an Envelope under whatever prefix passes when that
// prefix is bound to the envelope namespace.
bool IsEnvelopeName(const XmlName& name, const char* local) {
    return name.local.Str() == local && name.nsUri.Str() == SOAPEnvelope::kEnvelopeNamespace;
}

// What receives the children of the body element.
class ChildSink {
public:
    virtual void Start(const XmlName& name, std::size_t depth) = 0;
    // The text is valid during the call, or for as long as the document
    // when it lies in it.
    virtual void Text(std::string_view text, std::size_t depth) = 0;
    // A text kept from an earlier parse; a sink that needs it as a string
    // takes it as it is.
    virtual void KeptText(const QxMubStr::String_t& text, std::size_t depth) { Text(std::string_view(text.Str()), depth); }
    virtual void End(const XmlName& name, std::size_t depth) = 0;

protected:
    ~ChildSink() = default;
};

// The structure of the envelope, the body element and the fault's texts;
// the body element's children go on to the sink.
class EnvelopeReader : public SOAPParser::Handler {
public:
    // The sink may be null; the structure is then checked all the same and the children are
    // dropped.
    EnvelopeReader(SOAPBody& body, ChildSink* sink) : m_body(body), m_sink(sink) {}

    // Sorts elements by depth. What lies inside a Header matches no branch, since m_inBody is
    // still false there, and is passed over.
    void Start(const XmlName& name, std::size_t depth) override {
        if (depth == 1) {
            if (!IsEnvelopeName(name, "Envelope")) NotSoap("the root element is not a SOAP 1.1 Envelope");
        } else if (depth == kTopDepth) {
            StartTopLevel(name);
        } else if (m_inBody && depth == kBodyElementDepth) {
            // The flag stays set after the first element ends, so a second one is refused even
            // when the first was empty.
            if (m_bodyElement) NotSoap("the Body holds more than one element");
            m_bodyElement = true;
            m_body.name = name.local;
            // Only a Fault in the envelope namespace counts; one from another namespace is an
            // ordinary body element whose children go to the sink.
            m_body.isFault = IsEnvelopeName(name, "Fault");
        } else if (m_inBody && depth >= kArgumentDepth) {
            if (m_body.isFault) {
                // Remembers which child of the fault is open, by local name alone. Elements below
                // it are not noted.
                if (depth == kArgumentDepth) m_faultChild = name.local.Str();
            } else if (m_sink != nullptr) {
                m_sink->Start(name, depth);
            }
        }
    }

    void Text(std::string_view text, std::size_t depth) override {
        // Drops text that stands directly in the Envelope, the Body or the body element, such as
        // the blanks between tags.
        if (!m_inBody || depth < kArgumentDepth) return;
        if (!m_body.isFault) {
            if (m_sink != nullptr) m_sink->Text(text, depth);
        } else if (depth == kArgumentDepth) {
            // Appends, because a child element inside the text splits it into several runs.
            if (m_faultChild == "faultcode") m_body.faultCode += QxMubStr::String_t(text.data(), text.size());
            if (m_faultChild == "faultstring") m_body.faultString += QxMubStr::String_t(text.data(), text.size());
        }
    }

    void End(const XmlName& name, std::size_t depth) override {
        // Cleared first, so that the Body's own end returns at the next line and whatever follows
        // no longer counts as body content.
        if (depth == kTopDepth) m_inBody = false;
        if (!m_inBody || depth < kArgumentDepth) return;
        if (m_body.isFault) {
            if (depth == kArgumentDepth) m_faultChild.clear();
        } else if (m_sink != nullptr) {
            m_sink->End(name, depth);
        }
    }

    // Catches what no event can show, a part that is missing. It has to be called after a parse
    // that ended well; without it an empty Envelope would pass.
    void Finish() const {
        if (!m_sawBody) NotSoap("the Envelope holds no Body");
        if (!m_bodyElement) NotSoap("the Body holds no element");
    }

private:
    void StartTopLevel(const XmlName& name) {
        if (IsEnvelopeName(name, "Header")) {
            if (m_sawHeader || m_sawBody) NotSoap("a Header may only come once, before the Body");
            m_sawHeader = true;
        } else if (IsEnvelopeName(name, "Body")) {
            if (m_sawBody) NotSoap("the Envelope holds more than one Body");
            m_sawBody = true;
            // Opens the way for the deeper levels in Start, Text and End; End closes it again at
            // depth 2.
            m_inBody = true;
        } else {
            NotSoap("the Envelope holds an element other than Header and Body");
        }
    }

    SOAPBody& m_body;
    ChildSink* m_sink;
    bool m_sawHeader = false;
    bool m_sawBody = false;
    bool m_inBody = false;
    bool m_bodyElement = false;
    std::string m_faultChild;
};

// Follows the body element's children into the arguments.
class ArgumentRouter : public ChildSink {
public:
    // Refuses a null argument here, before a parse or replay has changed any of the others. With a
    // count of 0 every child is skipped.
    ArgumentRouter(int count, SOAPElement* const args[]) {
        for (int i = 0; i < count; ++i) {
            if (args[i] == nullptr) throw QxMubMsg::IllegalArgumentError_t(TlkError(TlkMsg::NullArgument) << i);
            m_args.push_back(args[i]);
        }
        m_used.assign(m_args.size(), false);
    }

    void Start(const XmlName& name, std::size_t depth) override {
        // Inside a skipped element nothing is offered, however deep it goes; End lifts this at the
        // skipped element's own end.
        if (m_skipDepth != 0) return;
        SOAPElement* taker = nullptr;
        if (depth == kArgumentDepth) {
            taker = Offer(name);
        } else if (!m_open.empty()) {
            // A nested element is offered to the innermost open one, which may return itself or
            // another element to receive the events from there on.
            taker = m_open.back().element->StartElement(name.prefix, name.local, name.nsUri);
        }
        if (taker != nullptr) {
            m_open.push_back(Open{taker, depth});
        } else {
            // Nobody took the element: its depth marks the whole subtree as skipped.
            m_skipDepth = depth;
        }
    }

    // Without a copy where the element takes a view: a package's byte
    // array is megabytes of text.
    void Text(std::string_view text, std::size_t) override {
        if (m_skipDepth != 0 || m_open.empty()) return;
        SOAPElement* element = m_open.back().element;
        // CharactersView is asked for by type, as only the byte array offers it here; the other
        // elements need a String_t and get the copy below.
        if (auto* bytes = dynamic_cast<SOAPArgByteArray*>(element)) return bytes->CharactersView(text);
        const QxMubStr::String_t copy(text.data(), text.size());
        element->Characters(copy, 0, copy.Length());
    }
    void KeptText(const QxMubStr::String_t& text, std::size_t) override {
        if (m_skipDepth != 0 || m_open.empty()) return;
        // The recorded string is passed on directly, which saves the copy that Text would make.
        m_open.back().element->Characters(text, 0, text.Length());
    }

    void End(const XmlName& name, std::size_t depth) override {
        if (m_skipDepth != 0) {
            // The depth tells the skipped element's end from those of its descendants: when
            // skipping began at 4, ends at 5 and below change nothing.
            if (depth == m_skipDepth) m_skipDepth = 0;
            return;
        }
        if (!m_open.empty() && m_open.back().depth == depth) {
            SOAPElement* element = m_open.back().element;
            // Popped before EndElement, which throws on a bad value, so an ended element does not
            // stay in the list.
            m_open.pop_back();
            element->EndElement(name.prefix, name.local, name.nsUri);
        }
    }

private:
    struct Open {
        SOAPElement* element;
        std::size_t depth;
    };

    // Spreads repeated names over arguments of the same name: the first round asks only unused
    // arguments, the second the used ones. With two arguments named a, the first a goes to index
    // 0, the second to index 1, and a third back to index 0, where it starts afresh.
    SOAPElement* Offer(const XmlName& name) {
        for (const bool wantUsed : {false, true}) {
            for (std::size_t i = 0; i < m_args.size(); ++i) {
                if (m_used[i] != wantUsed) continue;
                // Asking is also starting: an argument that takes the name resets itself for the
                // new text, so the search must stop at the first taker.
                if (SOAPElement* taker = m_args[i]->StartElement(name.prefix, name.local, name.nsUri)) {
                    m_used[i] = true;
                    return taker;
                }
            }
        }
        return nullptr;
    }

    std::vector<SOAPElement*> m_args;
    // By index in m_args: whether the argument has taken an element before.
    std::vector<bool> m_used;
    // Elements being filled, innermost last, each with the depth at which its end is due.
    std::vector<Open> m_open;
    // 0 means nothing is skipped; the depths that arrive here start at 4, so the value is free for
    // that.
    std::size_t m_skipDepth = 0;
};

// Keeps the events for a later Deliver or ChildTexts.
class EventRecorder : public ChildSink {
public:
    // Appends to the caller's list and does not clear it; the document serves only to recognize
    // texts that lie in it.
    EventRecorder(std::vector<SOAPReader::Event>& events, std::string_view document)
        : m_events(events), m_document(document) {}

    void Start(const XmlName& name, std::size_t depth) override {
        m_events.push_back(SOAPReader::Event{SOAPReader::Event::Kind::Start, depth, name, QxMubStr::String_t(), {}});
    }
    void Text(std::string_view text, std::size_t depth) override {
        // A text within the document is kept as a view, so a large one is not copied. Any other
        // text may be gone after this call and is copied into the event.
        if (InDocument(text)) {
            m_events.push_back(SOAPReader::Event{SOAPReader::Event::Kind::Text, depth, XmlName(), QxMubStr::String_t(), text});
        } else {
            m_events.push_back(SOAPReader::Event{SOAPReader::Event::Kind::Text, depth, XmlName(),
                                                 QxMubStr::String_t(text.data(), text.size()), {}});
        }
    }
    void End(const XmlName& name, std::size_t depth) override {
        m_events.push_back(SOAPReader::Event{SOAPReader::Event::Kind::End, depth, name, QxMubStr::String_t(), {}});
    }

private:
    bool InDocument(std::string_view text) const {
        // Compared as integers, because the order of pointers into different objects is not
        // specified.
        const auto begin = reinterpret_cast<std::uintptr_t>(m_document.data());
        const auto at = reinterpret_cast<std::uintptr_t>(text.data());
        // Written with subtraction so that no sum can overflow: in a document of 100 bytes, a text
        // of 10 at offset 90 lies inside and one of 11 does not. An empty text counts as outside.
        return !text.empty() && at >= begin && at - begin <= m_document.size() &&
               text.size() <= m_document.size() - (at - begin);
    }

    std::vector<SOAPReader::Event>& m_events;
    std::string_view m_document;
};

// Repeats the recorded events in their order, with the names and depths of the parse, and leaves
// the record unchanged.
void Replay(const std::vector<SOAPReader::Event>& events, ChildSink& sink) {
    for (const auto& event : events) {
        switch (event.kind) {
        case SOAPReader::Event::Kind::Start: sink.Start(event.name, event.depth); break;
        case SOAPReader::Event::Kind::Text:
            // An empty view marks a text kept as a string. The two cases cannot be confused, as
            // InDocument turns empty texts away.
            if (!event.inDocument.empty()) {
                sink.Text(event.inDocument, event.depth);
            } else {
                sink.KeptText(event.text, event.depth);
            }
            break;
        case SOAPReader::Event::Kind::End: sink.End(event.name, event.depth); break;
        }
    }
}

// Gathers one string for each child of the body element, in order. Text of deeper elements is left
// out: a child holding x, then an element with y, then z gives "xz".
class ChildTextCollector : public ChildSink {
public:
    explicit ChildTextCollector(std::vector<QxMubStr::String_t>& texts) : m_texts(texts) {}

    void Start(const XmlName&, std::size_t depth) override {
        // Added at the start tag, so a child without text still keeps its place as an empty
        // string.
        if (depth == kArgumentDepth) m_texts.emplace_back("");
    }
    void Text(std::string_view text, std::size_t depth) override {
        if (depth == kArgumentDepth && !m_texts.empty()) m_texts.back() += QxMubStr::String_t(text.data(), text.size());
    }
    void End(const XmlName&, std::size_t) override {}

private:
    std::vector<QxMubStr::String_t>& m_texts;
};

}  // namespace

SOAPReader::SOAPReader(const std::string& document, const XmlLimits& limits)
    : m_document(document), m_parser(limits) {}

// The arguments are filled while the parse runs. An error late in the message, such as a second
// element in the Body, therefore throws after some of them may already hold new values; the caller
// should use them only when Read returns.
SOAPBody SOAPReader::Read(int count, SOAPElement* const args[]) const {
    ArgumentRouter router(count, args);
    SOAPBody body;
    EnvelopeReader reader(body, &router);
    m_parser.Parse(m_document, reader);
    reader.Finish();
    return body;
}

// Needs no arguments yet, as the children go into m_events. The reference returned is to the
// reader's own member, which the next successful Inspect overwrites.
const SOAPBody& SOAPReader::Inspect() {
    m_events.clear();
    SOAPBody body;
    EventRecorder recorder(m_events, m_document);
    EnvelopeReader reader(body, &recorder);
    m_parser.Parse(m_document, reader);
    reader.Finish();
    // Set only when the parse and Finish have passed. After a throw the events cover just a part
    // of the message, so Deliver and ChildTexts need an Inspect that returned.
    m_body = body;
    return m_body;
}

// Can be repeated with other arguments, as each call makes a new router and reads the same record.
// Children of a fault are not recorded, so after a fault no argument is touched.
void SOAPReader::Deliver(int count, SOAPElement* const args[]) const {
    ArgumentRouter router(count, args);
    Replay(m_events, router);
}

// Gives the texts by position, without names; the list is empty for a fault and for a body element
// without children.
std::vector<QxMubStr::String_t> SOAPReader::ChildTexts() const {
    std::vector<QxMubStr::String_t> texts;
    ChildTextCollector collector(texts);
    Replay(m_events, collector);
    return texts;
}

}  // namespace QxTlkSoap
