/*
 * Passes policy operations for a host from the public handle to the PolicyForwarderImpl behind it.
 * Impl() yields that object, and the public selection and option arguments are unwrapped with
 * GetImpl() on the way. Overloads without options supply the defaults, so both forms end in the
 * same implementation method. Argument checks and sending are left to the implementation, and its
 * exceptions pass through unchanged, as nothing is caught here.
 */
#include <QxConf/PolicyForwarder.h>

#include <QxConf/PolicyForwarderImpl.h>
#include <QxConf/Trace.h>

#include "HandleGuard.h"

#include <QxMub/BlockTrace_t.h>

namespace QxConf {

using QxMubStr::String_t;

namespace {

// The options of an overload without options: notify on, target id "".
const PolicyForwarder::OptionsImpl& DefaultOptions() {
    // Built once, on the first call, and thread-safe by the language rules for local statics. It
    // is const because all the overloads without options share it; a caller that needs another
    // target id must bring its own options.
    static const PolicyForwarder::OptionsImpl options;
    return options;
}

}  // namespace

PolicyForwarder::PolicyForwarder() : m_impl(new PolicyForwarderImpl()) {}
PolicyForwarder::PolicyForwarder(const QxTlkMsg::Messenger& messenger) : m_impl(new PolicyForwarderImpl(messenger)) {}
// Wraps an implementation that already exists instead of creating one.
PolicyForwarder::PolicyForwarder(PolicyForwarderImpl* impl) : m_impl(impl) {}
// Copying copies m_impl and nothing else. Copy and destruction are defined here, where
// PolicyForwarderImpl is a complete type, rather than in each file that uses the handle.
PolicyForwarder::PolicyForwarder(const PolicyForwarder& other) = default;
PolicyForwarder& PolicyForwarder::operator=(const PolicyForwarder& other) = default;
PolicyForwarder::~PolicyForwarder() = default;

// The one place where the held pointer becomes a reference; the text tells HandleTarget which kind
// of handle is meant. The reference is not const although the method is: a const handle does not
// make its implementation const.
PolicyForwarderImpl& PolicyForwarder::Impl() const { return HandleTarget(m_impl.Get(), "policy forwarder"); }

QxTlkMsg::Messenger PolicyForwarder::GetTlkMessenger() const { return Impl().GetTlkMessenger(); }

// Install has its own option type, so DefaultOptions() does not fit here. The temporary lives
// until the call it is passed to has returned, which is long enough for the reference taken from
// it.
void PolicyForwarder::Install(const String_t& host, const QxMubIo::File_t& headerFile) const {
    Install(host, headerFile, InstallOptions());
}
void PolicyForwarder::Install(const String_t& host, const QxMubIo::File_t& headerFile,
                              const InstallOptions& options) const {
    Impl().Install(host, headerFile, options.GetImpl());
}

// This form and the one with options differ only in the last argument, and the same holds for the
// pairs that follow. A change to one of a pair normally belongs in the other too.
void PolicyForwarder::Remove(const String_t& host, const Selection& selection) const {
    Impl().Remove(host, selection.GetImpl(), DefaultOptions());
}
void PolicyForwarder::Remove(const String_t& host, const Selection& selection, const Options& options) const {
    Impl().Remove(host, selection.GetImpl(), options.GetImpl());
}

void PolicyForwarder::Enable(const String_t& host, const Selection& selection) const {
    Impl().Enable(host, selection.GetImpl(), DefaultOptions());
}
void PolicyForwarder::Enable(const String_t& host, const Selection& selection, const Options& options) const {
    Impl().Enable(host, selection.GetImpl(), options.GetImpl());
}

void PolicyForwarder::Disable(const String_t& host, const Selection& selection) const {
    Impl().Disable(host, selection.GetImpl(), DefaultOptions());
}
void PolicyForwarder::Disable(const String_t& host, const Selection& selection, const Options& options) const {
    Impl().Disable(host, selection.GetImpl(), options.GetImpl());
}

// The category is handed on as it came. Trimming and the refusal of a blank one happen in the
// implementation, so both overloads get them.
void PolicyForwarder::AddCategory(const String_t& host, const String_t& category, const Selection& selection) const {
    Impl().AddCategory(host, category, selection.GetImpl(), DefaultOptions());
}
void PolicyForwarder::AddCategory(const String_t& host, const String_t& category, const Selection& selection,
                                  const Options& options) const {
    Impl().AddCategory(host, category, selection.GetImpl(), options.GetImpl());
}

void PolicyForwarder::RemoveCategory(const String_t& host, const String_t& category,
                                     const Selection& selection) const {
    Impl().RemoveCategory(host, category, selection.GetImpl(), DefaultOptions());
}
void PolicyForwarder::RemoveCategory(const String_t& host, const String_t& category, const Selection& selection,
                                     const Options& options) const {
    Impl().RemoveCategory(host, category, selection.GetImpl(), options.GetImpl());
}

void PolicyForwarder::RemoveAllCategories(const String_t& host, const Selection& selection) const {
    // This block stays open until the method returns and so encloses the block the implementation
    // opens. The trace shows two nested levels here, but one when the caller passes options.
    QxMubTrc::BlockTrace_t block(GetMessageBlockTrace(), 9, "Remove all categories (using default options).",
                                 __FILE__, __LINE__);
    Impl().RemoveAllCategories(host, selection.GetImpl(), DefaultOptions());
}
void PolicyForwarder::RemoveAllCategories(const String_t& host, const Selection& selection,
                                          const Options& options) const {
    Impl().RemoveAllCategories(host, selection.GetImpl(), options.GetImpl());
}

// The owner comes before the selection here and in the implementation. Host and owner are both
// strings, so the compiler would not notice if they were swapped.
void PolicyForwarder::SetOwner(const String_t& host, const String_t& owner, const Selection& selection) const {
    Impl().SetOwner(host, owner, selection.GetImpl(), DefaultOptions());
}
void PolicyForwarder::SetOwner(const String_t& host, const String_t& owner, const Selection& selection,
                               const Options& options) const {
    Impl().SetOwner(host, owner, selection.GetImpl(), options.GetImpl());
}

void PolicyForwarder::AddAttribute(const String_t& host, const String_t& name, const String_t& value,
                                   const Selection& selection) const {
    // Encloses the implementation's own block, which marks in the trace that the default options
    // were used.
    QxMubTrc::BlockTrace_t block(GetMessageBlockTrace(), 9, "Add policy attribute (using default options).",
                                 __FILE__, __LINE__);
    // Name and value stay separate up to this call; the implementation checks the name and joins
    // the two with "=".
    Impl().AddAttribute(host, name, value, selection.GetImpl(), DefaultOptions());
}
void PolicyForwarder::AddAttribute(const String_t& host, const String_t& name, const String_t& value,
                                   const Selection& selection, const Options& options) const {
    Impl().AddAttribute(host, name, value, selection.GetImpl(), options.GetImpl());
}

void PolicyForwarder::RemoveAttribute(const String_t& host, const String_t& name, const String_t& value,
                                      const Selection& selection) const {
    QxMubTrc::BlockTrace_t block(GetMessageBlockTrace(), 9, "Remove policy attribute (using default options).",
                                 __FILE__, __LINE__);
    // The implementation checks both name and value here, so either can make this call raise
    // before anything is sent.
    Impl().RemoveAttribute(host, name, value, selection.GetImpl(), DefaultOptions());
}
void PolicyForwarder::RemoveAttribute(const String_t& host, const String_t& name, const String_t& value,
                                      const Selection& selection, const Options& options) const {
    Impl().RemoveAttribute(host, name, value, selection.GetImpl(), options.GetImpl());
}

void PolicyForwarder::RemoveAllAttributes(const String_t& host, const Selection& selection) const {
    Impl().RemoveAllAttributes(host, selection.GetImpl(), DefaultOptions());
}
void PolicyForwarder::RemoveAllAttributes(const String_t& host, const Selection& selection,
                                          const Options& options) const {
    Impl().RemoveAllAttributes(host, selection.GetImpl(), options.GetImpl());
}

// The empty target id is the same one that the default options carry.
void PolicyForwarder::Notify(const String_t& host) const { Impl().Notify(host, String_t("")); }
void PolicyForwarder::Notify(const String_t& host, const String_t& targetId) const { Impl().Notify(host, targetId); }

// Listing takes a target id instead of an options object, and an empty one if the caller names
// none. The result is returned by value.
PolicyContainer PolicyForwarder::List(const String_t& host, const Selection& selection) const {
    return Impl().List(host, selection.GetImpl(), String_t(""));
}
PolicyContainer PolicyForwarder::List(const String_t& host, const Selection& selection,
                                      const String_t& targetId) const {
    return Impl().List(host, selection.GetImpl(), targetId);
}

}  // namespace QxConf
