#pragma once
// Names the configuration settings component shares with the rest of the
// node: the policy type whose policies carry settings, the settings files
// and the key that says whether the worker keeps its cache between jobs.

namespace QxConfPar {

inline constexpr const char* kSettingsPolicyType = "configsettings";
inline constexpr const char* kNewPolicySettingsFile = "new_policy_settings.ini";
inline constexpr const char* kPolicySettingsFile = "policy_settings.ini";
inline constexpr const char* kCacheSettingsKey = "CACHE_CONFIGSETTINGS_POLICIES";

}  // namespace QxConfPar
