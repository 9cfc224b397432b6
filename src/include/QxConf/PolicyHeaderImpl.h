#pragma once
// The in-memory form of a policy header file: ids, descriptive texts,
// status, owner, policy type, data files with their encodings, checksums
// and signatures, categories, attributes and the signer's certificate.
// Shared by reference count between PolicyHeader handles and the policy
// cache; it has no lock of its own. Copies are cheap: they share the values
// until one side changes them, and neither side ever sees the other's
// changes.
//
// A cache's header lends its values to lists (PolicyHeaderLender): while a
// list may read them, the header never writes them, it parks them with its
// lender and writes values of its own.
//
// Container id, version id, type id and type name are stored lower-cased;
// every other text keeps its case and is compared exactly. Texts start
// unset (null), the status starts "enabled".

#include <QxConf/PolicyAttributeImpl.h>
#include <QxConf/PolicyHeaderLender.h>

#include <QxMub/CharArray_t.h>
#include <QxMub/Export.h>
#include <QxMub/File_t.h>
#include <QxMub/RefCounted_t.h>
#include <QxMub/RefPtr_t.h>
#include <QxMub/String_t.h>

#include <atomic>
#include <cstdint>
#include <vector>

namespace QxMubXml { class XmlWriter_t; }

namespace QxConf {

class PolicyHeaderImpl : public QxMubRef::RefCounted_t {
public:
    // A new header without references: whoever keeps it takes the first.
    PolicyHeaderImpl();
    // Deletes an object no handle holds; held objects go with their last
    // release. Releases every attribute.
    ~PolicyHeaderImpl() override;
    PolicyHeaderImpl(const PolicyHeaderImpl&) = delete;
    PolicyHeaderImpl& operator=(const PolicyHeaderImpl&) = delete;
    // A new header with the same values and attribute objects of its own,
    // held by the answer alone (lists hand out copies of cached headers).
    // Costs one allocation: the values stay shared until either header
    // changes them (plus one per attribute when this header has handed out
    // attribute objects, which handles may have changed).
    QxMubRef::RefPtr_t<PolicyHeaderImpl> Copy() const;
    // Asks the processor to fetch what Copy and a list's Add read of this
    // header, ahead of the call: walking a cache too large for the processor
    // caches, a list otherwise waits on memory at every header.
    void Prefetch() const {
        __builtin_prefetch(m_body.Get(), 1);
        __builtin_prefetch(reinterpret_cast<const char*>(m_body.Get()) + 64);
    }

    // --- Ids and texts ---------------------------------------------------------
    QxMubStr::String_t GetContainerId() const { return m_body->containerId; }
    void SetContainerId(const QxMubStr::String_t& id) { Own().containerId = id.ToLower(); }
    QxMubStr::String_t GetVersionId() const { return m_body->versionId; }
    void SetVersionId(const QxMubStr::String_t& id) { Own().versionId = id.ToLower(); }
    QxMubStr::String_t GetName() const { return m_body->name; }
    void SetName(const QxMubStr::String_t& name) { Own().name = name; }
    QxMubStr::String_t GetVersion() const { return m_body->version; }
    void SetVersion(const QxMubStr::String_t& version) { Own().version = version; }
    QxMubStr::String_t GetDescription() const { return m_body->description; }
    void SetDescription(const QxMubStr::String_t& description) { Own().description = description; }
    QxMubStr::String_t GetOwner() const { return m_body->owner; }
    void SetOwner(const QxMubStr::String_t& owner) { Own().owner = owner; }
    QxMubStr::String_t GetTypeId() const { return m_body->typeId; }
    void SetTypeId(const QxMubStr::String_t& id) { Own().typeId = id.ToLower(); }
    QxMubStr::String_t GetTypeName() const { return m_body->typeName; }
    void SetTypeName(const QxMubStr::String_t& name) { Own().typeName = name.ToLower(); }
    QxMubStr::String_t GetTypeVersion() const { return m_body->typeVersion; }
    void SetTypeVersion(const QxMubStr::String_t& version) { Own().typeVersion = version; }

    // --- Status ----------------------------------------------------------------
    QxMubStr::String_t GetStatus() const { return m_body->status; }
    // Any text, stored as given (the reader keeps what the file says).
    void SetStatus(const QxMubStr::String_t& status) { Own().status = status; }
    // Any status but "enabled" and "disabled" makes both false.
    bool IsEnabled() const;
    bool IsDisabled() const;
    void SetEnabled();
    void SetDisabled();

    // --- Categories --------------------------------------------------------------
    int GetCategoryCount() const { return static_cast<int>(m_body->categories.size()); }
    // Bad index: QxMubMsg::IllegalArgumentError_t, catalog 14.
    QxMubStr::String_t GetCategory(int index) const;
    // False, nothing stored, for an empty text or one already there.
    bool SetCategory(const QxMubStr::String_t& category);
    // Removes every equal entry; false when none was there.
    bool RemoveCategory(const QxMubStr::String_t& category);
    void RemoveAllCategories();

    // --- Attributes ----------------------------------------------------------------
    int GetAttributesCount() const;
    // The header's own object, no reference taken. Bad index:
    // QxMubMsg::IllegalArgumentError_t, catalog 15. The first call makes
    // attribute objects of the header's own; several threads may make it
    // at once.
    PolicyAttributeImpl* GetAttribute(int index) const;
    // The name and value of attribute index without handing out its object
    // (cheaper for readers: a copied header shares them until then). Bad
    // index as for GetAttribute.
    QxMubStr::String_t GetAttributeName(int index) const;
    QxMubStr::String_t GetAttributeValue(int index) const;
    // Name checked (catalog 70, 71), name and value trimmed; false when the
    // pair is there already. A "version_id" attribute also fills an empty
    // version id.
    bool SetAttribute(const QxMubStr::String_t& name, const QxMubStr::String_t& value);
    // Both checked (catalog 70, 71), not trimmed; removes the first equal
    // pair; false when there is none.
    bool RemoveAttribute(const QxMubStr::String_t& name, const QxMubStr::String_t& value);
    void RemoveAllAttributes();

    // --- Data files ------------------------------------------------------------
    int GetDataFileCount() const { return static_cast<int>(m_body->dataFiles.size()); }
    // Each checked against its own list: catalog 16.
    QxMubStr::String_t GetDataFile(int index) const;
    QxMubStr::String_t GetDataFileEncoding(int index) const;
    QxMubStr::String_t GetDataFileChecksum(int index) const;
    // Appends the name with encoding "text/plain" and an unset checksum.
    void SetDataFile(const QxMubStr::String_t& name);
    // Appends the name; the encoding trimmed ("text/plain" when unset or
    // blank); the checksum as given.
    void SetDataFile(const QxMubStr::String_t& name, const QxMubStr::String_t& encoding,
                     const QxMubStr::String_t& checksum);
    // Replace the last entry; nothing happens on an empty list.
    void SetDataFileEncoding(const QxMubStr::String_t& encoding);
    void SetDataFileChecksum(const QxMubStr::String_t& checksum);

    // --- Signatures and certificate (Base64 text as stored in the file) ---------
    void AddSignature(const QxMubArray::CharArray_t& base64);
    void ClearSignatures() { Own().signatures.clear(); }
    int GetSignatureCount() const { return static_cast<int>(m_body->signatures.size()); }
    // The stored text of data file i's signature: catalog 35 when i names no
    // data file or the signature is missing.
    QxMubArray::CharArray_t GetSignatureText(int index) const;
    // The decoded bytes of data file i's signature: catalog 34 likewise.
    QxMubArray::CharArray_t GetSignature(int index) const;
    QxMubArray::CharArray_t GetCertificateText() const { return m_body->certificate; }
    void SetCertificate(const QxMubArray::CharArray_t& base64) { Own().certificate = base64; }
    // The decoded certificate bytes; empty for an empty certificate.
    QxMubArray::CharArray_t GetCertificate() const;

    // --- Data access and signing (PolicyDataAccess, PolicySigner) ----------------
    // Data file index after the security checks; see PolicyHeader::GetData.
    void GetData(int index, QxMubArray::CharArray_t& out) const;
    // Signs the data files beside a header file and rewrites it.
    static void SignData(const QxMubIo::File_t& headerFile);
    static void SignData(const QxMubIo::File_t& headerFile, const QxMubArray::CharArray_t& alias);

    // --- Reader support -----------------------------------------------------------
    // Every text (status included) becomes empty; signatures, certificate,
    // data files and categories are emptied. Attributes and the data-reading
    // flag are kept: the reader clears fresh headers only.
    void Clear();

    // Only the policy cache allows reading of policy data, when it takes the
    // header.
    void SetDataReadAllowed(bool allowed) { m_dataReadAllowed = allowed; }
    bool IsDataReadAllowed() const { return m_dataReadAllowed; }

    // --- Header file ----------------------------------------------------------
    // Reads a header file under the process-wide header-file mutex. The
    // mask waives checks of missing elements (PolicyXmlHandler::RequiredBit).
    // Errors: those of PolicyXmlParser::Parse with a file.
    static QxMubRef::RefPtr_t<PolicyHeaderImpl> Read(const QxMubIo::File_t& file);
    static QxMubRef::RefPtr_t<PolicyHeaderImpl> Read(const QxMubIo::File_t& file, unsigned long requiredMask);
    // Writes a new header file (empty signatures and certificate) under the
    // header-file mutex. A null file: QxMubMsg::IllegalArgumentError_t (53);
    // an existing one: QxMubIo::IOException_t (54), the file unchanged; one
    // that cannot be created: QxMubIo::FileNotFoundException_t (55). A file
    // that cannot be written completely is removed again and the failure
    // passes unchanged.
    static void Write(const QxMubIo::File_t& file, const PolicyHeaderImpl& header);
    // The whole document into a writer bound with encoding UTF-8; closes the
    // writer at the end. Every "signature" and the "certificate" are empty.
    void WriteXml(QxMubXml::XmlWriter_t& writer) const;

protected:
    void DeleteSelf() override;

private:
    QxMubArray::CharArray_t Decode(const QxMubArray::CharArray_t& base64) const;

    struct AttributeValues {
        QxMubStr::String_t name;
        QxMubStr::String_t value;
    };
    // The values of a header. A copy of a header shares its body with the
    // original until either of them changes: every change first takes a
    // body of its own (Own), so a shared body is never written. That keeps a
    // list copy readable on another thread while the cached original is
    // changed under the operation mutex. What a list reads of every header
    // comes first, next to the count.
    struct Values {
        QxMubStr::String_t containerId;
        QxMubStr::String_t name;
        QxMubStr::String_t typeName;
        QxMubStr::String_t status;
        QxMubStr::String_t versionId;
        QxMubStr::String_t version;
        QxMubStr::String_t description;
        QxMubStr::String_t owner;
        QxMubStr::String_t typeId;
        QxMubStr::String_t typeVersion;
        QxMubArray::CharArray_t certificate;
        std::vector<QxMubStr::String_t> dataFiles;
        std::vector<QxMubStr::String_t> dataFileEncodings;
        std::vector<QxMubStr::String_t> dataFileChecksums;
        std::vector<QxMubStr::String_t> categories;
        std::vector<QxMubArray::CharArray_t> signatures;
        // Stale once the header has handed out attribute objects.
        std::vector<AttributeValues> attributes;
    };
    // A count of its own rather than RefCounted_t's: IsShared must read it
    // with acquire order, so that a body the other holder has just let go
    // is written only after that holder's last read of it.
    class BodyCount {
    protected:
        mutable std::atomic<std::int32_t> m_refs{0};
    };
    class Body : private BodyCount, public Values {
    public:
        Body() = default;
        explicit Body(const Values& values) : Values(values) {}
        Body(const Body&) = delete;
        Body& operator=(const Body&) = delete;
        void AddRef() const { m_refs.fetch_add(1, std::memory_order_relaxed); }
        void Release() const {
            if (m_refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
        }
        bool IsShared() const { return m_refs.load(std::memory_order_acquire) > 1; }
    };
    // Each entry holds one reference on its attribute.
    using AttributeObjects = std::vector<QxMubRef::RefPtr_t<PolicyAttributeImpl>>;

    // A header sharing the body (Copy).
    explicit PolicyHeaderImpl(const QxMubRef::RefPtr_t<Body>& body);
    // The body, made this header's own first when another header shares it.
    QX_EXPORT Values& Own();

    // Before the body is written: values a list may have borrowed are parked
    // with the lender, which leaves the body shared.
    void KeepBorrowed();
    // A new header sharing the body, without attribute objects or lender.
    QxMubRef::RefPtr_t<PolicyHeaderImpl> Sharing() const;

    // The attribute objects once GetAttribute has handed one out, or null.
    AttributeObjects* HandedOut() const { return m_attributes.load(std::memory_order_acquire); }
    AttributeObjects& HandOut() const;
    void CheckAttributeIndex(int index) const;
    // The index of the first equal pair, or -1.
    int FindAttribute(const QxMubStr::String_t& name, const QxMubStr::String_t& value) const;

    QxMubRef::RefPtr_t<Body> m_body;
    // Owned; set once (by whichever thread's GetAttribute comes first) and
    // from then on the header's attributes, since handles can change them;
    // until then the body's attribute values are.
    mutable std::atomic<AttributeObjects*> m_attributes{nullptr};
    bool m_dataReadAllowed = false;
    // The lender of the cache this header lends its values from, and when
    // its body became its own (PolicyHeaderLender::Stamp).
    QxMubRef::RefPtr_t<PolicyHeaderLender> m_lender;
    std::uint64_t m_stamp = 0;

public:
    // --- Lending to lists (PolicyContainerImpl) ---------------------------------
    // The values a list borrows: opaque outside this class.
    using Lent = Body;
    // The header lends its values under lender from now on, unless it lends
    // them under another lender already.
    void JoinLender(PolicyHeaderLender& lender);
    // The header leaves lender's cache: values a list may read stay parked
    // with the lender. Nothing happens when it lends under another one.
    void LeaveLender(const PolicyHeaderLender& lender);
    // The lender the values may be borrowed under, or nullptr when they
    // cannot be (no lender, or attribute objects handed out, whose values
    // the body lacks).
    PolicyHeaderLender* LenderOf() const { return HandedOut() ? nullptr : m_lender.Get(); }
    // The values as they are now; a list keeps them under a lease of
    // LenderOf() taken before.
    const Lent& Lend() const { return *m_body; }
    // A header of its own sharing lent values (no reference on the lender).
    static QxMubRef::RefPtr_t<PolicyHeaderImpl> CopyOfLent(const Lent& values);
};

}  // namespace QxConf
