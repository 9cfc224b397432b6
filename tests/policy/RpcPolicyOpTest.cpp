// "policyOp" on the node: each mode's right, operation, answer and records.

#include "ServerTestSupport.h"

#include <QxConf/ConfException.h>
#include <QxConf/OptionsSoapArg.h>
#include <QxConf/RemoteProtocol.h>
#include <QxConf/SelectionSoapArg.h>

#include <QxCtrl/ControlException.h>

#include <QxMub/IllegalArgumentError_t.h>

#include <gtest/gtest.h>

namespace {

using QxMubStr::String_t;
using ServerTest::Answer;
using ServerTest::Contains;
using ServerTest::Node;
namespace RP = QxConf::RemoteProtocol;

class RpcPolicyOpTest : public ::testing::Test {
protected:
    void SetUp() override { node.Start(); }

    Answer PolicyOp(std::int32_t mode, const char* string1 = "", bool notify = true) {
        QxTlkSoap::SOAPArgInt modeArg(RP::kPolicyOperationMode, mode);
        QxTlkSoap::SOAPArgUnicodeString string1Arg(RP::kPolicyString1, String_t(string1));
        QxConf::SelectionSoapArg selectionArg(RP::kPolicySelection);
        QxConf::SelectionImpl selection;
        selection.SetPolicyTypeName("LogFile");
        selectionArg.SetSelection(selection, "localhost");
        QxConf::OptionsSoapArg optionsArg(RP::kPolicyOptions);
        QxConf::PolicyForwarder::OptionsImpl options;
        options.SetNotify(notify);
        optionsArg.SetOptions(options);
        modeArg.SetTypeAttribute();
        string1Arg.SetTypeAttribute();
        return node.Call(RP::kPolicyOpMethod, {&modeArg, &string1Arg, &selectionArg, &optionsArg},
                         RP::kPolicySelectionRetValue, RP::kPolicySelectionRetString);
    }

    Node node;
};

// One mode: its right, what it calls, the change it passes, its success
// message and what a refusal record names.
struct ModeRow {
    std::int32_t mode;
    std::uint32_t right;
    const char* operation;
    int change;
    const char* string1;
    const char* success;
    const char* auditName;
};

const ModeRow kModes[] = {
    {4, 2, "Remove", 0, "", "Remove operation successful.", "remove"},
    {3, 4, "SetStatus", 2, "", "Enable operation successful.", "enable"},
    {13, 1, "SendNotify", 0, "", "Notification operation successful.", "notify"},
    {2, 8, "SetStatus", 1, "", "Disable operation successful.", "disable"},
    {6, 32, "ModifyCategory", 3, "Web", "Add category operation successful.", "add category"},
    {7, 32, "ModifyCategory", 4, "Web", "Remove category operation successful.", "remove category"},
    {8, 32, "RemoveAllCategories", 0, "", "Remove all categories operation successful.", "remove all categories"},
    {5, 32, "SetOwner", 0, "ops", "Set owner operation successful.", "set owner"},
    {9, 32, "ModifyAttributes", 5, "site=north", "Add attribute operation successful.", "add attribute"},
    {10, 32, "ModifyAttributes", 6, "site=north", "Remove attribute operation successful.", "remove attribute"},
    {11, 32, "RemoveAllAttributes", 0, "", "Remove all attributes operation successful.", "remove all attributes"},
    {15, 32, "ReinitCache", 0, "", "Reinitialize cache operation successful.", "reinit cache"},
};

TEST_F(RpcPolicyOpTest, EachModeRunsItsOperationWithItsRight) {
    for (const ModeRow& row : kModes) {
        SCOPED_TRACE("mode " + std::to_string(row.mode));
        node.rights.Grant(row.right);
        const std::size_t before = node.operations.Calls().size();
        const Answer answer = PolicyOp(row.mode, row.string1, false);
        EXPECT_EQ(answer.value, 1) << answer.text.Str();
        EXPECT_TRUE(Contains(answer.text, row.success)) << answer.text.Str();

        const auto calls = node.operations.Calls();
        ASSERT_EQ(calls.size(), before + 1);
        const ServerTest::OpCall& call = calls.back();
        EXPECT_EQ(call.name, row.operation);
        // Over plain HTTP the caller is only what it claims.
        EXPECT_EQ(call.originator, "@unauthenticated:mgmt01");
        EXPECT_EQ(call.change, row.change);
        EXPECT_EQ(call.string1, row.string1);
        if (row.mode != 13 && row.mode != 15) {
            EXPECT_EQ(call.selectionKind, QxConf::SelectPolicyTypeName);
            EXPECT_EQ(call.selectionValue, "logfile");
            EXPECT_FALSE(call.notify);
        }
        const auto asks = node.rights.Asks();
        ASSERT_FALSE(asks.empty());
        EXPECT_EQ(asks.back().right, row.right);
        EXPECT_EQ(asks.back().originator, "mgmt01");
        EXPECT_FALSE(asks.back().authenticated);
    }
}

TEST_F(RpcPolicyOpTest, RefusedCallerGets8AndARecordAndNothingRuns) {
    for (const ModeRow& row : kModes) {
        SCOPED_TRACE("mode " + std::to_string(row.mode));
        // Every right but the one the mode needs.
        node.rights.Grant(511u & ~row.right);
        node.auditRecords->Clear();
        const Answer answer = PolicyOp(row.mode, row.string1);
        EXPECT_EQ(answer.value, 8);
        EXPECT_TRUE(Contains(answer.text,
                             "Sender with id '@unauthenticated:mgmt01' is not authorized to execute policy operation."))
            << answer.text.Str();
        ASSERT_EQ(node.auditRecords->Texts().size(), 1u);
        EXPECT_TRUE(node.auditRecords->Contains(row.auditName)) << node.auditRecords->Texts()[0];
        EXPECT_TRUE(node.auditRecords->Contains("@unauthenticated:mgmt01"));
    }
    EXPECT_TRUE(node.operations.Calls().empty());
}

TEST_F(RpcPolicyOpTest, ModesOutsideTheTableAreRefusedWithoutRecord) {
    node.rights.Grant(511);
    for (std::int32_t mode : {0, 1, 12, 14, 16, 17, -4}) {
        SCOPED_TRACE(mode);
        const Answer answer = PolicyOp(mode);
        EXPECT_EQ(answer.value, 8);
        EXPECT_TRUE(Contains(answer.text, "is not authorized to execute policy operation."));
    }
    EXPECT_TRUE(node.operations.Calls().empty());
    EXPECT_TRUE(node.rights.Asks().empty());
    EXPECT_TRUE(node.auditRecords->Entries().empty());
}

// What an operation raises, and what the caller is answered.
struct FailureRow {
    const char* what;
    std::function<void()> raise;
    std::int32_t value;
    bool general;  // 171 in the application log
};

TEST_F(RpcPolicyOpTest, OutcomesOfTheOperationBecomeReturnValues) {
    const QxMubMsg::Message_t cause = QxMubMsg::CreateError_t(String_t("the cause"));
    const FailureRow rows[] = {
        {"no policies", [&] { throw QxConf::NoPoliciesInstalledError(cause); }, 2, false},
        {"not found", [&] { throw QxConf::PolicyNotFoundError(cause); }, 3, false},
        {"nothing to do", [&] { throw QxConf::NoPolicyOperation(cause); }, 4, false},
        {"control", [&] { throw QxCtrl::ControlException(cause); }, 9, false},
        {"control target", [&] { throw QxCtrl::TargetException(cause); }, 9, false},
        {"other", [&] { throw QxConf::ConfException(cause); }, 7, true},
        {"logic error", [&] { throw QxMubMsg::IllegalArgumentError_t(cause); }, 7, true},
    };
    node.rights.Grant(511);
    for (const FailureRow& row : rows) {
        SCOPED_TRACE(row.what);
        node.applicationLog.Clear();
        node.operations.onCall = [&](const ServerTest::OpCall&) { row.raise(); };
        const Answer answer = PolicyOp(3);
        EXPECT_EQ(answer.value, row.value);
        EXPECT_TRUE(Contains(answer.text, "the cause")) << answer.text.Str();
        if (row.general) {
            EXPECT_TRUE(Contains(answer.text, "Unknown error while policy operation."));
            ASSERT_EQ(node.applicationLog.Numbers(), std::vector<unsigned>{171});
            EXPECT_TRUE(node.applicationLog.Contains("the cause"));
        } else {
            EXPECT_TRUE(node.applicationLog.Entries().empty());
        }
    }
}

TEST_F(RpcPolicyOpTest, RightsCheckThatRaisesIsARefusalWithoutRecord) {
    node.rights.Throw();
    const Answer answer = PolicyOp(4);
    EXPECT_EQ(answer.value, 8);
    EXPECT_TRUE(Contains(answer.text, "is not authorized to execute policy operation."));
    EXPECT_TRUE(node.operations.Calls().empty());
    EXPECT_TRUE(node.auditRecords->Entries().empty());
    EXPECT_EQ(node.applicationLog.Numbers(), std::vector<unsigned>{171});
}

TEST_F(RpcPolicyOpTest, RemovalWithUndeletableFilesRebuildsTheCacheAndSucceeds) {
    node.rights.Grant(2);
    node.operations.onCall = [](const ServerTest::OpCall& call) {
        if (call.name != "Remove") return;
        QxMubMsg::Message_t outer = QxMubMsg::CreateError_t(String_t("Removal had errors."));
        outer.AddDetails(QxMubMsg::CreateError_t(String_t("Cannot delete policy file 'x.dat'.")));
        throw QxConf::PolicyException(outer);
    };
    const Answer answer = PolicyOp(4);
    EXPECT_EQ(answer.value, 1) << answer.text.Str();
    EXPECT_TRUE(Contains(answer.text, "Remove operation successful."));
    EXPECT_EQ(node.operations.Names(), (std::vector<std::string>{"Remove", "ReinitCache"}));
    EXPECT_EQ(node.applicationLog.Numbers(), std::vector<unsigned>{171});
    EXPECT_TRUE(node.applicationLog.Contains("Cannot delete policy"));
}

TEST_F(RpcPolicyOpTest, RemovalWithOtherErrorsIsAnErrorAndNoRebuild) {
    node.rights.Grant(2 | 4);
    node.operations.onCall = [](const ServerTest::OpCall&) {
        throw QxConf::PolicyException(QxMubMsg::CreateError_t(String_t("Cannot delete policy file 'x.dat'.")));
    };
    // Only a removal rebuilds.
    EXPECT_EQ(PolicyOp(3).value, 7);
    node.operations.onCall = [](const ServerTest::OpCall&) {
        throw QxConf::PolicyException(QxMubMsg::CreateError_t(String_t("Disk full.")));
    };
    EXPECT_EQ(PolicyOp(4).value, 7);
    EXPECT_EQ(node.operations.Names(), (std::vector<std::string>{"SetStatus", "Remove"}));
}

TEST_F(RpcPolicyOpTest, RebuildThatFailsStillAnswersTheRemoval) {
    node.rights.Grant(2);
    node.operations.onCall = [](const ServerTest::OpCall& call) {
        throw QxConf::PolicyException(QxMubMsg::CreateError_t(
            String_t(call.name == "Remove" ? "Cannot delete policy 'y'." : "rebuild failed")));
    };
    const Answer answer = PolicyOp(4);
    EXPECT_EQ(answer.value, 1);
    EXPECT_EQ(node.operations.Names(), (std::vector<std::string>{"Remove", "ReinitCache"}));
}

}  // namespace
