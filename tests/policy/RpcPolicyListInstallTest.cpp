// "list" and "install" on the node: rights, operations, answers, records.

#include "ServerTestSupport.h"

#include <QxConf/ConfException.h>
#include <QxConf/InstallOptionsSoapArg.h>
#include <QxConf/PolicyContainerImpl.h>
#include <QxConf/PolicyContainerSoapArg.h>
#include <QxConf/PolicyHeaderImpl.h>
#include <QxConf/RemoteProtocol.h>
#include <QxConf/SelectionSoapArg.h>

#include <QxCtrl/ControlException.h>

#include <QxTlk/SOAPArgByteArray.h>

#include <QxMub/RefPtr_t.h>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using QxMubStr::String_t;
using ServerTest::Answer;
using ServerTest::Contains;
using ServerTest::Node;
namespace RP = QxConf::RemoteProtocol;

QxConf::PolicyContainer Headers(std::initializer_list<const char*> ids) {
    QxConf::PolicyContainer container;
    for (const char* id : ids) {
        QxMubRef::RefPtr_t<QxConf::PolicyHeaderImpl> header(new QxConf::PolicyHeaderImpl());
        header->SetContainerId(id);
        header->SetName(String_t("name of ") + id);
        header->SetTypeName("logfile");
        container.GetImpl()->Add(header.Get());
    }
    return container;
}

struct ListAnswer {
    Answer answer;
    int count = -1;
};

class RpcPolicyListTest : public ::testing::Test {
protected:
    void SetUp() override { node.Start(); }

    // withSelection false sends the argument element without its children.
    ListAnswer List(bool withSelection = true) {
        QxConf::SelectionSoapArg selectionArg(RP::kPolicySelection);
        QxConf::SelectionImpl selection;
        selection.SetPolicyName("Disk");
        if (withSelection) selectionArg.SetSelection(selection, "localhost");
        QxConf::PolicyContainerSoapArg containerArg(RP::kPolicyContainer);
        ListAnswer result;
        std::vector<QxTlkSoap::SOAPElement*> args;
        if (withSelection) args.push_back(&selectionArg);
        result.answer = node.Call(RP::kListMethod, args, RP::kPolicySelectionRetValue,
                                  RP::kPolicySelectionRetString, {&containerArg});
        result.count = containerArg.GetPolicyContainer().GetCount();
        return result;
    }

    Node node;
};

TEST_F(RpcPolicyListTest, ListAnswersTheSelectedHeaders) {
    node.rights.Grant(16);
    node.operations.listResult = Headers({"a-1", "b-2"});
    const ListAnswer result = List();
    EXPECT_EQ(result.answer.value, 1);
    EXPECT_TRUE(Contains(result.answer.text, "List operation successful."));
    EXPECT_EQ(result.count, 2);
    const auto calls = node.operations.Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].selectionKind, QxConf::SelectPolicyName);
    EXPECT_EQ(calls[0].selectionValue, "Disk");
}

TEST_F(RpcPolicyListTest, RequestWithoutSelectionListsAll) {
    node.rights.Grant(16);
    EXPECT_EQ(List(false).answer.value, 1);
    ASSERT_EQ(node.operations.Calls().size(), 1u);
    EXPECT_EQ(node.operations.Calls()[0].selectionKind, QxConf::SelectAll);
}

TEST_F(RpcPolicyListTest, FailuresAnswerAnEmptyContainer) {
    node.rights.Grant(16);
    node.operations.listResult = Headers({"a-1"});
    const QxMubMsg::Message_t cause = QxMubMsg::CreateError_t(String_t("the cause"));
    struct Row {
        std::function<void()> raise;
        std::int32_t value;
    } rows[] = {
        {[&] { throw QxConf::NoPoliciesInstalledError(cause); }, 2},
        {[&] { throw QxConf::PolicyNotFoundError(cause); }, 3},
        {[&] { throw QxMubIo::IOException_t(cause); }, 7},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.value);
        node.operations.onCall = [&](const ServerTest::OpCall&) { row.raise(); };
        const ListAnswer result = List();
        EXPECT_EQ(result.answer.value, row.value);
        EXPECT_TRUE(Contains(result.answer.text, "the cause"));
        EXPECT_EQ(result.count, 0);
    }
    EXPECT_EQ(node.applicationLog.Numbers(), std::vector<unsigned>{175});
}

TEST_F(RpcPolicyListTest, RefusedCallerGets8AndEmptyContainer) {
    node.rights.Grant(511u & ~16u);
    node.operations.listResult = Headers({"a-1"});
    const ListAnswer result = List();
    EXPECT_EQ(result.answer.value, 8);
    EXPECT_TRUE(Contains(result.answer.text,
                         "Sender with id '@unauthenticated:mgmt01' is not authorized to execute policy list operation."));
    EXPECT_EQ(result.count, 0);
    EXPECT_TRUE(node.operations.Calls().empty());
    ASSERT_EQ(node.auditRecords->Texts().size(), 1u);
    EXPECT_TRUE(node.auditRecords->Contains("list"));

    node.rights.Throw();
    EXPECT_EQ(List().answer.value, 8);
    EXPECT_EQ(node.auditRecords->Texts().size(), 1u);
    EXPECT_EQ(node.applicationLog.Numbers(), std::vector<unsigned>{175});
}

class RpcPolicyInstallTest : public ::testing::Test {
protected:
    void SetUp() override { node.Start(); }

    Answer Install(std::int32_t method, const char* fileName = "pol-1_header.xml") {
        QxTlkSoap::SOAPArgUnicodeString fileArg(RP::kPolicyInstallFilename, String_t(fileName));
        QxTlkSoap::SOAPArgByteArray bytesArg(RP::kPolicyByteArrayName, QxMubArray::CharArray_t("policy bytes"));
        QxConf::InstallOptionsSoapArg optionsArg(RP::kPolicyInstallOptions);
        QxConf::InstallOptionsImpl options;
        options.SetDisabled();
        options.SetNotify(false);
        optionsArg.SetInstallOptions(options);
        QxTlkSoap::SOAPArgInt methodArg(RP::kPolicyInstallMethod, method);
        return node.Call(RP::kInstallMethod, {&fileArg, &bytesArg, &optionsArg, &methodArg},
                         RP::kPolicyInstallRetValue, RP::kPolicyInstallRetString);
    }

    Node node;
};

TEST_F(RpcPolicyInstallTest, InstallMethodsCallTheirTasks) {
    node.rights.Grant(1);
    Answer answer = Install(1);
    EXPECT_EQ(answer.value, 1);
    EXPECT_TRUE(Contains(answer.text, "Installation of policy file 'pol-1_header.xml' successful."))
        << answer.text.Str();
    answer = Install(2, "");
    EXPECT_EQ(answer.value, 1);
    EXPECT_TRUE(Contains(answer.text, "Installation of policy package successful."));

    const auto calls = node.operations.Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].name, "InstallTask");
    EXPECT_EQ(calls[1].name, "InstallPackageTask");
    for (const auto& call : calls) {
        EXPECT_EQ(call.bytes, "policy bytes");
        EXPECT_EQ(call.originator, "@unauthenticated:mgmt01");
        EXPECT_FALSE(call.notify);
        EXPECT_EQ(call.enableState, QxConf::EnableDisabled);
    }
}

TEST_F(RpcPolicyInstallTest, UnknownMethodIsAnError) {
    node.rights.Grant(1);
    const Answer answer = Install(3);
    EXPECT_EQ(answer.value, 7);
    EXPECT_TRUE(Contains(answer.text, "Installing policy package generated errors."));
    EXPECT_TRUE(Contains(answer.text, "Unknown installation method."));
    EXPECT_TRUE(node.operations.Calls().empty());
    EXPECT_EQ(node.applicationLog.Numbers(), std::vector<unsigned>{616});
}

TEST_F(RpcPolicyInstallTest, OutcomesOfTheInstallBecomeReturnValues) {
    node.rights.Grant(1);
    const QxMubMsg::Message_t cause = QxMubMsg::CreateError_t(String_t("the cause"));
    struct Row {
        std::function<void()> raise;
        std::int32_t method;
        std::int32_t value;
        const char* general;
    } rows[] = {
        {[&] { throw QxConf::PolicyOwnerError(cause); }, 1, 5, nullptr},
        {[&] { throw QxConf::PolicyOwnerError(cause); }, 2, 5, nullptr},
        {[&] { throw QxConf::PolicyVersionError(cause); }, 1, 6, nullptr},
        {[&] { throw QxCtrl::ControlException(cause); }, 2, 9, nullptr},
        {[&] { throw QxConf::ConfException(cause); }, 1, 7, "Could not install policy file '"},
        {[&] { throw QxConf::NoMultiplePoliciesException(cause); }, 2, 7, "Installing policy package generated errors."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.method) + " -> " + std::to_string(row.value));
        node.operations.onCall = [&](const ServerTest::OpCall&) { row.raise(); };
        const Answer answer = Install(row.method);
        EXPECT_EQ(answer.value, row.value);
        EXPECT_TRUE(Contains(answer.text, "the cause"));
        if (row.general != nullptr) {
            EXPECT_TRUE(Contains(answer.text, row.general)) << answer.text.Str();
        }
    }
    EXPECT_EQ(node.applicationLog.Numbers(), (std::vector<unsigned>{156, 616}));
}

TEST_F(RpcPolicyInstallTest, FileNameOnlyNamesThePolicyInMessages) {
    node.rights.Grant(1);
    Answer answer = Install(1, "../../etc/evil\n_header.xml");
    EXPECT_EQ(answer.value, 1);
    // The last component, its line break escaped: no forged lines.
    EXPECT_FALSE(Contains(answer.text, "\n_header")) << answer.text.Str();
    EXPECT_FALSE(Contains(answer.text, "../")) << answer.text.Str();

    node.operations.onCall = [](const ServerTest::OpCall&) {
        throw QxConf::ConfException(QxMubMsg::CreateError_t(String_t("broken array")));
    };
    answer = Install(1, "a\r\nb_header.xml");
    EXPECT_EQ(answer.value, 7);
    EXPECT_FALSE(Contains(answer.text, "a\r\nb")) << answer.text.Str();
    // Nothing was made of the name below the data root.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(node.Root()))
        EXPECT_EQ(entry.path().filename().string().find("_header.xml"), std::string::npos) << entry.path();
}

TEST_F(RpcPolicyInstallTest, RefusedCallerGets8AndNothingIsInstalled) {
    node.rights.Grant(511u & ~1u);
    const Answer answer = Install(1);
    EXPECT_EQ(answer.value, 8);
    EXPECT_TRUE(Contains(
        answer.text, "Sender with id '@unauthenticated:mgmt01' is not authorized to execute policy install operation."));
    EXPECT_TRUE(node.operations.Calls().empty());
    ASSERT_EQ(node.auditRecords->Texts().size(), 1u);
    EXPECT_TRUE(node.auditRecords->Contains("install"));

    node.rights.Throw();
    EXPECT_EQ(Install(2).value, 8);
    EXPECT_TRUE(node.operations.Calls().empty());
    EXPECT_EQ(node.auditRecords->Texts().size(), 1u);
    EXPECT_EQ(node.applicationLog.Numbers(), std::vector<unsigned>{616});
}

}  // namespace
