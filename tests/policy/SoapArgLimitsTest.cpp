// What the policy SOAP arguments take from a message off the network, and
// what they refuse: repeated entries beyond their limits, and documents
// the platform's reader refuses before any argument sees them.

#include <QxConf/InstallOptionsSoapArg.h>
#include <QxConf/PolicyContainerSoapArg.h>
#include <QxConf/SoapArgLimits.h>

#include <QxTlk/SOAPException.h>

#include "SoapArgReading.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

using QxConf::InstallOptionsSoapArg;
using QxConf::PolicyContainerSoapArg;
using QxTest::SoapRequest;

// A count of zero gives an empty string. The reserve matters because the limit tests ask for
// thousands of entries, which are then appended without regrowing the buffer.
std::string Repeat(const std::string& text, std::size_t count) {
    std::string out;
    out.reserve(text.size() * count);
    for (std::size_t i = 0; i < count; ++i) out += text;
    return out;
}

// Splits each count between the add and the remove elements, the odd one going to remove, so the
// four lists together hold exactly categories + attributes entries. 6000 categories become 3000
// addcategory and 3000 removecategory.
std::string InstallOptionsWith(std::size_t categories, std::size_t attributes) {
    return SoapRequest("<Opts>" + Repeat("<addcategory>c</addcategory>", categories / 2) +
                       Repeat("<removecategory>c</removecategory>", categories - categories / 2) +
                       Repeat("<addattribute>a=1</addattribute>", attributes / 2) +
                       Repeat("<removeattribute>a=1</removeattribute>", attributes - attributes / 2) + "</Opts>");
}

std::string HeaderWith(std::size_t categories, std::size_t attributes) {
    auto header = [](const char* id, std::size_t categories, std::size_t attributes) {
        return std::string("<policyheader><policy_container_id>") + id + "</policy_container_id><policy_name>" + id +
               "</policy_name><policy_categories>" + Repeat("<policy_category>c</policy_category>", categories) +
               "</policy_categories><policy_attribute>" +
               Repeat("<policy_attributename>a</policy_attributename><policy_attributevalue>1</policy_attributevalue>",
                      attributes) +
               "</policy_attribute></policyheader>";
    };
    // Each header has its own allowance.
    return SoapRequest("<List>" + header("id1", categories, attributes) + header("id2", categories, 0) + "</List>");
}

// The limit is on the sum of all four lists: exactly kMaxSoapArgEntries is accepted and one more
// throws. The arithmetic needs a limit of at least 6000, since the counts are unsigned and a
// negative difference would turn into a huge one.
TEST(SoapArgLimits, InstallOptionListsTogether) {
    QxTest::SoapArgReading reading;
    {
        InstallOptionsSoapArg arg("Opts");
        reading.Read(InstallOptionsWith(6000, QxConf::kMaxSoapArgEntries - 6000), {&arg});
        EXPECT_EQ(arg.GetInstallOptions().GetAddCategories().size(), 3000u);
    }
    InstallOptionsSoapArg arg("Opts");
    // 6000 + (limit - 5999) is the limit plus one, the smallest message that must be refused.
    EXPECT_THROW(reading.Read(InstallOptionsWith(6000, QxConf::kMaxSoapArgEntries - 5999), {&arg}),
                 QxTlkSoap::SOAPException_t);
}

TEST(SoapArgLimits, CategoriesAndAttributesOfOneHeader) {
    QxTest::SoapArgReading reading;
    {
        PolicyContainerSoapArg arg("List");
        // The first header is filled exactly to its limit and the second adds 600 categories.
        // Reading both shows that the count starts again with each header; a running total would
        // be 600 over.
        reading.Read(HeaderWith(600, QxConf::kMaxSoapHeaderEntries - 600), {&arg});
        EXPECT_EQ(arg.GetPolicyContainer().GetCount(), 2);
    }
    PolicyContainerSoapArg arg("List");
    // One category more puts the first header one entry over, while its attribute count stays as
    // before.
    EXPECT_THROW(reading.Read(HeaderWith(601, QxConf::kMaxSoapHeaderEntries - 600), {&arg}),
                 QxTlkSoap::SOAPException_t);
}

TEST(SoapArgLimits, DocumentsTheReaderRefusesNeverReachTheArguments) {
    // Entity b expands to five times a, 50 characters in all. The document is small and
    // well-formed, so it is the declared entities that get it refused.
    const std::string entities =
        "<?xml version=\"1.0\"?><!DOCTYPE e [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;\">]>"
        "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\"><SOAP-ENV:Body>"
        "<call><Opts><owner>&b;</owner></Opts></call></SOAP-ENV:Body></SOAP-ENV:Envelope>";
    const std::string deep = SoapRequest("<Opts>" + Repeat("<x>", 100) + Repeat("</x>", 100) + "</Opts>");
    // The missing end tag of Opts already leaves this document ill-formed, however long the
    // envelope around it is; the cut at 200 characters only shortens it further.
    const std::string truncated = SoapRequest("<Opts><owner>ops</owner>").substr(0, 200);
    for (const std::string* request : {&entities, &deep, &truncated}) {
        // A new reading and a new argument for each document, so nothing left by one refusal can
        // affect the check of the next.
        QxTest::SoapArgReading reading;
        InstallOptionsSoapArg arg("Opts");
        EXPECT_THROW(reading.Read(*request, {&arg}), std::runtime_error);
        EXPECT_EQ(arg.GetInstallOptions().GetOwner(), QxMubStr::String_t(""));
    }
}

}  // namespace
