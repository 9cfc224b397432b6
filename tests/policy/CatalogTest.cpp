/*
 * Checks the message catalog "conf": the default texts stored under their numbers, and the
 * messages built from them. CatalogText gives the raw text, or null for a number without one;
 * ErrorMsg, WarnMsg, InfoMsg and PlainMsg make a message of that number, whose placeholders %1, %2
 * and so on take the arguments streamed into it. One test sweeps the numbers with the help of
 * Placeholders, the others compare chosen texts literally, so a reworded text needs its row
 * changed here too.
 */
#include <QxConf/Catalog.h>
#include <QxConf/Report.h>

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>

namespace {

using QxMubMsg::Severity_e;
using QxMubStr::String_t;

// Placeholders a default text uses, by number.
std::set<int> Placeholders(const std::string& text) {
    // A set counts a repeated placeholder once and yields the numbers in ascending order, which
    // the search for gaps relies on.
    std::set<int> used;
    // Written as i + 1 < size() because size() - 1 would wrap around for an empty text.
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '%' || !std::isdigit(static_cast<unsigned char>(text[i + 1]))) continue;
        int n = 0;
        // Reads all the digits, so "%12" is 12 and not 1: n becomes 1, then 1 * 10 + 2.
        std::size_t j = i + 1;
        while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) n = n * 10 + (text[j++] - '0');
        used.insert(n);
    }
    return used;
}

TEST(Catalog, IsTheOneCatalogNamedConf) {
    EXPECT_EQ(QxConf::Catalog::GetCatalog().GetName(), String_t("conf"));
    // Compares addresses: both calls must give the same object, not an equal one.
    EXPECT_EQ(&QxConf::Catalog::GetCatalog(), &QxConf::Catalog::GetCatalog());
}

TEST(Catalog, EveryTextNumbersItsPlaceholdersFromOneWithoutGaps) {
    // A gap ("%1" and "%3" without "%2") would leave an argument unplaced.
    int rows = 0;
    for (unsigned n = 0; n <= 1000; ++n) {
        const char* text = QxConf::CatalogText(n);
        if (!text) continue;
        ++rows;
        EXPECT_NE(std::string(text), "") << n;
        std::set<int> used = Placeholders(text);
        int expected = 1;
        // For a text with only %1 and %3 the second step compares 3 with 2 and fails.
        for (int p : used) EXPECT_EQ(p, expected++) << "message " << n << ": " << text;
    }
    // Without this check a sweep that met no text at all would pass.
    EXPECT_GT(rows, 0);
}

TEST(Catalog, NumberRangesOfTheSubsystemsHoldTheirMessages) {
    struct Case { unsigned number; const char* text; };
    const Case cases[] = {
        {1, "INFO:"},
        {4, "ERROR:"},
        {70, "Parameter for policy attribute is empty or <NULL> which is not allowed."},
        {689, "Could not access policy with policy name '%1' and policy type '%2' in local cache."},
        {91, "Not all policy notification(s) could be sent to control service."},
        {605, "Error unpacking the policy files from the data array during installation."},
        {129, "Empty host name specified. Specify a valid host name."},
        {195, "Policy worker thread already running. Unable to start."},
        {211, "Cluster environment is not detected."},
        {682, "The  release file '%1' does not exist."},
    };
    for (const Case& c : cases) {
        ASSERT_NE(QxConf::CatalogText(c.number), nullptr) << c.number;
        EXPECT_STREQ(QxConf::CatalogText(c.number), c.text) << c.number;
    }
    EXPECT_EQ(QxConf::CatalogText(0), nullptr);
}

TEST(Catalog, MessagesByNumberCarryCatalogNumberSeverityAndDefaultText) {
    // One number serves all four rows, which shows that the severity comes from the function
    // called and not from the catalog.
    struct Case { QxMubMsg::Message_t message; Severity_e severity; };
    const Case cases[] = {
        {QxConf::ErrorMsg(71), Severity_e::Error},
        {QxConf::WarnMsg(71), Severity_e::Warning},
        {QxConf::InfoMsg(71), Severity_e::Info},
        {QxConf::PlainMsg(71), Severity_e::Plain},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.message.GetSeverity(), c.severity);
        EXPECT_EQ(c.message.GetCatalogName(), String_t("conf"));
        EXPECT_EQ(c.message.GetNumber(), 71u);
        EXPECT_EQ(c.message.GetDefaultText(), String_t(QxConf::CatalogText(71)));
    }
}

TEST(Catalog, ArgumentsFillThePlaceholdersInOrder) {
    QxMubMsg::Message_t m = QxConf::ErrorMsg(71) << "a=b" << "=";
    EXPECT_EQ(m.GetText(), String_t("Parameter for policy attribute 'a=b' contains '=' which is not allowed."));
    // A number can be streamed like a text; -1 appears with its sign.
    QxMubMsg::Message_t counted = QxConf::ErrorMsg(14) << -1;
    EXPECT_EQ(counted.GetText(), String_t("Index count '-1' for get policy category in policy header is not acceptable."));
}

TEST(Catalog, MultiLineOutputTextsKeepTheirLineFeeds) {
    EXPECT_STREQ(QxConf::CatalogText(65), "Installed policies:\n-------------------------------\n\n");
    QxMubMsg::Message_t usage = QxConf::PlainMsg(363);
    // Supplies "a1" to "a39". A '%' left in the result would be a placeholder without its
    // argument, and "a39" shows that the last argument is used.
    for (int i = 1; i <= 39; ++i) usage << ("a" + std::to_string(i));
    const std::string text = usage.GetText().Str();
    EXPECT_EQ(text.find('%'), std::string::npos) << text;
    EXPECT_NE(text.find("a39"), std::string::npos);
}

TEST(Catalog, UnknownNumberGivesATextThatNamesIt) {
    // No text is stored under 103, yet a message is built and keeps its number, so the report can
    // still be traced.
    QxMubMsg::Message_t m = QxConf::ErrorMsg(103);
    EXPECT_EQ(m.GetNumber(), 103u);
    EXPECT_NE(m.GetText().Str().find("103"), std::string::npos);
}

}  // namespace
