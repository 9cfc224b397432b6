#pragma once
// Shared handle on one policy header (see PolicyHeaderImpl for the fields
// and their rules). Copies share the header: a setter changes it for every
// holder. Getters answer copies.

#include <QxConf/PolicyAttribute.h>

#include <QxMub/CharArray_t.h>
#include <QxMub/Export.h>
#include <QxMub/File_t.h>
#include <QxMub/RefPtr_t.h>
#include <QxMub/String_t.h>

namespace QxConf {

class PolicyHeaderImpl;

class QX_EXPORT PolicyHeader {
public:
    // A new empty header: texts unset, status "enabled".
    PolicyHeader();
    // Shares impl and takes a reference on it when it is not null (the
    // reader's and the policy cache's headers).
    explicit PolicyHeader(PolicyHeaderImpl* impl);
    // Assignment takes the new reference before it releases the old one, so
    // assigning a handle to itself changes nothing.
    PolicyHeader(const PolicyHeader& other);
    PolicyHeader& operator=(const PolicyHeader& other);
    ~PolicyHeader();

    // Stored lower-cased.
    QxMubStr::String_t GetContainerId() const;
    void SetContainerId(const QxMubStr::String_t& id) const;
    QxMubStr::String_t GetVersionId() const;
    void SetVersionId(const QxMubStr::String_t& id) const;
    QxMubStr::String_t GetTypeId() const;
    void SetTypeId(const QxMubStr::String_t& id) const;
    QxMubStr::String_t GetTypeName() const;
    void SetTypeName(const QxMubStr::String_t& name) const;

    // Stored as given.
    QxMubStr::String_t GetName() const;
    void SetName(const QxMubStr::String_t& name) const;
    QxMubStr::String_t GetVersion() const;
    void SetVersion(const QxMubStr::String_t& version) const;
    QxMubStr::String_t GetDescription() const;
    void SetDescription(const QxMubStr::String_t& description) const;
    QxMubStr::String_t GetOwner() const;
    void SetOwner(const QxMubStr::String_t& owner) const;
    QxMubStr::String_t GetTypeVersion() const;
    void SetTypeVersion(const QxMubStr::String_t& version) const;

    QxMubStr::String_t GetStatus() const;
    bool IsEnabled() const;
    bool IsDisabled() const;
    void SetEnabled() const;
    void SetDisabled() const;

    int GetCategoryCount() const;
    QxMubStr::String_t GetCategory(int index) const;             // catalog 14
    bool SetCategory(const QxMubStr::String_t& category) const;

    int GetAttributesCount() const;
    PolicyAttribute GetAttribute(int index) const;                // catalog 15; shares the attribute
    bool SetAttribute(const QxMubStr::String_t& name, const QxMubStr::String_t& value) const;  // 70, 71

    int GetDataFileCount() const;
    QxMubStr::String_t GetDataFile(int index) const;              // catalog 16
    QxMubStr::String_t GetDataFileEncoding(int index) const;      // catalog 16
    QxMubStr::String_t GetDataFileChecksum(int index) const;      // catalog 16
    void SetDataFile(const QxMubStr::String_t& name) const;
    void SetDataFile(const QxMubStr::String_t& name, const QxMubStr::String_t& encoding,
                     const QxMubStr::String_t& checksum) const;
    void SetDataFileEncoding(const QxMubStr::String_t& encoding) const;
    void SetDataFileChecksum(const QxMubStr::String_t& checksum) const;

    QxMubArray::CharArray_t GetSignature(int index) const;        // decoded; catalog 34
    QxMubArray::CharArray_t GetCertificate() const;               // decoded

    // Reads a header file; the mask waives checks of missing elements
    // (PolicyXmlHandler::RequiredBit). See PolicyHeaderImpl::Read.
    static PolicyHeader Read(const QxMubIo::File_t& file);
    static PolicyHeader Read(const QxMubIo::File_t& file, unsigned long requiredMask);
    // Writes a new header file; see PolicyHeaderImpl::Write.
    static void Write(const QxMubIo::File_t& file, const PolicyHeader& header);

    // The whole content of data file index, handed out only after the
    // policy's certificate and the file's signature passed the node's
    // security checks; only headers of a policy cache may hand out data.
    // A failed check raises QxSecCore::SecCoreException with the unverified
    // content already in out; any other failure leaves out as it was.
    void GetData(int index, QxMubArray::CharArray_t& out) const;
    // The same; then encoding := the data file's encoding.
    void GetData(int index, QxMubArray::CharArray_t& out, QxMubStr::String_t& encoding) const;

    // Signs the data files that lie beside a header file with the key store
    // entry of "CORE_ID" of "sec.core", or of the given alias, and rewrites
    // the header file with the signatures and the certificate.
    static void SignData(const QxMubIo::File_t& headerFile);
    static void SignData(const QxMubIo::File_t& headerFile, const QxMubArray::CharArray_t& alias);

    // The shared header, for the library's own classes (cache, writer, SOAP
    // arguments); null only for a handle made from a null pointer.
    PolicyHeaderImpl* GetImpl() const { return m_impl.Get(); }

private:
    PolicyHeaderImpl& Impl() const;

    QxMubRef::RefPtr_t<PolicyHeaderImpl> m_impl;
};

}  // namespace QxConf
