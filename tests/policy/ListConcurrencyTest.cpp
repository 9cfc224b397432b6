// Lists are read and changed on threads of their own while another thread
// changes the cached headers they were copied from. Run under the thread
// or address sanitizer this shows any write into values a list shares with
// the cache; without one it still checks that neither side sees the
// other's changes.

#include "OperationFixture.h"

#include <array>
#include <atomic>
#include <thread>

namespace {

using namespace OpsTest;
using QxConf::PolicyOperation;
using QxMubStr::String_t;

class ListConcurrencyTest : public OperationTest {};

constexpr int kPolicies = 12;
constexpr int kListers = 3;
constexpr int kRounds = 6;

std::string IdOf(int n) { return "id" + std::to_string(n); }

// Lists until told to stop; every header of every list is checked, then
// changed through its setters and an attribute object, and checked again.
void ListAndChange(PolicyOperation& op, const std::atomic<bool>& stop, std::atomic<int>& listed) {
    do {
        const QxConf::PolicyContainer list = op.GetPolicyContainer("mgmt", All());
        for (int i = 0; i < list.GetCount(); ++i) {
            QxConf::PolicyHeaderImpl& h = *list.GetImpl()->GetPolicyHeader(i);
            const String_t status = h.GetStatus();
            EXPECT_TRUE(status == "enabled" || status == "disabled") << status.Str();
            ASSERT_GE(h.GetAttributesCount(), 1);
            EXPECT_EQ(h.GetAttributeName(0), "k");
            EXPECT_EQ(h.GetAttributeValue(0), "v");
            h.SetName("listed");
            h.SetCategory("mine");
            h.GetAttribute(0)->SetValue("mine");
            EXPECT_EQ(h.GetAttributeValue(0), "mine");
            EXPECT_EQ(h.GetStatus(), status) << "changed under the list";
        }
        ++listed;
    } while (!stop.load());
}

TEST_F(ListConcurrencyTest, ListsAndCacheChangesStayApartAcrossThreads) {
    for (int n = 0; n < kPolicies; ++n)
        Install(TestPolicy().Id(IdOf(n)).Name("P" + std::to_string(n)).Attribute("k", "v").Category("c"));
    std::atomic<bool> stop{false};
    std::array<std::atomic<int>, kListers> listed{};
    std::vector<std::thread> listers;
    for (int t = 0; t < kListers; ++t)
        listers.emplace_back([&, t] { ListAndChange(Op(), stop, listed[static_cast<std::size_t>(t)]); });
    // The changes start once every lister holds lists.
    for (const std::atomic<int>& count : listed)
        while (count.load() == 0) std::this_thread::yield();
    for (int round = 0; round < kRounds; ++round) {
        Op().SetStatus("mgmt", All(), round % 2 == 0 ? PolicyOperation::Disable : PolicyOperation::Enable,
                       Notify(false));
        Op().ModifyAttributes("mgmt", "k2=w", All(), Notify(false),
                              round % 2 == 0 ? PolicyOperation::AddAttribute : PolicyOperation::RemoveAttribute);
        Op().ModifyCategory("mgmt", "extra", All(), Notify(false),
                            round % 2 == 0 ? PolicyOperation::AddCategory : PolicyOperation::RemoveCategory);
    }
    stop = true;
    for (std::thread& t : listers) t.join();

    // The lists' changes reached no cached header.
    for (int n = 0; n < kPolicies; ++n) {
        const QxConf::PolicyHeaderImpl& cached = *Cached(IdOf(n));
        EXPECT_EQ(cached.GetName(), "P" + std::to_string(n));
        EXPECT_EQ(Categories(cached), std::vector<std::string>{"c"});
        ASSERT_EQ(cached.GetAttributesCount(), 1);
        EXPECT_EQ(cached.GetAttributeValue(0), "v");
        EXPECT_TRUE(cached.IsEnabled());
    }
}

}  // namespace
