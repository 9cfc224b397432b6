#pragma once
// Names the configuration settings component shares with the rest of the
// node: the policy type whose policies carry settings, the settings files
// and the key that says whether the worker keeps its cache between jobs;
// and the trace levels and log option its reports use.

namespace QxConfPar {

inline constexpr const char* kSettingsPolicyType = "configsettings";
inline constexpr const char* kNewPolicySettingsFile = "new_policy_settings.ini";
inline constexpr const char* kPolicySettingsFile = "policy_settings.ini";
inline constexpr const char* kCacheSettingsKey = "CACHE_CONFIGSETTINGS_POLICIES";

// Trace levels on "conf.config" (bit sets: 1 information, 2 warning,
// 4 error, 8 and 16 detail) and the option of application log entries.
inline constexpr unsigned kTraceInfo = 1;
inline constexpr unsigned kTraceWarning = 2;
inline constexpr unsigned kTraceError = 4;
inline constexpr unsigned kTraceDetail = 25;
inline constexpr unsigned kAppLogOption = 128;

}  // namespace QxConfPar
