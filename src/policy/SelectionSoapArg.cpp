/*
 * Carries a policy selection, a kind number and a value, as a SOAP argument in both directions.
 * For sending, SetSelection stores the selection and looks up the QxConf version of a remote
 * target, and WriteContentTo then writes the kind in the numbering that version reads. For
 * receiving, StartElement and EndElement step through the parser's states, collect the text of the
 * two child elements and store it in the same m_selection.
 */
#include <QxConf/SelectionSoapArg.h>

#include "TargetHost.h"

#include <QxConf/Report.h>
#include <QxConf/Trace.h>
#include <QxConf/Utils.h>

#include <QxTlk/SOAPArgInt.h>

namespace QxConf {

using QxMubStr::String_t;
using QxTlkSoap::SOAPArgInt;

namespace {

constexpr int kKind = 2;
constexpr int kValue = 3;
const String_t kKindName("selection");
const String_t kValueName("name");

// The library versions that number the kinds above 2 the old way.
const String_t kOldNumberingFrom("03.00.010");
const String_t kOldNumberingTo("06.00.055");

void TraceSelection(const SelectionImpl& selection) {
    Trace(GetPolicyTrace(), 25, [&] { return selection.ToString(); });
}

// The kind as a node of that library version numbers it.
std::int32_t PeerKind(std::int32_t kind, const String_t& peerVersion) {
    // Without a peer version there is nothing to translate for, so the kind goes out unchanged.
    if (kind <= SelectPolicyTypeName || peerVersion.IsEmpty()) return kind;
    // Both ends belong to the old range: 03.00.010 and 06.00.055 themselves are translated.
    if (peerVersion.Compare(kOldNumberingFrom) < 0 || peerVersion.Compare(kOldNumberingTo) > 0) return kind;
    switch (kind) {
    // This kind takes the number of SelectCategory, so SelectCategory and the kinds listed after
    // it move up by one.
    case SelectNameAndTypeName: return SelectCategory;
    case SelectCategory:
    case SelectOwner:
    case SelectOwnerAndName:
    case SelectAttributeName:
    case SelectAttributeNameAndValue:
    case SelectAll: return kind + 1;
    default: return kind;
    }
}

}  // namespace

SelectionSoapArg::SelectionSoapArg(const String_t& name)
    : PolicySoapArgParser(name, Texts{" Selection SOAP: Ignoring unknown tag: '", "'", "' for policy selection."}) {}

SelectionSoapArg::~SelectionSoapArg() = default;

void SelectionSoapArg::SetSelection(const SelectionImpl& selection, const String_t& host) {
    m_selection = selection;
    if (host.IsEmpty() || TargetHost::IsLocalNode(host)) return;
    try {
        m_peerVersion = Utils::GetConfVersion(TargetHost::NodeName(host));
    } catch (...) {
        // Without the version the selection goes out in this library's
        // numbering, which every node but the old ones reads.
        Trace(GetPolicyTrace(), 26,
              [&] { return "Failed to get the version of QxConf on the target node: " + host; });
    }
}

void SelectionSoapArg::WriteContentTo(QxMubXml::XmlWriter_t& writer) const {
    // Only the written number is translated; m_selection keeps this library's numbering.
    WriteChild(writer, kKindName, SOAPArgInt::IntToUnicode(PeerKind(m_selection.GetKind(), m_peerVersion)));
    WriteChild(writer, kValueName, m_selection.Value());
    TraceSelection(m_selection);
}

QxTlkSoap::SOAPElement* SelectionSoapArg::StartElement(const String_t& prefix, const String_t& name,
                                                       const String_t& nsUri) {
    StartEvent();
    if (State() == kOutside) return TakeOwnElement(prefix, name, nsUri);
    // Skipping() is asked first, so that a "selection" or "name" nested in an ignored element is
    // not taken for a child of this argument.
    if (!Skipping() && name == kKindName) return TakeChild(kKind);
    if (!Skipping() && name == kValueName) return TakeChild(kValue);
    return SkipChild(name);
}

void SelectionSoapArg::EndElement(const String_t& prefix, const String_t& name, const String_t& nsUri) {
    if (EndEvent()) return;
    switch (State()) {
    case kKind:
        m_selection.SetKind(SOAPArgInt::UnicodeToInt(Collected()));
        // Back to kInside, so that the next end tag at this level reaches the default branch and
        // closes the argument itself.
        SetState(kInside);
        break;
    case kValue:
        m_selection.SetValue(Collected());
        SetState(kInside);
        break;
    default:
        LeaveOwnElement(prefix, name, nsUri);
        TraceSelection(m_selection);
        break;
    }
}

}  // namespace QxConf
