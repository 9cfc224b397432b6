/*
 * Turns policy operations into requests for a host and sends them through the transport chosen at
 * construction. Operations on a selection run through Operate, which traces, checks the argument
 * and calls SendSelection; notify and cache requests run through OperateOnNode with an empty
 * selection. Both use the same request and tell the operations apart by a mode number and one
 * string argument. Install and List have requests of their own. Failures leave as exceptions, so a
 * success line in the trace means that the sending call returned.
 */
#include <QxConf/PolicyForwarderImpl.h>

#include <QxConf/InstallOptionsImpl.h>
#include <QxConf/PolicyUtil.h>
#include <QxConf/RemoteProtocol.h>
#include <QxConf/Report.h>
#include <QxConf/SelectionContainer.h>
#include <QxConf/SelectionImpl.h>
#include <QxConf/Trace.h>

#include "ForwarderTransport.h"

#include <QxMub/BlockTrace_t.h>
#include <QxMub/CharArray_t.h>
#include <QxMub/IllegalArgumentError_t.h>

#include <functional>
#include <utility>

namespace QxConf {

using QxMubStr::String_t;
namespace RP = RemoteProtocol;

namespace {

// Begins with the quote that closes the host name: "Remove operation for host '" and "n1" become
// "Remove operation for host 'n1'. " followed by the selection.
String_t SelectionPart(const SelectionImpl& selection) { return "'. " + selection.ToString(); }

// Trim() changes the string in place, so it works on a copy. A null text becomes "", which lets
// callers test the result with IsEmpty() alone.
String_t Trimmed(const String_t& text) {
    String_t copy = text.IsNull() ? String_t("") : text;
    copy.Trim();
    return copy;
}

// The caller has joined the text before this call, so that cost arises whether or not the trace is
// written. The other traces here build theirs inside the lambda.
void Info(const String_t& text) {
    Trace(GetMessageTrace(), 1, [&] { return text; });
}

// Serves as checkedString1 for operations whose mode needs no argument.
String_t NoText() { return String_t(""); }

// An attribute name or value must be neither blank nor hold "=" (70, 71).
void CheckAttributePart(const char* part, const String_t& text) {
    // Traced before the check, so that the trace shows the text even when the check refuses it.
    Trace(GetMessageTrace(), 17,
          [&] { return "Check if policy attribute " + String_t(part) + ": '" + text + "' is correct."; });
    SelectionContainer::CheckAttributeParameter(text);
}

}  // namespace

PolicyForwarderImpl::PolicyForwarderImpl() {
    QxMubTrc::BlockTrace_t block(GetMessageBlockTrace(), 9, "Creating policy forwarder transfer client object.",
                                 __FILE__, __LINE__);
    // Created in the body rather than in an initializer, so that whatever it traces falls inside
    // the block opened above.
    m_transport = NewForwarderTransport();
}

// The caller's messenger is taken over directly: a messenger of our own
// that would only be dropped is never built.
PolicyForwarderImpl::PolicyForwarderImpl(const QxTlkMsg::Messenger& messenger) {
    QxMubTrc::BlockTrace_t block(GetMessageBlockTrace(), 9,
                                 "Creating policy forwarder client object using existing messenger.", __FILE__,
                                 __LINE__);
    m_transport = NewForwarderTransport(messenger);
}

// Takes a ready transport, which the caller may go on sharing. It must not be null: the methods
// below use m_transport without testing it.
PolicyForwarderImpl::PolicyForwarderImpl(std::shared_ptr<const RequestTransport> transport)
    : m_transport(std::move(transport)) {}

PolicyForwarderImpl::~PolicyForwarderImpl() {
    QxMubTrc::BlockTrace_t block(GetMessageBlockTrace(), 9, "Destroying transfer client object", __FILE__,
                                 __LINE__);
    // Members are destroyed only after the destructor's body, when the block trace has already
    // ended. Releasing the transport here keeps its teardown inside the block, provided this is
    // the last owner.
    m_transport.reset();
}

QxTlkMsg::Messenger PolicyForwarderImpl::GetTlkMessenger() const { return m_transport->GetTlkMessenger(); }

// The common way out for every operation that is told apart by mode. string1 is that mode's single
// argument: a category, an owner, "name=value", or empty when there is none.
void PolicyForwarderImpl::SendSelection(std::int32_t mode, const String_t& host, const String_t& string1,
                                        const SelectionImpl& selection,
                                        const PolicyForwarder::OptionsImpl& options) const {
    m_transport->SendSelectionRequest(RP::kPolicyOpMethod, RP::kSelectionRequest, mode, host, string1, selection,
                                      options);
}

void PolicyForwarderImpl::Install(const String_t& host, const QxMubIo::File_t& headerFile,
                                  const InstallOptionsImpl& options) const {
    QxMubTrc::BlockTrace_t block(GetMessageBlockTrace(), 9, "Creating install request.", __FILE__, __LINE__);
    Trace(GetMessageTrace(), 25, [] { return "Starting policy install operation."; });
    // Its result is not used, so an unsuitable file has to stop the install here by an exception,
    // before anything is read or sent.
    PolicyUtil::CheckHeaderFile(headerFile);

    QxMubArray::CharArray_t array;
    // The header file is read completely before the request is made, so a read error that raises
    // leaves the host untouched.
    PolicyUtil::ReadPolicyInMemory(headerFile, array);

    const String_t name = headerFile.GetName();
    m_transport->SendInstallRequest(RP::kInstallMethod, RP::kInstallRequest, host, name, array, options,
                                    RP::kInstallPolicy);
    Info("Installing policy file'" + name + "' successful.");
}

// The frame shared by the operations on a selection. checkedString1 is a function and not a
// finished string so that the argument is checked after the block and the first line are traced: a
// refused argument still shows which operation it belonged to, and nothing has been sent.
void PolicyForwarderImpl::Operate(const char* block, const String_t& before, const char* success, std::int32_t mode,
                                  const String_t& host, const SelectionImpl& selection,
                                  const PolicyForwarder::OptionsImpl& options,
                                  const std::function<String_t()>& checkedString1) const {
    QxMubTrc::BlockTrace_t trace(GetMessageBlockTrace(), 9, block, __FILE__, __LINE__);
    Info(before + host + SelectionPart(selection));
    // Must stay ahead of SendSelection; an exception from the check is what prevents the request.
    const String_t string1 = checkedString1();
    SendSelection(mode, host, string1, selection, options);
    Info(success);
}

void PolicyForwarderImpl::Remove(const String_t& host, const SelectionImpl& selection,
                                 const PolicyForwarder::OptionsImpl& options) const {
    // before ends with an open quote because Operate appends the host and SelectionPart closes it.
    // Other texts passed as before must end the same way.
    Operate("Creating remove request.", "Remove operation for host '", "Remove operation successful.",
            RP::kModeRemove, host, selection, options, NoText);
}

void PolicyForwarderImpl::Enable(const String_t& host, const SelectionImpl& selection,
                                 const PolicyForwarder::OptionsImpl& options) const {
    Operate("Creating enable request.", "Enable operation for host '", "Enable operation successful.",
            RP::kModeEnable, host, selection, options, NoText);
}

void PolicyForwarderImpl::Disable(const String_t& host, const SelectionImpl& selection,
                                  const PolicyForwarder::OptionsImpl& options) const {
    Operate("Creating disable request.", "Disable operation for host '", "Disable operation successful.",
            RP::kModeDisable, host, selection, options, NoText);
}

void PolicyForwarderImpl::AddCategory(const String_t& host, const String_t& category, const SelectionImpl& selection,
                                      const PolicyForwarder::OptionsImpl& options) const {
    // The lambda captures by reference, which is sound because Operate calls it before returning.
    // "  db " is sent as "db"; null, empty or blank text raises message 151.
    Operate("Add Category", "Add category '" + category + "' operation for host '",
            "Add category operation successful.", RP::kModeAddCategory, host, selection, options, [&] {
                const String_t trimmed = Trimmed(category);
                // Shows the category as given, before the test, so that a refused one can still be
                // found in the trace.
                Trace(GetMessageTrace(), 25, [&] { return "adding category: '" + category + "'"; });
                if (trimmed.IsEmpty()) Raise<QxMubMsg::IllegalArgumentError_t>(GetMessageTrace(), ErrorMsg(151), 25);
                return trimmed;
            });
}

void PolicyForwarderImpl::RemoveCategory(const String_t& host, const String_t& category,
                                         const SelectionImpl& selection,
                                         const PolicyForwarder::OptionsImpl& options) const {
    Operate("Remove Category", "Remove category '" + category + "' operation for host '",
            "Remove category operation successful.", RP::kModeRemoveCategory, host, selection, options, [&] {
                // Null and empty are refused with message 152. Otherwise the category is sent
                // exactly as given, with any blanks around it, unlike in AddCategory.
                if (category.IsNull() || category.IsEmpty())
                    Raise<QxMubMsg::IllegalArgumentError_t>(GetMessageTrace(), ErrorMsg(152), 25);
                Trace(GetMessageTrace(), 25, [&] { return "Removing category: '" + category + "'"; });
                return category;
            });
}

void PolicyForwarderImpl::RemoveAllCategories(const String_t& host, const SelectionImpl& selection,
                                              const PolicyForwarder::OptionsImpl& options) const {
    Operate("Remove all categories.", "Remove all categories operation for host '",
            "Remove all categories operation successful.", RP::kModeRemoveAllCategories, host, selection, options,
            NoText);
}

void PolicyForwarderImpl::SetOwner(const String_t& host, const String_t& owner, const SelectionImpl& selection,
                                   const PolicyForwarder::OptionsImpl& options) const {
    // The owner is sent as given; it is neither trimmed nor tested for null or empty here.
    Operate("SetOwner", "Set owner '" + owner + "' operation for host '", "Set owner operation successful.",
            RP::kModeSetOwner, host, selection, options, [&] { return owner; });
}

void PolicyForwarderImpl::AddAttribute(const String_t& host, const String_t& name, const String_t& value,
                                       const SelectionImpl& selection,
                                       const PolicyForwarder::OptionsImpl& options) const {
    Operate("Add policy attribute.",
            "Add attribute (name '" + name + "', value '" + value + "') operation for host '",
            "Add attribute operation successful.", RP::kModeAddAttribute, host, selection, options, [&] {
                // With "=" refused in the name, the first "=" of the joined text marks where the
                // name ends. Name " color " and value " blue " give "color=blue"; a null value
                // gives "color=".
                CheckAttributePart("name", name);
                return Trimmed(name) + "=" + Trimmed(value);
            });
}

void PolicyForwarderImpl::RemoveAttribute(const String_t& host, const String_t& name, const String_t& value,
                                          const SelectionImpl& selection,
                                          const PolicyForwarder::OptionsImpl& options) const {
    Operate("Remove policy attribute.",
            "Remove attribute (name '" + name + "', value '" + value + "') operation for host '",
            "Remove attribute operation successful.", RP::kModeRemoveAttribute, host, selection, options, [&] {
                // Both parts are checked before they are joined, so the text sent holds exactly
                // one "=". They are not trimmed: blanks around a part are sent along.
                CheckAttributePart("name", name);
                CheckAttributePart("value", value);
                return name + "=" + value;
            });
}

void PolicyForwarderImpl::RemoveAllAttributes(const String_t& host, const SelectionImpl& selection,
                                              const PolicyForwarder::OptionsImpl& options) const {
    Operate("Remove all policy attributes.", "Remove all attributes operation for host '",
            "Remove all attributes operation successful.", RP::kModeRemoveAllAttributes, host, selection, options,
            NoText);
}

// The counterpart of Operate for requests that concern the node and not chosen policies. The
// request format still has a selection and a string, so both are sent empty.
void PolicyForwarderImpl::OperateOnNode(const char* block, const String_t& before, const char* success,
                                        std::int32_t mode, const String_t& host, const String_t& targetId) const {
    QxMubTrc::BlockTrace_t trace(GetMessageBlockTrace(), 9, block, __FILE__, __LINE__);
    Info(before + host + "'.");
    // A fresh object for each call, because the target id is written into it.
    PolicyForwarder::OptionsImpl options;
    options.SetTargetID(targetId);
    SendSelection(mode, host, String_t(""), SelectionImpl(), options);
    Info(success);
}

void PolicyForwarderImpl::Notify(const String_t& host, const String_t& targetId) const {
    OperateOnNode("Creating notify request.", "Notify operation, host ", "Notify operation successful.",
                  RP::kModeNotify, host, targetId);
}

// Differs from Notify only in its mode and its trace texts.
void PolicyForwarderImpl::ReinitCache(const String_t& host, const String_t& targetId) const {
    OperateOnNode("Creating reinit cache request.", "Reinitialize cache operation, host ",
                  "Reinitizalize operation successful.", RP::kModeReinitCache, host, targetId);
}

// Uses a list request instead of SendSelection because an answer has to come back. Only the target
// id goes along, not a whole options object.
PolicyContainer PolicyForwarderImpl::List(const String_t& host, const SelectionImpl& selection,
                                          const String_t& targetId) const {
    QxMubTrc::BlockTrace_t block(GetMessageBlockTrace(), 9, "List operation", __FILE__, __LINE__);
    Info("List policy operation for host '" + host + SelectionPart(selection));
    // Kept in a local so that the success line is written after the answer has arrived and before
    // it is returned.
    PolicyContainer result =
        m_transport->SendListRequest(RP::kListMethod, RP::kListRequest, host, targetId, selection);
    Info("List policy operation successful.");
    return result;
}

}  // namespace QxConf
