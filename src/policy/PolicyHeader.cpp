/*
 * Gives callers a handle to a policy header and forwards its work to a PolicyHeaderImpl. Calls
 * pass through Impl(), which turns the held pointer into a reference by way of HandleTarget. The
 * setters are const because they change the implementation and leave the handle itself as it was.
 * Reading builds a handle around the header the implementation has parsed, and writing passes the
 * implementation behind the handle on.
 */
#include <QxConf/PolicyHeader.h>

#include <QxConf/PolicyHeaderImpl.h>

#include "HandleGuard.h"

namespace QxConf {

using QxMubArray::CharArray_t;
using QxMubStr::String_t;

PolicyHeader::PolicyHeader() : m_impl(new PolicyHeaderImpl()) {}
PolicyHeader::PolicyHeader(PolicyHeaderImpl* impl) : m_impl(impl) {}
// Copies m_impl itself and does not go through PolicyHeaderImpl::Copy, which is what makes a
// header with separate values.
PolicyHeader::PolicyHeader(const PolicyHeader& other) = default;
PolicyHeader& PolicyHeader::operator=(const PolicyHeader& other) = default;
PolicyHeader::~PolicyHeader() = default;

PolicyHeaderImpl& PolicyHeader::Impl() const { return HandleTarget(m_impl.Get(), "policy header"); }

String_t PolicyHeader::GetContainerId() const { return Impl().GetContainerId(); }
void PolicyHeader::SetContainerId(const String_t& id) const { Impl().SetContainerId(id); }
String_t PolicyHeader::GetVersionId() const { return Impl().GetVersionId(); }
void PolicyHeader::SetVersionId(const String_t& id) const { Impl().SetVersionId(id); }
String_t PolicyHeader::GetTypeId() const { return Impl().GetTypeId(); }
void PolicyHeader::SetTypeId(const String_t& id) const { Impl().SetTypeId(id); }
String_t PolicyHeader::GetTypeName() const { return Impl().GetTypeName(); }
void PolicyHeader::SetTypeName(const String_t& name) const { Impl().SetTypeName(name); }
String_t PolicyHeader::GetName() const { return Impl().GetName(); }
void PolicyHeader::SetName(const String_t& name) const { Impl().SetName(name); }
String_t PolicyHeader::GetVersion() const { return Impl().GetVersion(); }
void PolicyHeader::SetVersion(const String_t& version) const { Impl().SetVersion(version); }
String_t PolicyHeader::GetDescription() const { return Impl().GetDescription(); }
void PolicyHeader::SetDescription(const String_t& description) const { Impl().SetDescription(description); }
String_t PolicyHeader::GetOwner() const { return Impl().GetOwner(); }
void PolicyHeader::SetOwner(const String_t& owner) const { Impl().SetOwner(owner); }
String_t PolicyHeader::GetTypeVersion() const { return Impl().GetTypeVersion(); }
void PolicyHeader::SetTypeVersion(const String_t& version) const { Impl().SetTypeVersion(version); }
String_t PolicyHeader::GetStatus() const { return Impl().GetStatus(); }
// Not simply the opposite of IsDisabled: each compares the status with its own word, so a header
// whose status was emptied by Clear answers false to both.
bool PolicyHeader::IsEnabled() const { return Impl().IsEnabled(); }
bool PolicyHeader::IsDisabled() const { return Impl().IsDisabled(); }
void PolicyHeader::SetEnabled() const { Impl().SetEnabled(); }
void PolicyHeader::SetDisabled() const { Impl().SetDisabled(); }
int PolicyHeader::GetCategoryCount() const { return Impl().GetCategoryCount(); }
String_t PolicyHeader::GetCategory(int index) const { return Impl().GetCategory(index); }
// Returns false, with the header unchanged, for an empty category or one that is already there.
bool PolicyHeader::SetCategory(const String_t& category) const { return Impl().SetCategory(category); }
int PolicyHeader::GetAttributesCount() const { return Impl().GetAttributesCount(); }
// The first call for a header makes it switch from plain attribute values to attribute objects, so
// a change made through the returned handle shows up in later reads and in the written file.
PolicyAttribute PolicyHeader::GetAttribute(int index) const {
    return PolicyAttribute(Impl().GetAttribute(index));
}
bool PolicyHeader::SetAttribute(const String_t& name, const String_t& value) const {
    return Impl().SetAttribute(name, value);
}
int PolicyHeader::GetDataFileCount() const { return Impl().GetDataFileCount(); }
String_t PolicyHeader::GetDataFile(int index) const { return Impl().GetDataFile(index); }
String_t PolicyHeader::GetDataFileEncoding(int index) const { return Impl().GetDataFileEncoding(index); }
String_t PolicyHeader::GetDataFileChecksum(int index) const { return Impl().GetDataFileChecksum(index); }
// Appends a file on every call. The two setters for encoding and checksum below change the file
// appended last, so they have to follow the call they belong to.
void PolicyHeader::SetDataFile(const String_t& name) const { Impl().SetDataFile(name); }
void PolicyHeader::SetDataFile(const String_t& name, const String_t& encoding, const String_t& checksum) const {
    Impl().SetDataFile(name, encoding, checksum);
}
void PolicyHeader::SetDataFileEncoding(const String_t& encoding) const {
    Impl().SetDataFileEncoding(encoding);
}
void PolicyHeader::SetDataFileChecksum(const String_t& checksum) const {
    Impl().SetDataFileChecksum(checksum);
}
CharArray_t PolicyHeader::GetSignature(int index) const { return Impl().GetSignature(index); }
CharArray_t PolicyHeader::GetCertificate() const { return Impl().GetCertificate(); }

// The temporary reference from Read lives until the end of the full expression, so the header
// still exists while the new handle is built from the raw pointer.
PolicyHeader PolicyHeader::Read(const QxMubIo::File_t& file) { return PolicyHeader(PolicyHeaderImpl::Read(file).Get()); }
PolicyHeader PolicyHeader::Read(const QxMubIo::File_t& file, unsigned long requiredMask) {
    return PolicyHeader(PolicyHeaderImpl::Read(file, requiredMask).Get());
}
void PolicyHeader::Write(const QxMubIo::File_t& file, const PolicyHeader& header) {
    PolicyHeaderImpl::Write(file, header.Impl());
}

}  // namespace QxConf
