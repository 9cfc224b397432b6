#pragma once
// The remote calls of the configuration server as both sides speak them:
// method names, argument names, the request kinds of the transport, the
// operation modes, the install methods and the return values. The sender
// (MessageForwarder and its users) and the node's handlers share these
// texts, so that the two ends cannot drift apart.
//
// Internal to the library; hosts do not see it.
//
// Arguments in the order they travel:
//   "install"   PolicyInstallFilename (text), PolicyByteArrayName (bytes),
//               PolicyInstallOptions, PolicyInstallMethod (int)
//     answer    PolicyInstallRetValue (int), PolicyInstallRetString (text)
//   "policyOp"  PolicyOperationMode (int), PolicyString1 (text),
//               PolicySelection, PolicyOptions
//     answer    PolicySelectionRetValue, PolicySelectionRetString
//   "list"      PolicySelection
//     answer    PolicySelectionRetValue, PolicySelectionRetString, PolicyContainer
//   "configOp"  PolicyOperationMode (int), ConfigPackageName (text), ConfigGroupName
//     answer    ConfigReturnValue, ConfigReturnString, ConfigGroupName

#include <cstdint>

namespace QxConf::RemoteProtocol {

// --- Method names --------------------------------------------------------------
inline constexpr const char* kInstallMethod = "install";
inline constexpr const char* kPolicyOpMethod = "policyOp";
inline constexpr const char* kListMethod = "list";
inline constexpr const char* kConfigOpMethod = "configOp";
inline constexpr const char* kMgrConfFunction = "mgrconf";
inline constexpr const char* kCheckPolicyFunction = "checkpolicy";

// --- Argument names ----------------------------------------------------------------
inline constexpr const char* kPolicyInstallFilename = "PolicyInstallFilename";
inline constexpr const char* kPolicyByteArrayName = "PolicyByteArrayName";
inline constexpr const char* kPolicyInstallOptions = "PolicyInstallOptions";
inline constexpr const char* kPolicyInstallMethod = "PolicyInstallMethod";
inline constexpr const char* kPolicyInstallRetValue = "PolicyInstallRetValue";
inline constexpr const char* kPolicyInstallRetString = "PolicyInstallRetString";
inline constexpr const char* kPolicyOperationMode = "PolicyOperationMode";
inline constexpr const char* kPolicyString1 = "PolicyString1";
inline constexpr const char* kPolicySelection = "PolicySelection";
inline constexpr const char* kPolicyOptions = "PolicyOptions";
inline constexpr const char* kPolicySelectionRetValue = "PolicySelectionRetValue";
inline constexpr const char* kPolicySelectionRetString = "PolicySelectionRetString";
inline constexpr const char* kPolicyContainer = "PolicyContainer";
inline constexpr const char* kConfigPackageName = "ConfigPackageName";
inline constexpr const char* kConfigGroupName = "ConfigGroupName";
inline constexpr const char* kConfigReturnValue = "ConfigReturnValue";
inline constexpr const char* kConfigReturnString = "ConfigReturnString";

// The paths are ConfBase's (GetconfMsgPath, GetrpcPath, Get_d_rpcCheckPolicyPath).

// The one encoding both sides use.
inline constexpr const char* kEncoding = "UTF-8";

// --- Request kinds of the transport's send operations ------------------------------
enum RequestKind : std::int32_t {
    kInstallRequest = 1,
    kSelectionRequest = 2,
    kListRequest = 3,
    kConfigRequest = 5,
};

// --- "PolicyInstallMethod" -----------------------------------------------------------
enum InstallMethod : std::int32_t {
    kInstallPolicy = 1,   // a policy array; the file name names its header file
    kInstallPackage = 2,  // a policy package; the file name is ""
};

// --- "PolicyOperationMode" of "policyOp" -----------------------------------------------
enum PolicyOperationMode : std::int32_t {
    kModeDisable = 2,
    kModeEnable = 3,
    kModeRemove = 4,
    kModeSetOwner = 5,
    kModeAddCategory = 6,
    kModeRemoveCategory = 7,
    kModeRemoveAllCategories = 8,
    kModeAddAttribute = 9,
    kModeRemoveAttribute = 10,
    kModeRemoveAllAttributes = 11,
    kModeNotify = 13,
    kModeReinitCache = 15,
};

// --- "PolicyOperationMode" of "configOp" -----------------------------------------------
enum ConfigOperationMode : std::int32_t {
    kConfigGet = 17,             // the package's configuration group
    kConfigSet = 18,             // apply the sent group
    kConfigClearNamespace = 19,  // every namespace named in the group
    kConfigClearAttribute = 20,  // every attribute named in the group
};

// --- Return values ----------------------------------------------------------------------
// Each call answers only some of them; a client treats every value its call
// does not map as an undefined remote error.
enum ReturnValue : std::int32_t {
    kReturnSuccess = 1,
    kReturnNoPoliciesInstalled = 2,
    kReturnPolicyNotFound = 3,
    kReturnNoOperation = 4,
    kReturnOwnerError = 5,
    kReturnVersionError = 6,
    kReturnOtherError = 7,
    kReturnNotAuthorized = 8,
    kReturnControlError = 9,
};

}  // namespace QxConf::RemoteProtocol
