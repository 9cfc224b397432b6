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
#include <QxMub/BufferedInputStream_t.h>
#include <QxMub/CharArrayOutputStream_t.h>
#include <QxMub/FileInputStream_t.h>
#include <QxMub/IllegalArgumentError_t.h>

#include <utility>

namespace QxConf {

using QxMubStr::String_t;
namespace RP = RemoteProtocol;

namespace {

String_t SelectionPart(const SelectionImpl& selection) { return "'. " + selection.ToString(); }

String_t Trimmed(const String_t& text) {
    String_t copy = text.IsNull() ? String_t("") : text;
    copy.Trim();
    return copy;
}

void Info(const String_t& text) {
    Trace(GetMessageTrace(), 1, [&] { return text; });
}

}  // namespace

PolicyForwarderImpl::PolicyForwarderImpl() {
    QxMubTrc::BlockTrace_t block(GetMessageBlockTrace(), 9, "Creating policy forwarder transfer client object.",
                                 __FILE__, __LINE__);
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

PolicyForwarderImpl::PolicyForwarderImpl(std::shared_ptr<const RequestTransport> transport)
    : m_transport(std::move(transport)) {}

PolicyForwarderImpl::~PolicyForwarderImpl() {
    QxMubTrc::BlockTrace_t block(GetMessageBlockTrace(), 9, "Destroying transfer client object", __FILE__,
                                 __LINE__);
    m_transport.reset();
}

QxTlkMsg::Messenger PolicyForwarderImpl::GetTlkMessenger() const { return m_transport->GetTlkMessenger(); }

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
    PolicyUtil::CheckHeaderFile(headerFile);

    QxMubIo::FileInputStream_t file(headerFile.GetAbsolutePath());
    QxMubIo::BufferedInputStream_t input(file);
    QxMubIo::CharArrayOutputStream_t array;
    PolicyUtil::ReadPolicyInMemory(input, headerFile, array);

    const String_t name = headerFile.GetName();
    m_transport->SendInstallRequest(RP::kInstallMethod, RP::kInstallRequest, host, name, array.ToCharArray(),
                                    options, RP::kInstallPolicy);
    Info("Installing policy file'" + name + "' successful.");
}

void PolicyForwarderImpl::Remove(const String_t& host, const SelectionImpl& selection,
                                 const PolicyForwarder::OptionsImpl& options) const {
    QxMubTrc::BlockTrace_t block(GetMessageBlockTrace(), 9, "Creating remove request.", __FILE__, __LINE__);
    Info("Remove operation for host '" + host + SelectionPart(selection));
    SendSelection(RP::kModeRemove, host, String_t(""), selection, options);
    Info("Remove operation successful.");
}

void PolicyForwarderImpl::Enable(const String_t& host, const SelectionImpl& selection,
                                 const PolicyForwarder::OptionsImpl& options) const {
    QxMubTrc::BlockTrace_t block(GetMessageBlockTrace(), 9, "Creating enable request.", __FILE__, __LINE__);
    Info("Enable operation for host '" + host + SelectionPart(selection));
    SendSelection(RP::kModeEnable, host, String_t(""), selection, options);
    Info("Enable operation successful.");
}

void PolicyForwarderImpl::Disable(const String_t& host, const SelectionImpl& selection,
                                  const PolicyForwarder::OptionsImpl& options) const {
    QxMubTrc::BlockTrace_t block(GetMessageBlockTrace(), 9, "Creating disable request.", __FILE__, __LINE__);
    Info("Disable operation for host '" + host + SelectionPart(selection));
    SendSelection(RP::kModeDisable, host, String_t(""), selection, options);
    Info("Disable operation successful.");
}

void PolicyForwarderImpl::AddCategory(const String_t& host, const String_t& category, const SelectionImpl& selection,
                                      const PolicyForwarder::OptionsImpl& options) const {
    QxMubTrc::BlockTrace_t block(GetMessageBlockTrace(), 9, "Add Category", __FILE__, __LINE__);
    Info("Add category '" + category + "' operation for host '" + host + SelectionPart(selection));
    const String_t trimmed = Trimmed(category);
    Trace(GetMessageTrace(), 25, [&] { return "adding category: '" + category + "'"; });
    if (trimmed.IsEmpty()) Raise<QxMubMsg::IllegalArgumentError_t>(GetMessageTrace(), ErrorMsg(151), 25);
    SendSelection(RP::kModeAddCategory, host, trimmed, selection, options);
    Info("Add category operation successful.");
}

void PolicyForwarderImpl::RemoveCategory(const String_t& host, const String_t& category,
                                         const SelectionImpl& selection,
                                         const PolicyForwarder::OptionsImpl& options) const {
    QxMubTrc::BlockTrace_t block(GetMessageBlockTrace(), 9, "Remove Category", __FILE__, __LINE__);
    Info("Remove category '" + category + "' operation for host '" + host + SelectionPart(selection));
    if (category.IsNull() || category.IsEmpty())
        Raise<QxMubMsg::IllegalArgumentError_t>(GetMessageTrace(), ErrorMsg(152), 25);
    Trace(GetMessageTrace(), 25, [&] { return "Removing category: '" + category + "'"; });
    SendSelection(RP::kModeRemoveCategory, host, category, selection, options);
    Info("Remove category operation successful.");
}

void PolicyForwarderImpl::RemoveAllCategories(const String_t& host, const SelectionImpl& selection,
                                              const PolicyForwarder::OptionsImpl& options) const {
    QxMubTrc::BlockTrace_t block(GetMessageBlockTrace(), 9, "Remove all categories.", __FILE__, __LINE__);
    Info("Remove all categories operation for host '" + host + SelectionPart(selection));
    SendSelection(RP::kModeRemoveAllCategories, host, String_t(""), selection, options);
    Info("Remove all categories operation successful.");
}

void PolicyForwarderImpl::SetOwner(const String_t& host, const String_t& owner, const SelectionImpl& selection,
                                   const PolicyForwarder::OptionsImpl& options) const {
    QxMubTrc::BlockTrace_t block(GetMessageBlockTrace(), 9, "SetOwner", __FILE__, __LINE__);
    Info("Set owner '" + owner + "' operation for host '" + host + SelectionPart(selection));
    SendSelection(RP::kModeSetOwner, host, owner, selection, options);
    Info("Set owner operation successful.");
}

void PolicyForwarderImpl::AddAttribute(const String_t& host, const String_t& name, const String_t& value,
                                       const SelectionImpl& selection,
                                       const PolicyForwarder::OptionsImpl& options) const {
    QxMubTrc::BlockTrace_t block(GetMessageBlockTrace(), 9, "Add policy attribute.", __FILE__, __LINE__);
    Info("Add attribute (name '" + name + "', value '" + value + "') operation for host '" + host +
         SelectionPart(selection));
    Trace(GetMessageTrace(), 17, [&] { return "Check if policy attribute name: '" + name + "' is correct."; });
    SelectionContainer::CheckAttributeParameter(name);
    SendSelection(RP::kModeAddAttribute, host, Trimmed(name) + "=" + Trimmed(value), selection, options);
    Info("Add attribute operation successful.");
}

void PolicyForwarderImpl::RemoveAttribute(const String_t& host, const String_t& name, const String_t& value,
                                          const SelectionImpl& selection,
                                          const PolicyForwarder::OptionsImpl& options) const {
    QxMubTrc::BlockTrace_t block(GetMessageBlockTrace(), 9, "Remove policy attribute.", __FILE__, __LINE__);
    Info("Remove attribute (name '" + name + "', value '" + value + "') operation for host '" + host +
         SelectionPart(selection));
    Trace(GetMessageTrace(), 17, [&] { return "Check if policy attribute name: '" + name + "' is correct."; });
    SelectionContainer::CheckAttributeParameter(name);
    Trace(GetMessageTrace(), 17, [&] { return "Check if policy attribute value: '" + value + "' is correct."; });
    SelectionContainer::CheckAttributeParameter(value);
    SendSelection(RP::kModeRemoveAttribute, host, name + "=" + value, selection, options);
    Info("Remove attribute operation successful.");
}

void PolicyForwarderImpl::RemoveAllAttributes(const String_t& host, const SelectionImpl& selection,
                                              const PolicyForwarder::OptionsImpl& options) const {
    QxMubTrc::BlockTrace_t block(GetMessageBlockTrace(), 9, "Remove all policy attributes.", __FILE__, __LINE__);
    Info("Remove all attributes operation for host '" + host + SelectionPart(selection));
    SendSelection(RP::kModeRemoveAllAttributes, host, String_t(""), selection, options);
    Info("Remove all attributes operation successful.");
}

void PolicyForwarderImpl::Notify(const String_t& host, const String_t& targetId) const {
    QxMubTrc::BlockTrace_t block(GetMessageBlockTrace(), 9, "Creating notify request.", __FILE__, __LINE__);
    Info("Notify operation, host " + host + "'.");
    PolicyForwarder::OptionsImpl options;
    options.SetTargetID(targetId);
    SendSelection(RP::kModeNotify, host, String_t(""), SelectionImpl(), options);
    Info("Notify operation successful.");
}

void PolicyForwarderImpl::ReinitCache(const String_t& host, const String_t& targetId) const {
    QxMubTrc::BlockTrace_t block(GetMessageBlockTrace(), 9, "Creating reinit cache request.", __FILE__, __LINE__);
    Info("Reinitialize cache operation, host " + host + "'.");
    PolicyForwarder::OptionsImpl options;
    options.SetTargetID(targetId);
    SendSelection(RP::kModeReinitCache, host, String_t(""), SelectionImpl(), options);
    Info("Reinitizalize operation successful.");
}

PolicyContainer PolicyForwarderImpl::List(const String_t& host, const SelectionImpl& selection,
                                          const String_t& targetId) const {
    QxMubTrc::BlockTrace_t block(GetMessageBlockTrace(), 9, "List operation", __FILE__, __LINE__);
    Info("List policy operation for host '" + host + SelectionPart(selection));
    PolicyContainer result =
        m_transport->SendListRequest(RP::kListMethod, RP::kListRequest, host, targetId, selection);
    Info("List policy operation successful.");
    return result;
}

}  // namespace QxConf
