#include "SOAPReader.h"

#include "TlkMessages.h"

#include <QxTlk/SOAPEnvelope.h>
#include <QxTlk/SOAPException.h>

namespace QxTlkSoap {

using QxTlkCore::TlkError;
using QxTlkCore::TlkMsg;

namespace {

// Envelope depths: 1 Envelope, 2 Header or Body, 3 the body element, 4 its
// children (the arguments).
constexpr std::size_t kBodyDepth = 2;
constexpr std::size_t kBodyElementDepth = 3;
constexpr std::size_t kArgumentDepth = 4;

[[noreturn]] void NotSoap(const char* reason) {
    throw SOAPException_t(TlkError(TlkMsg::MessageUnreadable) << reason);
}

bool IsEnvelopeName(const XmlName& name, const char* local) {
    return name.nsUri == QxMubStr::String_t(SOAPEnvelope::kEnvelopeNamespace) && name.local == QxMubStr::String_t(local);
}

class EnvelopeCheck : public SOAPParser::Handler {
public:
    explicit EnvelopeCheck(SOAPBody& body) : m_body(body) {}

    void Start(const XmlName& name, std::size_t depth) override {
        if (depth == 1) {
            if (!IsEnvelopeName(name, "Envelope")) NotSoap("the root element is not a SOAP 1.1 Envelope");
        } else if (depth == kBodyDepth) {
            StartTopLevel(name);
        } else if (depth == kBodyElementDepth && m_inBody) {
            if (m_bodyElement) NotSoap("the Body holds more than one element");
            m_bodyElement = true;
            m_body.name = name.local;
            m_body.isFault = IsEnvelopeName(name, "Fault");
        } else if (depth == kArgumentDepth && m_inBody && m_body.isFault) {
            m_faultChild = name.local.Str();
        }
    }

    void Text(std::string_view text, std::size_t depth) override {
        if (depth != kArgumentDepth || !m_inBody || !m_body.isFault) return;
        if (m_faultChild == "faultcode") m_body.faultCode += QxMubStr::String_t(text.data(), text.size());
        if (m_faultChild == "faultstring") m_body.faultString += QxMubStr::String_t(text.data(), text.size());
    }

    void End(const XmlName&, std::size_t depth) override {
        if (depth == kBodyDepth) m_inBody = false;
        if (depth == kArgumentDepth) m_faultChild.clear();
    }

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
            m_inBody = true;
        } else {
            NotSoap("the Envelope holds an element other than Header and Body");
        }
    }

    SOAPBody& m_body;
    bool m_sawHeader = false;
    bool m_sawBody = false;
    bool m_inBody = false;
    bool m_bodyElement = false;
    std::string m_faultChild;
};

// Follows the body element's children into the arguments.
class ArgumentRouter : public SOAPParser::Handler {
public:
    ArgumentRouter(int count, SOAPElement* const args[]) : m_args(args, args + count), m_used(m_args.size(), false) {}

    void Start(const XmlName& name, std::size_t depth) override {
        if (depth == kBodyDepth) m_inBody = IsEnvelopeName(name, "Body");
        if (!m_inBody || depth < kArgumentDepth || m_skipDepth != 0) return;
        SOAPElement* taker = nullptr;
        if (depth == kArgumentDepth) {
            taker = Offer(name);
        } else if (!m_open.empty()) {
            taker = m_open.back().element->StartElement(name.prefix, name.local, name.nsUri);
        }
        if (taker != nullptr) {
            m_open.push_back(Open{taker, depth});
        } else {
            m_skipDepth = depth;
        }
    }

    void Text(std::string_view text, std::size_t depth) override {
        if (m_skipDepth != 0 || m_open.empty() || depth < kArgumentDepth) return;
        const QxMubStr::String_t chars(text.data(), text.size());
        m_open.back().element->Characters(chars, 0, chars.Length());
    }

    void End(const XmlName& name, std::size_t depth) override {
        if (depth == kBodyDepth) m_inBody = false;
        if (m_skipDepth != 0) {
            if (depth == m_skipDepth) m_skipDepth = 0;
            return;
        }
        if (!m_open.empty() && m_open.back().depth == depth) {
            SOAPElement* element = m_open.back().element;
            m_open.pop_back();
            element->EndElement(name.prefix, name.local, name.nsUri);
        }
    }

private:
    struct Open {
        SOAPElement* element;
        std::size_t depth;
    };

    SOAPElement* Offer(const XmlName& name) {
        for (int round = 0; round < 2; ++round) {
            const bool wantUsed = round == 1;
            for (std::size_t i = 0; i < m_args.size(); ++i) {
                if (m_used[i] != wantUsed) continue;
                if (SOAPElement* taker = m_args[i]->StartElement(name.prefix, name.local, name.nsUri)) {
                    m_used[i] = true;
                    return taker;
                }
            }
        }
        return nullptr;
    }

    std::vector<SOAPElement*> m_args;
    std::vector<bool> m_used;
    std::vector<Open> m_open;
    std::size_t m_skipDepth = 0;
    bool m_inBody = false;
};

class ChildTextCollector : public SOAPParser::Handler {
public:
    explicit ChildTextCollector(std::vector<QxMubStr::String_t>& texts) : m_texts(texts) {}

    void Start(const XmlName& name, std::size_t depth) override {
        if (depth == kBodyDepth) m_inBody = IsEnvelopeName(name, "Body");
        if (m_inBody && depth == kArgumentDepth) m_texts.emplace_back("");
    }
    void Text(std::string_view text, std::size_t depth) override {
        if (m_inBody && depth == kArgumentDepth && !m_texts.empty()) m_texts.back() += QxMubStr::String_t(text.data(), text.size());
    }
    void End(const XmlName&, std::size_t depth) override {
        if (depth == kBodyDepth) m_inBody = false;
    }

private:
    std::vector<QxMubStr::String_t>& m_texts;
    bool m_inBody = false;
};

}  // namespace

SOAPReader::SOAPReader(const std::string& document, const XmlLimits& limits)
    : m_document(document), m_parser(limits) {}

const SOAPBody& SOAPReader::Inspect() {
    if (!m_inspected) {
        SOAPBody body;
        EnvelopeCheck check(body);
        m_parser.Parse(m_document, check);
        check.Finish();
        m_body = body;
        m_inspected = true;
    }
    return m_body;
}

void SOAPReader::Deliver(int count, SOAPElement* const args[]) {
    Inspect();
    if (count <= 0 || args == nullptr) return;
    ArgumentRouter router(count, args);
    m_parser.Parse(m_document, router);
}

std::vector<QxMubStr::String_t> SOAPReader::ChildTexts() {
    Inspect();
    std::vector<QxMubStr::String_t> texts;
    ChildTextCollector collector(texts);
    m_parser.Parse(m_document, collector);
    return texts;
}

}  // namespace QxTlkSoap
