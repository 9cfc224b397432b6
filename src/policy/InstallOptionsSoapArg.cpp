/*
 * Converts install options to and from their SOAP element. Writing goes through the children in
 * Child order, with one element for each single value and one for each entry of a list. Reading is
 * a state machine driven by StartElement and EndElement: the state tells whether the parser is
 * outside, inside the own element or in a known child. When a child ends, its collected text goes
 * to Store, which converts it and calls the matching setter on m_options.
 */
#include <QxConf/InstallOptionsSoapArg.h>

#include <QxConf/SelectionContainer.h>
#include <QxConf/SoapArgLimits.h>

#include <QxTlk/SOAPArgBool.h>
#include <QxTlk/SOAPArgInt.h>


namespace QxConf {

using QxMubStr::String_t;
using QxTlkSoap::SOAPArgBool;
using QxTlkSoap::SOAPArgInt;

namespace {

// The children in the order they are written; a child's state is its
// position plus kFirstChild.
enum Child {
    // The positions index kChildNames and, through the state, select the case in Store, so a new
    // child needs an entry in the table and a case there as well.
    kNotify,
    kStatus,
    kForceState,
    kCheckVersion,
    kAddCategory,
    kRemoveCategory,
    kRemoveAllCategories,
    kAddAttribute,
    kRemoveAttribute,
    kRemoveAllAttributes,
    kOwner,
    kRemoveOwner,
    kForceCat,
    kForceAll,
    kForceOwner,
    kForceAttr,
    kChildCount
};

// Must keep the order of Child: kForceState is 2, and the entry at index 2 is "forcestate".
const String_t kChildNames[kChildCount] = {
    "notify",          "status",          "forcestate",          "checkversion",
    "addcategory",     "removecategory",  "removeallcategories", "addattribute",
    "removeattribute", "removeallattributes", "owner",           "removeowner",
    "forcecat",        "forceall",        "forceowner",          "forceattr",
};

// kOutside and kInside must stay below this number, since EndElement takes a state from here up as
// an open child. kStatus, at position 1, becomes state 3.
constexpr int kFirstChild = 2;

int ChildOf(const String_t& name) {
    for (int child = 0; child < kChildCount; ++child) {
        if (kChildNames[child] == name) return child;
    }
    // A negative answer makes StartElement skip the element instead of failing.
    return -1;
}

void WriteOne(QxMubXml::XmlWriter_t& writer, Child child, const String_t& text) {
    PolicySoapArgParser::WriteChild(writer, kChildNames[child], text);
}

void WriteBool(QxMubXml::XmlWriter_t& writer, Child child, bool value) {
    WriteOne(writer, child, SOAPArgBool::BoolToUnicode(value));
}

void WriteAttributes(QxMubXml::XmlWriter_t& writer, Child child, const InstallOptionsImpl::AttributeList& pairs) {
    // A pair of "color" and "red" is written as the text "color=red", in an element of its own;
    // Store takes such a text apart again with SplitAttribute.
    for (const auto& [name, value] : pairs) WriteOne(writer, child, name + "=" + value);
}

}  // namespace

InstallOptionsSoapArg::InstallOptionsSoapArg(const String_t& name)
    : PolicySoapArgParser(name,
                          Texts{" InstallOptions SOAP: Ignoring unknown tag: '", "'", "' for install options."}) {}

InstallOptionsSoapArg::~InstallOptionsSoapArg() = default;

void InstallOptionsSoapArg::WriteContentTo(QxMubXml::XmlWriter_t& writer) const {
    WriteBool(writer, kNotify, m_options.GetNotify());
    WriteOne(writer, kStatus, SOAPArgInt::IntToUnicode(m_options.GetEnableState()));
    WriteBool(writer, kForceState, m_options.GetForceState());
    WriteBool(writer, kCheckVersion, m_options.GetCheckVersion());
    // An empty list writes no element at all, while the single values around it are written even
    // when they are false or empty.
    for (const String_t& category : m_options.GetAddCategories()) WriteOne(writer, kAddCategory, category);
    for (const String_t& category : m_options.GetRemoveCategories()) WriteOne(writer, kRemoveCategory, category);
    WriteBool(writer, kRemoveAllCategories, m_options.GetRemoveAllCategories());
    WriteAttributes(writer, kAddAttribute, m_options.GetAddAttributes());
    WriteAttributes(writer, kRemoveAttribute, m_options.GetRemoveAttributes());
    WriteBool(writer, kRemoveAllAttributes, m_options.GetRemoveAllAttributes());
    WriteOne(writer, kOwner, m_options.GetOwner());
    WriteBool(writer, kRemoveOwner, m_options.GetRemoveOwner());
    WriteBool(writer, kForceCat, m_options.GetForceCat());
    WriteBool(writer, kForceAll, m_options.GetForceAll());
    WriteBool(writer, kForceOwner, m_options.GetForceOwner());
    WriteBool(writer, kForceAttr, m_options.GetForceAttr());
}

QxTlkSoap::SOAPElement* InstallOptionsSoapArg::StartElement(const String_t& prefix, const String_t& name,
                                                            const String_t& nsUri) {
    StartEvent();
    if (State() == kOutside) return TakeOwnElement(prefix, name, nsUri);
    // While an element is being skipped, names nested in it are not looked up, so a "notify"
    // inside an unknown element is not taken for the option.
    const int child = Skipping() ? -1 : ChildOf(name);
    if (child < 0) return SkipChild(name);
    return TakeChild(kFirstChild + child);
}

void InstallOptionsSoapArg::EndElement(const String_t& prefix, const String_t& name, const String_t& nsUri) {
    if (EndEvent()) return;
    if (State() >= kFirstChild) {
        // The text must be stored before the state changes, because the state still tells which
        // child it belongs to: state 3 gives child 1, kStatus.
        Store(State() - kFirstChild, Collected());
        SetState(kInside);
    } else {
        LeaveOwnElement(prefix, name, nsUri);
    }
}

void InstallOptionsSoapArg::Store(int child, const String_t& text) {
    switch (child) {
    case kNotify: m_options.SetNotify(SOAPArgBool::UnicodeToBool(text)); break;
    case kStatus: {
        const std::int32_t state = SOAPArgInt::UnicodeToInt(text);
        // Other numbers are passed over and leave the enable state as it was, although the writer
        // sends whatever state the options hold.
        if (state == EnableEnabled || state == EnableDisabled) m_options.SetEnableState(state);
        break;
    }
    case kForceState:
        // ForceState has no argument and can only switch the option on, so a false needs no call.
        if (SOAPArgBool::UnicodeToBool(text)) m_options.ForceState();
        break;
    case kCheckVersion: m_options.SetCheckVersion(SOAPArgBool::UnicodeToBool(text)); break;
    case kAddCategory:
        // Counted before the entry is stored, so an entry that the limit check rejects by throwing
        // does not reach the options.
        CountEntry();
        m_options.SetAddCategory(text);
        break;
    case kRemoveCategory:
        CountEntry();
        m_options.SetRemoveCategory(text);
        break;
    case kRemoveAllCategories: m_options.SetRemoveAllCategories(SOAPArgBool::UnicodeToBool(text)); break;
    // Both kinds share the count and the split; only the setter differs, and the setters check the
    // parts they are given.
    case kAddAttribute:
    case kRemoveAttribute: {
        CountEntry();
        String_t attributeName;
        String_t attributeValue;
        SelectionContainer::SplitAttribute(text, attributeName, attributeValue);
        if (child == kAddAttribute) {
            m_options.SetAddAttribute(attributeName, attributeValue);
        } else {
            m_options.SetRemoveAttribute(attributeName, attributeValue);
        }
        break;
    }
    case kRemoveAllAttributes: m_options.SetRemoveAllAttributes(SOAPArgBool::UnicodeToBool(text)); break;
    case kOwner: m_options.SetOwner(text); break;
    case kRemoveOwner: m_options.SetRemoveOwner(SOAPArgBool::UnicodeToBool(text)); break;
    case kForceCat: m_options.SetForceCat(SOAPArgBool::UnicodeToBool(text)); break;
    case kForceAll: m_options.SetForceAll(SOAPArgBool::UnicodeToBool(text)); break;
    case kForceOwner: m_options.SetForceOwner(SOAPArgBool::UnicodeToBool(text)); break;
    case kForceAttr: m_options.SetForceAttr(SOAPArgBool::UnicodeToBool(text)); break;
    default: break;
    }
}

// One counter covers added and removed categories and attributes together: three categories and
// two attributes make five entries. The new count is checked first and taken over only when the
// check returns.
void InstallOptionsSoapArg::CountEntry() {
    CheckSoapArgEntries(GetName(), m_entries + 1, kMaxSoapArgEntries);
    ++m_entries;
}

}  // namespace QxConf
