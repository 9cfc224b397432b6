#pragma once
// What the SOAP arguments of the policy core (options, install options,
// selection, policy container) share when they read their element back
// from the parser's events: a parser state, the text of the child being
// read, and the skipping of children they do not know.
//
// Each argument answers itself for every element it takes and walks its own
// states; this base starts in the outside state and keeps:
//   - the collected text: emptied by every start, appended to by the
//     characters while a recognised child is open (the collect flag);
//   - the unknown-element depth: an unrecognised child, and everything
//     inside it, is counted, traced as a warning and never stored.
// A derived StartElement reads like
//     StartEvent();
//     if (State() == kOutside) return TakeOwnElement(prefix, name, nsUri);
//     if (Skipping() || !Known(name)) return SkipChild(name);
//     return TakeChild(stateOfThatChild);
// and a derived EndElement like
//     if (EndEvent()) return;            // the end of a skipped child
//     switch (State()) { ... Collected() ... }

#include <QxTlk/SOAPArg.h>

#include <QxMub/String_t.h>

#include <cstddef>

namespace QxConf {

class PolicySoapArgParser : public QxTlkSoap::SOAPArg {
public:
    // While the collect flag is set the characters join the collected
    // text; otherwise they are only traced.
    void Characters(const QxMubStr::String_t& text, std::size_t start, std::size_t length) override;

    // One child element holding the text: how the writers write every
    // value (a null text as an empty element).
    static void WriteChild(QxMubXml::XmlWriter_t& writer, const QxMubStr::String_t& name,
                           const QxMubStr::String_t& text);

protected:
    // The texts of the warnings, which name the argument class:
    //   unknownTag + name + unknownTagEnd   for a skipped child,
    //   " Ignored characters: '" + text + ignoredEnd   at its end.
    struct Texts {
        const char* unknownTag;
        const char* unknownTagEnd;
        const char* ignoredEnd;
    };

    static constexpr int kOutside = 0;
    static constexpr int kInside = 1;  // derived states are numbered from 2

    PolicySoapArgParser(const QxMubStr::String_t& name, const Texts& texts);
    ~PolicySoapArgParser();

    int State() const { return m_state; }
    void SetState(int state) { m_state = state; }

    // The beginning of every StartElement: empties the collected text and
    // clears the collect flag.
    void StartEvent();
    // In the outside state: the argument's own element (exact name) moves
    // to the inside state and answers this; any other element is declined.
    QxTlkSoap::SOAPElement* TakeOwnElement(const QxMubStr::String_t& prefix, const QxMubStr::String_t& name,
                                           const QxMubStr::String_t& nsUri);
    // A recognised child: its state, the collect flag on; with restart the
    // base's own collection starts again too. Answers this.
    QxTlkSoap::SOAPElement* TakeChild(int state, bool restart = true);
    // A child that is not recognised here, or any element inside one.
    // Answers this, so that its end comes back to be counted.
    QxTlkSoap::SOAPElement* SkipChild(const QxMubStr::String_t& name);
    bool Skipping() const { return m_unknownDepth > 0; }

    // The beginning of every EndElement: clears the collect flag; true (and
    // nothing else to do) when it ends a skipped child.
    bool EndEvent();
    // The end of the argument's own element: back to the outside state.
    void LeaveOwnElement(const QxMubStr::String_t& prefix, const QxMubStr::String_t& name,
                         const QxMubStr::String_t& nsUri);

    const QxMubStr::String_t& Collected() const { return m_collected; }

private:
    void RestartBaseCollection();

    Texts m_texts;
    int m_state = kOutside;
    int m_unknownDepth = 0;
    bool m_collect = false;
    QxMubStr::String_t m_collected = QxMubStr::String_t("");
    // Of the argument's own element as it arrived.
    QxMubStr::String_t m_ownPrefix;
    QxMubStr::String_t m_ownNsUri;
};

}  // namespace QxConf
