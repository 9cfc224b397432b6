/*
 * Checks the policy header in memory: counted handles over a shared implementation, and the rules
 * for its texts, status, categories, attributes, data files and signatures. Tests mostly set and
 * read through a handle and use GetImpl for removal, raw signature texts and clearing; both routes
 * act on the same object, so a change made through one shows in the other. Refused arguments and
 * bad indexes are told apart by their message numbers, while a failed decode is checked by
 * exception type. The tests build their own headers and do not depend on each other's order.
 */
#include <QxConf/PolicyAttributeImpl.h>
#include <QxConf/PolicyHeader.h>
#include <QxConf/PolicyHeaderImpl.h>

#include <QxMub/IOException_t.h>
#include <QxMub/IllegalArgumentError_t.h>
#include <QxMub/IllegalStateError_t.h>

#include "ExpectMessage.h"
#include "SelfAssign.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace {

using QxConf::PolicyAttribute;
using QxConf::PolicyAttributeImpl;
using QxConf::PolicyHeader;
using QxConf::PolicyHeaderImpl;
using QxMubStr::String_t;

// A header implementation that tells when it is deleted.
class ProbeHeader : public PolicyHeaderImpl {
public:
    explicit ProbeHeader(bool& deleted) : m_deleted(deleted) {}
    // The override compiles only because the base destructor is virtual, so a delete through a
    // PolicyHeaderImpl pointer also reaches this line.
    ~ProbeHeader() override { m_deleted = true; }

private:
    bool& m_deleted;
};

// --- Handle semantics -------------------------------------------------------------

TEST(PolicyHeaderHandle, CopiesShareAndSettersReachEveryHolder) {
    const PolicyHeader a;
    const PolicyHeader b(a);
    // Starts with a header of its own, which the assignment below gives up in favour of the one a
    // holds.
    PolicyHeader c;
    c = a;
    a.SetName("shared");
    EXPECT_EQ(b.GetName(), String_t("shared"));
    EXPECT_EQ(c.GetName(), String_t("shared"));
    EXPECT_EQ(a.GetImpl(), c.GetImpl());
    // One reference each for a, b and c. GetImpl itself adds none, or the count would be higher.
    EXPECT_EQ(a.GetImpl()->GetRefCount(), 3);
}

TEST(PolicyHeaderHandle, LastReleaseDeletesAndNotBefore) {
    bool deleted = false;
    {
        // The handle takes over the new object, so nothing here deletes it by hand.
        PolicyHeader outer(new ProbeHeader(deleted));
        EXPECT_EQ(outer.GetImpl()->GetRefCount(), 1);
        {
            // A scope of its own makes the copy end first: the count goes from 1 to 2 and back to
            // 1, and the header must survive that.
            PolicyHeader inner(outer);
            EXPECT_EQ(outer.GetImpl()->GetRefCount(), 2);
        }
        EXPECT_FALSE(deleted);
        EXPECT_EQ(outer.GetImpl()->GetRefCount(), 1);
    }
    EXPECT_TRUE(deleted);
}

TEST(PolicyHeaderHandle, AssignmentTakesTheNewReferenceBeforeReleasingTheOld) {
    bool deleted = false;
    PolicyHeader only(new ProbeHeader(deleted));
    only.SetName("kept");

    // Self-assignment of the only holder must not delete the header.
    PolicyHeader& alias = only;
    // With a count of 1, releasing first would drop it to 0 and delete the header that is about to
    // be taken. Going through the reference also avoids the warning compilers give for a plain
    // self-assignment.
    only = alias;
    EXPECT_FALSE(deleted);
    EXPECT_EQ(only.GetName(), String_t("kept"));
    EXPECT_EQ(only.GetImpl()->GetRefCount(), 1);

    // Assigning from a handle of another header releases the old one.
    bool otherDeleted = false;
    PolicyHeader other(new ProbeHeader(otherDeleted));
    // The old header goes from 1 to 0 and is deleted, while the new one goes from 1 to 2.
    only = other;
    EXPECT_TRUE(deleted);
    EXPECT_FALSE(otherDeleted);
    EXPECT_EQ(other.GetImpl()->GetRefCount(), 2);
}

TEST(PolicyHeaderHandle, HandleFromImplementationTakesTheFirstReference) {
    auto* impl = new PolicyHeaderImpl();
    // A bare implementation counts no holder yet. If it started at 1, the first handle would make
    // it 2 and the last release would never reach 0.
    EXPECT_EQ(impl->GetRefCount(), 0);
    PolicyHeader h(impl);
    EXPECT_EQ(impl->GetRefCount(), 1);
}

TEST(PolicyHeaderHandle, NullHandleRaisesInsteadOfCrashing) {
    // The cast gives the null the implementation's pointer type, so the constructor that takes an
    // implementation is chosen.
    const PolicyHeader empty(static_cast<PolicyHeaderImpl*>(nullptr));
    // GetImpl is the way to test for a null handle without an exception; the getter below raises.
    EXPECT_EQ(empty.GetImpl(), nullptr);
    EXPECT_THROW(empty.GetName(), QxMubMsg::IllegalStateError_t);
    const PolicyAttribute none(static_cast<PolicyAttributeImpl*>(nullptr));
    EXPECT_THROW(none.GetValue(), QxMubMsg::IllegalStateError_t);
}

TEST(PolicyAttributeHandle, NewAttributeIsEmptyAndCopiesShare) {
    PolicyAttribute a;
    EXPECT_EQ(a.GetName(), String_t(""));
    // Unlike the texts of a new header, which start as null, those of a new attribute start as
    // empty strings.
    EXPECT_FALSE(a.GetName().IsNull());
    EXPECT_EQ(a.GetValue(), String_t(""));
    PolicyAttribute b(a);
    PolicyAttribute c;
    c = b;
    QxTest::AssignToItself(c);
    EXPECT_EQ(c.GetName(), String_t(""));
}

// --- Texts --------------------------------------------------------------------------

struct TextField {
    const char* name;
    // Holds a pointer to a member function; the call passes the header as the object. The header
    // is const here, so a setter has to be a const member to fit.
    std::function<void(const PolicyHeader&, const String_t&)> set;
    std::function<String_t(const PolicyHeader&)> get;
    // True for the three ids and the type name, whose setters store the text in lower case.
    bool lowerCased;
};

// Shared by the test of the setters and the test of Clear, so a text field added here is covered
// by both.
std::vector<TextField> TextFields() {
    return {
        {"container id", &PolicyHeader::SetContainerId, &PolicyHeader::GetContainerId, true},
        {"version id", &PolicyHeader::SetVersionId, &PolicyHeader::GetVersionId, true},
        {"type id", &PolicyHeader::SetTypeId, &PolicyHeader::GetTypeId, true},
        {"type name", &PolicyHeader::SetTypeName, &PolicyHeader::GetTypeName, true},
        {"name", &PolicyHeader::SetName, &PolicyHeader::GetName, false},
        {"version", &PolicyHeader::SetVersion, &PolicyHeader::GetVersion, false},
        {"description", &PolicyHeader::SetDescription, &PolicyHeader::GetDescription, false},
        {"owner", &PolicyHeader::SetOwner, &PolicyHeader::GetOwner, false},
        {"type version", &PolicyHeader::SetTypeVersion, &PolicyHeader::GetTypeVersion, false},
    };
}

TEST(PolicyHeaderTexts, IdsAndTypeAreLowerCasedOtherTextsKeptAsGiven) {
    for (const TextField& f : TextFields()) {
        PolicyHeader h;
        // A text has three states: null for unset, empty, and filled. The steps below walk through
        // them and back, since null and empty must stay distinct.
        EXPECT_TRUE(f.get(h).IsNull()) << f.name << " starts unset";
        f.set(h, "MiXed Case-ID_1");
        EXPECT_EQ(f.get(h), String_t(f.lowerCased ? "mixed case-id_1" : "MiXed Case-ID_1")) << f.name;
        f.set(h, String_t());
        EXPECT_TRUE(f.get(h).IsNull()) << f.name << " unset again";
        f.set(h, "");
        EXPECT_FALSE(f.get(h).IsNull()) << f.name << " empty is not unset";
    }
}

TEST(PolicyHeaderStatus, NewHeaderIsEnabledAndOnlyTheTwoKnownTextsCount) {
    PolicyHeader h;
    EXPECT_EQ(h.GetStatus(), String_t("enabled"));
    EXPECT_EQ(h.GetDataFileCount(), 0);
    // Both flags are listed because one is not simply the opposite of the other: an unknown status
    // text gives false for both.
    struct Case { std::function<void(PolicyHeaderImpl&)> change; bool enabled; bool disabled; };
    const Case cases[] = {
        {[](PolicyHeaderImpl& i) { i.SetDisabled(); }, false, true},
        {[](PolicyHeaderImpl& i) { i.SetEnabled(); }, true, false},
        {[](PolicyHeaderImpl& i) { i.SetStatus(""); }, false, false},
        {[](PolicyHeaderImpl& i) { i.SetStatus("Enabled"); }, false, false},
        {[](PolicyHeaderImpl& i) { i.SetStatus("disabled"); }, false, true},
    };
    for (const Case& c : cases) {
        // The cases run in order on one header, so each change starts from the status the previous
        // one left.
        c.change(*h.GetImpl());
        EXPECT_EQ(h.IsEnabled(), c.enabled) << h.GetStatus();
        EXPECT_EQ(h.IsDisabled(), c.disabled) << h.GetStatus();
    }
}

// --- Categories ---------------------------------------------------------------------

TEST(PolicyHeaderCategories, EmptyAndDuplicateAreRefusedOthersKeptAsGiven) {
    PolicyHeader h;
    // With no categories even index 0 is out of range.
    ExpectThrowsNumber<QxMubMsg::IllegalArgumentError_t>([&] { h.GetCategory(0); }, 14);
    EXPECT_FALSE(h.SetCategory(""));
    EXPECT_FALSE(h.SetCategory(String_t()));
    // Blanks and case are kept, so the same text again is a duplicate, while web without blanks
    // counts as a different category.
    EXPECT_TRUE(h.SetCategory(" Web "));
    EXPECT_FALSE(h.SetCategory(" Web "));
    EXPECT_TRUE(h.SetCategory("web"));
    ASSERT_EQ(h.GetCategoryCount(), 2);
    EXPECT_EQ(h.GetCategory(0), String_t(" Web "));
    // Two entries are stored, so 0 and 1 are valid, and 2 is the first index past the end.
    ExpectThrowsNumber<QxMubMsg::IllegalArgumentError_t>([&] { h.GetCategory(2); }, 14);
    ExpectThrowsNumber<QxMubMsg::IllegalArgumentError_t>([&] { h.GetCategory(-1); }, 14);
}

TEST(PolicyHeaderCategories, RemoveMatchesExactlyAndReportsWhetherItRemoved) {
    PolicyHeader h;
    PolicyHeaderImpl& impl = *h.GetImpl();
    EXPECT_FALSE(impl.RemoveCategory("a")) << "empty list";
    impl.SetCategory("a");
    impl.SetCategory("b");
    EXPECT_FALSE(impl.RemoveCategory("")) << "empty text";
    EXPECT_FALSE(impl.RemoveCategory("c")) << "not there";
    EXPECT_FALSE(impl.RemoveCategory("A")) << "exact comparison";
    EXPECT_TRUE(impl.RemoveCategory("a"));
    ASSERT_EQ(impl.GetCategoryCount(), 1);
    // Removing the first entry closes the gap, so b moves from index 1 to index 0. Indexes taken
    // before a removal may no longer fit.
    EXPECT_EQ(impl.GetCategory(0), String_t("b"));
    impl.RemoveAllCategories();
    EXPECT_EQ(impl.GetCategoryCount(), 0);
}

// --- Attributes -----------------------------------------------------------------------

TEST(PolicyHeaderAttributes, StoredTrimmedOncePerPairSeveralValuesPerName) {
    PolicyHeader h;
    // Name and value are both trimmed before the duplicate check, which is why the next call,
    // without blanks, is refused as the same pair.
    EXPECT_TRUE(h.SetAttribute("  HARG ", " group1 "));
    EXPECT_FALSE(h.SetAttribute("HARG", "group1"));
    // The pair must be unique, not the name, so a second value for HARG becomes an entry of its
    // own.
    EXPECT_TRUE(h.SetAttribute("HARG", "group2"));
    EXPECT_TRUE(h.SetAttribute("empty", ""));
    ASSERT_EQ(h.GetAttributesCount(), 3);
    EXPECT_EQ(h.GetAttribute(0).GetName(), String_t("HARG"));
    EXPECT_EQ(h.GetAttribute(0).GetValue(), String_t("group1"));
    EXPECT_EQ(h.GetAttribute(1).GetValue(), String_t("group2"));
    EXPECT_EQ(h.GetAttribute(2).GetValue(), String_t(""));
    ExpectThrowsNumber<QxMubMsg::IllegalArgumentError_t>([&] { h.GetAttribute(3); }, 15);
    ExpectThrowsNumber<QxMubMsg::IllegalArgumentError_t>([&] { h.GetAttribute(-1); }, 15);
}

TEST(PolicyHeaderAttributes, BadNamesAreRefusedBeforeAnythingChanges) {
    struct Case { String_t name; unsigned number; };
    // The name of three blanks gets 70 like the empty and null ones, because it is judged after
    // trimming; an equals sign gets 71.
    const Case cases[] = {{"a=b", 71}, {"   ", 70}, {"", 70}, {String_t(), 70}};
    PolicyHeader h;
    for (const Case& c : cases)
        ExpectThrowsNumber<QxMubMsg::IllegalArgumentError_t>([&] { h.SetAttribute(c.name, "v"); }, c.number,
                                                              c.name.Str());
    // Four refused calls must leave no entry behind, so the check has to come before anything is
    // stored.
    EXPECT_EQ(h.GetAttributesCount(), 0);
    EXPECT_TRUE(h.SetAttribute("n", "a=b")) << "the value is not checked";
}

TEST(PolicyHeaderAttributes, VersionIdAttributeFillsOnlyAnEmptyVersionId) {
    PolicyHeader fresh;
    EXPECT_TRUE(fresh.SetAttribute("version_id", " ABC-1 "));
    // The version id gets the value trimmed and lower-cased, so " ABC-1 " arrives as abc-1. The
    // attribute is stored as well, as the count shows.
    EXPECT_EQ(fresh.GetVersionId(), String_t("abc-1"));
    EXPECT_EQ(fresh.GetAttributesCount(), 1);

    PolicyHeader versioned;
    versioned.SetVersionId("v1");
    // The call still succeeds and stores the attribute; only the version id keeps the value it
    // already had.
    EXPECT_TRUE(versioned.SetAttribute("version_id", "v2"));
    EXPECT_EQ(versioned.GetVersionId(), String_t("v1"));
    EXPECT_EQ(versioned.GetAttributesCount(), 1);
}

TEST(PolicyHeaderAttributes, RemoveChecksBothPartsAndMatchesExactly) {
    PolicyHeader h;
    PolicyHeaderImpl& impl = *h.GetImpl();
    // With valid arguments an empty list is no error; the result just says that nothing was
    // removed.
    EXPECT_FALSE(impl.RemoveAttribute("n", "v")) << "no attributes";
    h.SetAttribute("n", "v");
    h.SetAttribute("n", "w");
    // Removal checks the value as strictly as the name, whereas SetAttribute accepts an empty
    // value or one with an equals sign.
    ExpectThrowsNumber<QxMubMsg::IllegalArgumentError_t>([&] { impl.RemoveAttribute("n", ""); }, 70);
    ExpectThrowsNumber<QxMubMsg::IllegalArgumentError_t>([&] { impl.RemoveAttribute("n", "v=1"); }, 71);
    // Stored names are trimmed but the argument here is not, so a name with a leading blank never
    // matches.
    EXPECT_FALSE(impl.RemoveAttribute(" n", "v")) << "not trimmed";
    EXPECT_TRUE(impl.RemoveAttribute("n", "v"));
    ASSERT_EQ(h.GetAttributesCount(), 1);
    EXPECT_EQ(h.GetAttribute(0).GetValue(), String_t("w"));
}

TEST(PolicyHeaderAttributes, AttributeHandleOutlivesItsRemovalFromTheHeader) {
    PolicyHeader h;
    h.SetAttribute("name", "value");
    PolicyAttribute kept = h.GetAttribute(0);
    // One reference is held by the header's list and one by kept. Asking the implementation adds
    // none.
    EXPECT_EQ(h.GetImpl()->GetAttribute(0)->GetRefCount(), 2);
    // Drops the list's reference, so the count falls from 2 to 1 and kept alone keeps the
    // attribute alive.
    h.GetImpl()->RemoveAllAttributes();
    EXPECT_EQ(h.GetAttributesCount(), 0);
    EXPECT_EQ(kept.GetName(), String_t("name"));
    EXPECT_EQ(kept.GetValue(), String_t("value"));
}

// --- Data files ---------------------------------------------------------------------

TEST(PolicyHeaderDataFiles, EncodingDefaultsToTextPlain) {
    struct Case { String_t encoding; String_t stored; };
    const Case cases[] = {
        {"   ", "text/plain"}, {"", "text/plain"}, {String_t(), "text/plain"}, {" UTF-8 ", "UTF-8"},
    };
    for (const Case& c : cases) {
        PolicyHeader h;
        // The encoding is trimmed first and replaced by the default if nothing is left; the
        // checksum is stored with its blanks.
        h.SetDataFile("data.xml", c.encoding, " sum ");
        EXPECT_EQ(h.GetDataFileEncoding(0), c.stored) << c.encoding;
        EXPECT_EQ(h.GetDataFileChecksum(0), String_t(" sum ")) << "checksum kept as given";
    }
    PolicyHeader plain;
    plain.SetDataFile("a.txt");
    EXPECT_EQ(plain.GetDataFile(0), String_t("a.txt"));
    EXPECT_EQ(plain.GetDataFileEncoding(0), String_t("text/plain"));
    // A checksum that was not given stays null, which differs from one given as an empty text.
    EXPECT_TRUE(plain.GetDataFileChecksum(0).IsNull());
}

TEST(PolicyHeaderDataFiles, LastEntrySettersChangeOnlyTheLastAndNothingOnAnEmptyHeader) {
    PolicyHeader empty;
    // These setters take no index and act on the last data file. With none present they do nothing
    // and raise no error, whereas the getters below do raise.
    empty.SetDataFileEncoding("UTF-8");
    empty.SetDataFileChecksum("x");
    EXPECT_EQ(empty.GetDataFileCount(), 0);
    ExpectThrowsNumber<QxMubMsg::IllegalArgumentError_t>([&] { empty.GetDataFileEncoding(0); }, 16);
    ExpectThrowsNumber<QxMubMsg::IllegalArgumentError_t>([&] { empty.GetDataFileChecksum(0); }, 16);

    PolicyHeader h;
    h.SetDataFile("a");
    h.SetDataFile("b");
    h.SetDataFileEncoding(" UTF-16 ");
    h.SetDataFileChecksum("c2");
    // Entry 0 keeps its default, which shows that the setters reached only entry 1, the last one
    // added.
    EXPECT_EQ(h.GetDataFileEncoding(0), String_t("text/plain"));
    EXPECT_EQ(h.GetDataFileEncoding(1), String_t("UTF-16"));
    EXPECT_TRUE(h.GetDataFileChecksum(0).IsNull());
    EXPECT_EQ(h.GetDataFileChecksum(1), String_t("c2"));
    // A blank encoding is not stored as such; it puts the default back in place of UTF-16.
    h.SetDataFileEncoding("  ");
    EXPECT_EQ(h.GetDataFileEncoding(1), String_t("text/plain"));
}

TEST(PolicyHeaderDataFiles, IndexChecksNameTheIndex) {
    PolicyHeader h;
    h.SetDataFile("a");
    // Wrapped as functions of the index, so that one loop can put the same bounds to all three
    // getters.
    const std::function<void(int)> getters[] = {
        [&](int i) { h.GetDataFile(i); },
        [&](int i) { h.GetDataFileEncoding(i); },
        [&](int i) { h.GetDataFileChecksum(i); },
    };
    for (const auto& get : getters) {
        EXPECT_NO_THROW(get(0));
        // One data file makes 0 the only valid index, so -1 and 1 are the nearest wrong values on
        // either side.
        for (int bad : {-1, 1}) {
            auto e = CatchAs<QxMubMsg::IllegalArgumentError_t>([&] { get(bad); });
            ASSERT_TRUE(e);
            EXPECT_EQ(FirstNumber(*e), 16u);
            // The message carries the refused index as text, so the caller can see which one was
            // asked for, for example -1.
            EXPECT_EQ(e->GetMessageList()[0].GetArgs().at(0), QxMubStr::NumToStr(bad));
        }
    }
}

// --- Signatures -----------------------------------------------------------------

TEST(PolicyHeaderSignatures, ASignatureMustBelongToADataFile) {
    PolicyHeader h;
    PolicyHeaderImpl& impl = *h.GetImpl();
    h.SetDataFile("a");
    h.SetDataFile("b");
    // Signatures are kept in a list of their own and belong to data files by position, so this
    // first one goes with data file 0.
    impl.AddSignature("c2ln");
    EXPECT_EQ(impl.GetSignatureText(0), QxMubArray::CharArray_t("c2ln"));
    // Data file 1 has no signature entry.
    ExpectThrowsNumber<QxMubMsg::IllegalArgumentError_t>([&] { h.GetSignature(1); }, 34);
    // The same missing entry gives 34 when the decoded signature is asked for and 35 when the
    // stored text is.
    ExpectThrowsNumber<QxMubMsg::IllegalArgumentError_t>([&] { impl.GetSignatureText(1); }, 35);
    // A signature beyond the data files is not handed out either.
    impl.AddSignature("eA==");
    // The list now holds three signatures for two data files. Adding does not check that, so the
    // count is 3, but index 2 has no data file and GetSignature refuses it.
    impl.AddSignature("eQ==");
    EXPECT_EQ(impl.GetSignatureCount(), 3);
    ExpectThrowsNumber<QxMubMsg::IllegalArgumentError_t>([&] { h.GetSignature(2); }, 34);
    ExpectThrowsNumber<QxMubMsg::IllegalArgumentError_t>([&] { impl.GetSignatureText(-1); }, 35);
    impl.ClearSignatures();
    EXPECT_EQ(impl.GetSignatureCount(), 0);
}

TEST(PolicyHeaderSignatures, CertificateAndSignaturesAreDecodedFromTheStoredText) {
    PolicyHeader h;
    PolicyHeaderImpl& impl = *h.GetImpl();
    // Without a certificate the result is empty and no exception is raised.
    EXPECT_TRUE(h.GetCertificate().IsEmpty());
    // Header files wrap long Base64 texts over several lines.
    impl.SetCertificate("aGVs\n  bG8g\r\nd29y\nbGQ=\n");
    // Decoding skips blanks and line breaks: the four groups give 3 + 3 + 3 + 2 = 11 bytes. The
    // stored text must keep its wrapping, as the next check shows.
    EXPECT_EQ(h.GetCertificate(), QxMubArray::CharArray_t("hello world"));
    EXPECT_EQ(impl.GetCertificateText(), QxMubArray::CharArray_t("aGVs\n  bG8g\r\nd29y\nbGQ=\n"));
    h.SetDataFile("a");
    impl.AddSignature("AAEC/w==");
    // Built from bytes because the data contains a zero, which would end a C string at once. The
    // values 0x00 and 0xff also show that the result is treated as binary.
    const QxMubArray::CharArray_t expected(std::vector<std::uint8_t>{0x00, 0x01, 0x02, 0xff});
    EXPECT_EQ(h.GetSignature(0), expected);
}

TEST(PolicyHeaderSignatures, BrokenBase64RaisesAnIOException) {
    PolicyHeader h;
    // The setter takes the text unchecked; the error appears only when the certificate is decoded.
    h.GetImpl()->SetCertificate("not*base64");
    EXPECT_THROW(h.GetCertificate(), QxMubIo::IOException_t);
}

// --- Reader support ----------------------------------------------------------------

TEST(PolicyHeaderImplClear, EmptiesTextsAndListsKeepsTheDataReadingFlag) {
    PolicyHeader h;
    PolicyHeaderImpl& impl = *h.GetImpl();
    EXPECT_FALSE(impl.IsDataReadAllowed());
    // Set to the opposite of its default, so that a Clear which reset the flag would be noticed at
    // the end.
    impl.SetDataReadAllowed(true);
    // Every field gets a value first, so one that Clear forgot would still show its x.
    for (const TextField& f : TextFields()) f.set(h, "x");
    h.SetDataFile("a");
    h.SetCategory("c");
    impl.AddSignature("s");
    impl.SetCertificate("cert");
    impl.Clear();
    for (const TextField& f : TextFields()) {
        // Clear leaves empty texts and not null ones, so a cleared header differs from a newly
        // built one.
        EXPECT_EQ(f.get(h), String_t("")) << f.name;
        EXPECT_FALSE(f.get(h).IsNull()) << f.name;
    }
    // A new header is enabled, but a cleared one has an empty status and so counts as neither
    // enabled nor disabled.
    EXPECT_EQ(h.GetStatus(), String_t(""));
    EXPECT_EQ(h.GetDataFileCount(), 0);
    EXPECT_EQ(h.GetCategoryCount(), 0);
    EXPECT_EQ(impl.GetSignatureCount(), 0);
    EXPECT_TRUE(impl.GetCertificateText().IsEmpty());
    EXPECT_TRUE(impl.IsDataReadAllowed());
}

}  // namespace
