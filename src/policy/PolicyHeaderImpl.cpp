/*
 * Keeps the values of a policy header in a body that several headers may share and that is copied
 * before it is written. Writes to the body go through Own, or in Clear through the same steps:
 * first care for a lender whose lists may still use the values, then part from a shared body.
 * Attributes have a second form: once GetAttribute has handed one out, a list of attribute objects
 * takes the place of the body's attribute values, so the attribute members ask HandedOut before
 * they look at the body. A bad index raises, while adding a duplicate or removing something absent
 * returns false.
 */
#include <QxConf/PolicyHeaderImpl.h>

#include <QxConf/Report.h>
#include <QxConf/SelectionContainer.h>
#include <QxConf/Trace.h>

#include <QxMub/Base64InputStream_t.h>
#include <QxMub/BlockTrace_t.h>
#include <QxMub/CharArrayInputStream_t.h>
#include <QxMub/CharArrayOutputStream_t.h>
#include <QxMub/IllegalArgumentError_t.h>
#include <QxMub/NumToStr.h>

#include <algorithm>
#include <memory>

namespace QxConf {

using QxMubArray::CharArray_t;
using QxMubStr::NumToStr;
using QxMubStr::String_t;

namespace {

const String_t kEnabled("enabled");
const String_t kDisabled("disabled");
const String_t kTextPlain("text/plain");
const String_t kVersionIdAttribute("version_id");
// Limits one round of the loop in Decode, not the size of the decoded result.
constexpr std::size_t kDecodeStep = 8192;

// The sign is tested before the cast to an unsigned type. With three entries, 0 to 2 pass, while
// -1 and 3 fail, and an empty list refuses every index.
template <typename List>
bool InRange(const List& list, int index) {
    return index >= 0 && static_cast<std::size_t>(index) < list.size();
}

// Index errors are logic errors of the caller: traced, then raised with the
// index as "%1"; the header stays as it was.
[[noreturn]] void RaiseIndex(unsigned number, int index, unsigned level) {
    Raise<QxMubMsg::IllegalArgumentError_t>(GetPolicyTrace(), ErrorMsg(number) << NumToStr(index), level);
}

String_t Trimmed(const String_t& text) {
    String_t copy(text);
    copy.Trim();
    return copy;
}

// A blank encoding such as "  " becomes "text/plain"; others are stored without the blanks around
// them.
String_t EncodingOrDefault(const String_t& encoding) {
    String_t trimmed = Trimmed(encoding);
    return trimmed.IsEmpty() ? kTextPlain : trimmed;
}

String_t BytesText(const CharArray_t& bytes) { return String_t(bytes); }

// The reference is taken before the setters run, so the object is released if one of them throws.
QxMubRef::RefPtr_t<PolicyAttributeImpl> NewAttribute(const String_t& name, const String_t& value) {
    QxMubRef::RefPtr_t<PolicyAttributeImpl> attribute(new PolicyAttributeImpl());
    attribute->SetName(name);
    attribute->SetValue(value);
    return attribute;
}

}  // namespace

// A new header counts as enabled until it is told otherwise.
PolicyHeaderImpl::PolicyHeaderImpl() : m_body(new Body()) { m_body->status = kEnabled; }

// Shares the body without copying it. Lender, attribute objects and the data read flag are not
// taken over; Copy adds what it needs itself.
PolicyHeaderImpl::PolicyHeaderImpl(const QxMubRef::RefPtr_t<Body>& body) : m_body(body) {}

PolicyHeaderImpl::~PolicyHeaderImpl() {
    QxMubTrc::BlockTrace_t block(GetPolicyBlockTrace(), 9, "Policy header implementation destructor.", __FILE__,
                                 __LINE__);
    // The atomic member is a plain pointer that owns its list, so the list is taken into a
    // unique_ptr here to be freed. It is null if no attribute was ever handed out.
    const std::unique_ptr<AttributeObjects> objects(m_attributes.load(std::memory_order_acquire));
    if (!objects) return;
    for (auto& attribute : *objects) {
        // The count has to be read before the Reset below, which empties the reference.
        Trace(GetPolicyTrace(), 25, [&] {
            return "# refcount: '" + NumToStr(attribute->GetRefCount()) + "' (for attributes) before release. ";
        });
        attribute.Reset();
    }
}

void PolicyHeaderImpl::DeleteSelf() { delete this; }

// Gives the values for writing. KeepBorrowed must come before the sharing test: if it parks a
// header, that header also holds the body, so the test succeeds and the write goes to a fresh copy
// while the lists keep the old values. A reference into the body taken before this call may point
// to the old body afterwards.
PolicyHeaderImpl::Values& PolicyHeaderImpl::Own() {
    if (m_lender) KeepBorrowed();
    // Another holder letting go at the same moment costs one needless copy.
    if (m_body->IsShared()) {
        m_body.Reset(new Body(static_cast<const Values&>(*m_body)));
        if (m_lender) m_lender->Changed();
    }
    return *m_body;
}

// Makes a second holder of the same body, used to keep borrowed values alive at the lender.
QxMubRef::RefPtr_t<PolicyHeaderImpl> PolicyHeaderImpl::Sharing() const {
    return QxMubRef::RefPtr_t<PolicyHeaderImpl>(new PolicyHeaderImpl(m_body));
}

// Called with a lender set, before the body is written. Nothing is parked if the lender's stamp
// has not moved since m_stamp was taken, as no list can have borrowed this body then.
void PolicyHeaderImpl::KeepBorrowed() {
    if (m_lender->MayBeBorrowed(m_stamp)) m_lender->Park(Sharing());
    // The body written from here on is one no list has borrowed yet.
    m_stamp = m_lender->Stamp();
}

// A header has one lender at a time: while it has one, further calls change nothing, even for a
// different lender.
void PolicyHeaderImpl::JoinLender(PolicyHeaderLender& lender) {
    if (m_lender) return;
    m_lender.Reset(&lender);
    m_stamp = lender.Stamp();
    lender.Changed();
}

// Does nothing unless the given lender is the current one. Values that may be borrowed are parked
// first, because once m_lender is reset a later write no longer looks after the lists.
void PolicyHeaderImpl::LeaveLender(const PolicyHeaderLender& lender) {
    if (m_lender.Get() != &lender) return;
    if (lender.MayBeBorrowed(m_stamp)) m_lender->Park(Sharing());
    m_lender->Changed();
    m_lender.Reset();
}

QxMubRef::RefPtr_t<PolicyHeaderImpl> PolicyHeaderImpl::CopyOfLent(const Lent& values) {
    // Shared values are never written (Own copies them first): the cast
    // only lets the copy hold its reference.
    const QxMubRef::RefPtr_t<Body> shared(const_cast<Body*>(&values));
    return QxMubRef::RefPtr_t<PolicyHeaderImpl>(new PolicyHeaderImpl(shared));
}

// --- Status ----------------------------------------------------------------------

bool PolicyHeaderImpl::IsEnabled() const { return m_body->status == kEnabled; }
bool PolicyHeaderImpl::IsDisabled() const { return m_body->status == kDisabled; }
void PolicyHeaderImpl::SetEnabled() { Own().status = kEnabled; }
void PolicyHeaderImpl::SetDisabled() { Own().status = kDisabled; }

// --- Categories ----------------------------------------------------------------

String_t PolicyHeaderImpl::GetCategory(int index) const {
    const auto& categories = m_body->categories;
    if (!InRange(categories, index)) RaiseIndex(14, index, 4);
    return categories[static_cast<std::size_t>(index)];
}

// The search runs on the body as it is, and Own is called only when there is something to add. An
// empty or repeated category therefore never costs a copy of a shared body.
bool PolicyHeaderImpl::SetCategory(const String_t& category) {
    if (category.IsEmpty()) return false;
    const auto& categories = m_body->categories;
    if (std::find(categories.begin(), categories.end(), category) != categories.end()) {
        Trace(GetPolicyTrace(), 26, [] { return String_t("Category name already set."); });
        return false;
    }
    Own().categories.push_back(category);
    return true;
}

// Looks first and calls Own only on a match, so that a failed removal leaves a shared body shared.
bool PolicyHeaderImpl::RemoveCategory(const String_t& category) {
    const auto& categories = m_body->categories;
    if (category.IsEmpty() || std::find(categories.begin(), categories.end(), category) == categories.end())
        return false;
    return std::erase(Own().categories, category) > 0;
}

void PolicyHeaderImpl::RemoveAllCategories() {
    if (!m_body->categories.empty()) Own().categories.clear();
}

// --- Attributes ------------------------------------------------------------------

int PolicyHeaderImpl::GetAttributesCount() const {
    // A list that was handed out counts even when it is empty: after all objects are removed the
    // answer is 0, whatever the body still holds.
    const AttributeObjects* objects = HandedOut();
    return static_cast<int>(objects ? objects->size() : m_body->attributes.size());
}

void PolicyHeaderImpl::CheckAttributeIndex(int index) const {
    if (index < 0 || index >= GetAttributesCount()) RaiseIndex(15, index, 4);
}

// Builds the attribute objects on first use and returns the same list afterwards. It is const and
// may be entered by several threads, so the finished list is published with one atomic exchange,
// and the loser's list is freed by its unique_ptr.
PolicyHeaderImpl::AttributeObjects& PolicyHeaderImpl::HandOut() const {
    if (AttributeObjects* objects = HandedOut()) return *objects;
    auto made = std::make_unique<AttributeObjects>();
    made->reserve(m_body->attributes.size());
    for (const AttributeValues& values : m_body->attributes) made->push_back(NewAttribute(values.name, values.value));
    AttributeObjects* expected = nullptr;
    // A thread that comes second uses the first one's objects.
    if (!m_attributes.compare_exchange_strong(expected, made.get(), std::memory_order_acq_rel))
        return *expected;
    // The values cannot be lent any more.
    if (m_lender) m_lender->Changed();
    // Ownership passes to m_attributes only after the exchange has succeeded; the destructor frees
    // the list.
    return *made.release();
}

QxMubRef::RefPtr_t<PolicyHeaderImpl> PolicyHeaderImpl::Copy() const {
    QxMubRef::RefPtr_t<PolicyHeaderImpl> copy(new PolicyHeaderImpl(m_body));
    // Attribute objects handed out can have been changed through handles:
    // the copy gets objects of its own with their values (the shared body's
    // attribute values are stale then).
    if (const AttributeObjects* objects = HandedOut()) {
        auto own = std::make_unique<AttributeObjects>();
        own->reserve(objects->size());
        for (const auto& attribute : *objects) own->push_back(NewAttribute(attribute->GetName(), attribute->GetValue()));
        copy->m_attributes.store(own.release(), std::memory_order_release);
    }
    copy->m_dataReadAllowed = m_dataReadAllowed;
    return copy;
}

// Returns a plain pointer to an object the header's own list refers to. The index is checked
// first, so a bad one raises without switching the header to attribute objects.
PolicyAttributeImpl* PolicyHeaderImpl::GetAttribute(int index) const {
    CheckAttributeIndex(index);
    return HandOut()[static_cast<std::size_t>(index)].Get();
}

String_t PolicyHeaderImpl::GetAttributeName(int index) const {
    CheckAttributeIndex(index);
    const auto i = static_cast<std::size_t>(index);
    const AttributeObjects* objects = HandedOut();
    return objects ? (*objects)[i]->GetName() : m_body->attributes[i].name;
}

String_t PolicyHeaderImpl::GetAttributeValue(int index) const {
    CheckAttributeIndex(index);
    const auto i = static_cast<std::size_t>(index);
    const AttributeObjects* objects = HandedOut();
    return objects ? (*objects)[i]->GetValue() : m_body->attributes[i].value;
}

// Gives the position of the first attribute whose name and value both match, or -1. The same name
// with another value is a different attribute, so a name can occur several times.
int PolicyHeaderImpl::FindAttribute(const String_t& name, const String_t& value) const {
    for (int i = 0, n = GetAttributesCount(); i < n; ++i)
        if (GetAttributeName(i) == name && GetAttributeValue(i) == value) return i;
    return -1;
}

// Adds a name and value pair after trimming both. Trimming comes before the search, so a pair that
// differs only in outer blanks counts as already set.
bool PolicyHeaderImpl::SetAttribute(const String_t& name, const String_t& value) {
    QxMubTrc::BlockTrace_t block(GetPolicyBlockTrace(), 9, "Set attribute", __FILE__, __LINE__);
    SelectionContainer::CheckAttributeParameter(name);
    const String_t trimmedName = Trimmed(name);
    const String_t trimmedValue = Trimmed(value);
    if (FindAttribute(trimmedName, trimmedValue) >= 0) {
        Trace(GetPolicyTrace(), 26, [] { return String_t("Attribute name value pair already set."); });
        return false;
    }
    // Once objects were handed out, the new attribute goes to their list and the body is not
    // written, hence no Own on that branch.
    if (AttributeObjects* objects = HandedOut())
        objects->push_back(NewAttribute(trimmedName, trimmedValue));
    else
        Own().attributes.push_back(AttributeValues{trimmedName, trimmedValue});
    // A version_id attribute also fills an empty version ID: SetAttribute("version_id", " 7 ")
    // stores the value "7" and sets the ID to "7". An ID that is already set stays.
    if (trimmedName == kVersionIdAttribute && m_body->versionId.IsEmpty()) SetVersionId(trimmedValue);
    return true;
}

// The pair is compared exactly as passed, without the trimming SetAttribute does.
bool PolicyHeaderImpl::RemoveAttribute(const String_t& name, const String_t& value) {
    QxMubTrc::BlockTrace_t block(GetPolicyBlockTrace(), 9, "Remove attribute", __FILE__, __LINE__);
    SelectionContainer::CheckAttributeParameter(name);
    SelectionContainer::CheckAttributeParameter(value);
    const int found = FindAttribute(name, value);
    if (found < 0) return false;
    if (AttributeObjects* objects = HandedOut()) {
        // The position from FindAttribute fits both forms, as it was counted over the same list
        // that is erased from here.
        objects->erase(objects->begin() + found);
    } else {
        std::vector<AttributeValues>& values = Own().attributes;
        values.erase(values.begin() + found);
    }
    return true;
}

void PolicyHeaderImpl::RemoveAllAttributes() {
    // The body's old attribute values can stay, since the emptied object list keeps taking
    // precedence over them.
    if (AttributeObjects* objects = HandedOut())
        objects->clear();
    else if (!m_body->attributes.empty())
        Own().attributes.clear();
}

// --- Data files ----------------------------------------------------------------

String_t PolicyHeaderImpl::GetDataFile(int index) const {
    const auto& files = m_body->dataFiles;
    if (!InRange(files, index)) RaiseIndex(16, index, 28);
    return files[static_cast<std::size_t>(index)];
}

String_t PolicyHeaderImpl::GetDataFileEncoding(int index) const {
    const auto& encodings = m_body->dataFileEncodings;
    if (!InRange(encodings, index)) RaiseIndex(16, index, 28);
    return encodings[static_cast<std::size_t>(index)];
}

String_t PolicyHeaderImpl::GetDataFileChecksum(int index) const {
    const auto& checksums = m_body->dataFileChecksums;
    if (!InRange(checksums, index)) RaiseIndex(16, index, 28);
    return checksums[static_cast<std::size_t>(index)];
}

// The three lists run in parallel, so each new file adds one entry to each of them. Without that,
// an index would pair a file with another file's encoding or checksum.
void PolicyHeaderImpl::SetDataFile(const String_t& name) {
    Values& values = Own();
    values.dataFiles.push_back(name);
    values.dataFileEncodings.push_back(kTextPlain);
    values.dataFileChecksums.push_back(String_t::Null());
}

void PolicyHeaderImpl::SetDataFile(const String_t& name, const String_t& encoding, const String_t& checksum) {
    Values& values = Own();
    values.dataFiles.push_back(name);
    values.dataFileEncodings.push_back(EncodingOrDefault(encoding));
    values.dataFileChecksums.push_back(checksum);
}

// Changes the file added last; with no file yet the call has no effect. After adding two files, a
// blank encoding sets the second one to "text/plain".
void PolicyHeaderImpl::SetDataFileEncoding(const String_t& encoding) {
    if (!m_body->dataFileEncodings.empty()) Own().dataFileEncodings.back() = EncodingOrDefault(encoding);
}

void PolicyHeaderImpl::SetDataFileChecksum(const String_t& checksum) {
    if (!m_body->dataFileChecksums.empty()) Own().dataFileChecksums.back() = checksum;
}

// --- Signatures and certificate --------------------------------------------------

void PolicyHeaderImpl::AddSignature(const CharArray_t& base64) { Own().signatures.push_back(base64); }

// Returns the signature still in Base64. The index must fit both the files and the signatures:
// with two files and one signature, 0 works and 1 raises.
CharArray_t PolicyHeaderImpl::GetSignatureText(int index) const {
    const Values& values = *m_body;
    if (!InRange(values.dataFiles, index) || !InRange(values.signatures, index)) RaiseIndex(35, index, 28);
    return values.signatures[static_cast<std::size_t>(index)];
}

// Has the same index rule as GetSignatureText, but returns the decoded bytes.
CharArray_t PolicyHeaderImpl::GetSignature(int index) const {
    QxMubTrc::BlockTrace_t block(GetPolicyBlockTrace(), 9, "GetSignature", __FILE__, __LINE__);
    const Values& values = *m_body;
    if (!InRange(values.dataFiles, index) || !InRange(values.signatures, index)) RaiseIndex(34, index, 28);
    const CharArray_t& text = values.signatures[static_cast<std::size_t>(index)];
    Trace(GetPolicyTrace(), 25, [&] {
        return "Decoding signature from policy header file for policy data. '" + BytesText(text) + "'";
    });
    return Decode(text);
}

CharArray_t PolicyHeaderImpl::GetCertificate() const {
    QxMubTrc::BlockTrace_t block(GetPolicyBlockTrace(), 9, "GetCertificate", __FILE__, __LINE__);
    const CharArray_t& certificate = m_body->certificate;
    // A header without a certificate gives an empty array, not an error.
    if (certificate.IsEmpty()) return CharArray_t();
    Trace(GetPolicyTrace(), 25, [&] { return "Decoding policy certificate '" + BytesText(certificate) + "'"; });
    CharArray_t bytes = Decode(certificate);
    Trace(GetPolicyTrace(), 25, [&] { return "Decoded policy certificate '" + BytesText(bytes) + "'"; });
    return bytes;
}

// Pulls the text through a Base64 stream in steps, so the decoded size need not be known
// beforehand.
CharArray_t PolicyHeaderImpl::Decode(const CharArray_t& base64) const {
    QxMubIo::CharArrayInputStream_t text(base64);
    QxMubIo::Base64InputStream_t decoder(text);
    QxMubIo::CharArrayOutputStream_t bytes;
    CharArray_t buffer;
    buffer.Resize(kDecodeStep);
    // Only the n bytes reported by Read are written, as the last round may fill just part of the
    // buffer. Zero or a negative count ends the loop.
    for (long n; (n = decoder.Read(buffer)) > 0;) bytes.Write(buffer.Data(), static_cast<std::size_t>(n));
    decoder.Close();
    bytes.Close();
    return bytes.ToCharArray();
}

// --- Reader support ------------------------------------------------------------

void PolicyHeaderImpl::Clear() {
    // Only the attributes are kept: a shared body is left to its other
    // holders rather than copied.
    if (m_lender) KeepBorrowed();
    if (m_body->IsShared()) {
        QxMubRef::RefPtr_t<Body> fresh(new Body());
        // Taken from the shared body before m_body is replaced. Attribute objects already handed
        // out are not touched by Clear.
        fresh->attributes = m_body->attributes;
        m_body = std::move(fresh);
        if (m_lender) m_lender->Changed();
    }
    // By now this header is the body's only holder, so it can be written without Own.
    Values& values = *m_body;
    values.signatures.clear();
    // The status is emptied too, so a cleared header is neither enabled nor disabled until a
    // status is set.
    for (String_t* text : {&values.containerId, &values.versionId, &values.name, &values.version,
                           &values.description, &values.status, &values.owner, &values.typeId, &values.typeName,
                           &values.typeVersion})
        *text = String_t("");
    values.certificate.Clear();
    values.dataFiles.clear();
    values.dataFileEncodings.clear();
    values.dataFileChecksums.clear();
    values.categories.clear();
}

}  // namespace QxConf
