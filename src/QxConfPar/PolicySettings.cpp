/*
 * Keeps the merged settings of the installed policies current. Headers are held in m_cache and
 * data file bytes in m_data under the container id; CreateConfigGroup merges them into m_group,
 * and WriteSettings hands that on. Start fills all this once, while Install, Remove, Enable and
 * Disable change what is held and then run the same merge and write. m_names ties the parts
 * together: its name order drives the merge, and its ids lead to header and bytes. During a job an
 * unreadable file is reported and passed over, but a syntax error in the merge or a failed write
 * ends the operation.
 */
#include "QxConfPar/PolicySettings.h"

#include "QxConfPar/SettingsNames.h"
#include "QxConfPar/SettingsWriter.h"

#include <QxConf/ConfException.h>
#include <QxConf/DirectoryImpl.h>
#include <QxConf/PolicyContainerImpl.h>
#include <QxConf/Report.h>
#include <QxConf/SelectionContainer.h>
#include <QxConf/Trace.h>

#include <QxMub/BlockTrace_t.h>
#include <QxMub/CharArrayInputStream_t.h>
#include <QxMub/ConfigReader_t.h>
#include <QxMub/CreateMessage.h>
#include <QxMub/IOException_t.h>
#include <QxMub/IllegalStateError_t.h>
#include <QxMub/Log_t.h>
#include <QxMub/NumToStr.h>
#include <QxMub/RuntimeException_t.h>
#include <QxMub/SyntaxException_t.h>

#include <vector>

namespace QxConfPar {

using QxConf::GetConfigTrace;
using QxConf::PolicyHeader;
using QxMubStr::String_t;

namespace {

// Traces the message with the caught messages as its details and, when
// asked, writes it to the application log; the operation goes on.
void Report(QxMubMsg::Message_t message, const QxMubMsg::Exception_t& caught, unsigned level, bool log) {
    message.AddDetails(caught.GetMessageList());
    QxConf::TraceMessage(GetConfigTrace(), level, message);
    if (log) QxMubLog::Log(message, kAppLogOption);
}

}  // namespace

PolicySettings::PolicySettings() = default;
PolicySettings::PolicySettings(const PolicySettings& other) = default;
PolicySettings& PolicySettings::operator=(const PolicySettings& other) = default;
PolicySettings::~PolicySettings() = default;

void PolicySettings::RequireStarted(const char* operation) const {
    if (!m_started)
        QxConf::Raise<QxMubMsg::IllegalStateError_t>(GetConfigTrace(), QxConf::ErrorMsg(198) << operation);
}

void PolicySettings::Start() {
    QxMubTrc::BlockTrace_t block(QxConf::GetConfigBlockTrace(), 9, "PolicySettings::Start()", __FILE__, __LINE__);
    QxConf::Trace(GetConfigTrace(), kTraceInfo, [] {
        return String_t("Starting policy handler for configuration settings policy type: '") + kSettingsPolicyType +
               "'.";
    });
    // Set this early because InitMaps, LoadDataFile and DeleteId, which run as part of the start,
    // call RequireStarted themselves.
    m_started = true;

    const QxMubIo::File_t directory = QxConf::DirectoryImpl::GetConfigDirectory();
    if (!QxConf::DirectoryImpl::EnsureDirectory(directory))
        QxConf::Raise<QxMubIo::IOException_t>(GetConfigTrace(), QxConf::ErrorMsg(7) << directory.GetAbsolutePath());

    try {
        QxConf::PolicyContainer::Options options;
        // Limits the cache to settings policies, so that the loops over it need not check the
        // type.
        options.SetPolicyTypeName(kSettingsPolicyType);
        // A header file failure leaves Start here, before the maps are filled and before anything
        // is merged or written.
        m_cache.CheckPolicy(options);
    } catch (const QxConf::PolicyFileException& e) {
        QxMubMsg::Message_t message =
            QxMubMsg::CreateError_t(String_t("Could not initialize policy settings for policy type ('%1')."))
            << kSettingsPolicyType;
        QxConf::RaiseWrapped<QxConf::PolicyFileException>(GetConfigTrace(), message, e);
    }
    InitMaps();
    CreateConfigGroup();
    WriteSettings();
}

void PolicySettings::InitMaps() {
    RequireStarted("InitMaps");
    // The headers are taken first: dropping a policy whose data failed
    // changes the cache's positions, which must not make the loop skip the
    // policy after it.
    std::vector<PolicyHeader> headers;
    const int count = m_cache.GetCount();
    for (int i = 0; i < count; ++i) {
        try {
            headers.push_back(m_cache.GetPolicyHeader(i));
        } catch (const QxMubMsg::Exception_t& e) {
            // One header that cannot be fetched costs that policy alone; the loop goes on with the
            // next position.
            Report(QxConf::WarnMsg(204) << i, e, kTraceError, true);
        }
    }
    for (const PolicyHeader& header : headers) {
        // Where two headers carry the same name, the later one in the cache takes it over and the
        // earlier one's id is dropped.
        TakeName(header);
        for (int j = 0; j < header.GetDataFileCount(); ++j) {
            try {
                LoadDataFile(j, header);
            } catch (const QxMubMsg::Exception_t& e) {
                Report(QxConf::ErrorMsg(205) << header.GetDataFile(j) << header.GetName(), e, kTraceError, true);
                // Half a policy must not be merged. If file 1 of 3 fails here, DeleteId also drops
                // the bytes of file 0, and the break keeps file 2 from being stored under an id
                // that is no longer held. Runtime exceptions while reading do not come this far,
                // as LoadDataFile handles them.
                DeleteId(header.GetContainerId());
                break;
            }
        }
    }
}

void PolicySettings::LoadDataFile(int index, const PolicyHeader& header) {
    RequireStarted("LoadDataFile");
    const String_t fileName = header.GetDataFile(index);
    QxConf::Trace(GetConfigTrace(), kTraceDetail, [&] {
        return "Loading data file '" + QxMubStr::NumToStr(index) + "' (file: '" + fileName +
               "') for configuration settings policy '" + header.GetName() + "'.";
    });
    QxMubArray::CharArray_t bytes;
    try {
        header.GetData(index, bytes);
    } catch (const QxMubMsg::RuntimeException_t& e) {
        // A file that cannot be read or fails the security check is left
        // out; the policy's other files still count.
        Report(QxConf::WarnMsg(207) << fileName, e, kTraceWarning, true);
        return;
    }
    QxConf::Trace(GetConfigTrace(), kTraceDetail,
                  [&] { return "Using configuration settings from policy data file '" + fileName + "'."; });
    // Adds an entry and never replaces one, so loading a policy again without dropping its id
    // first would hold its files twice. Entries with equal keys keep their order of insertion,
    // which preserves the data file order for the merge.
    m_data.emplace(header.GetContainerId(), std::move(bytes));
}

void PolicySettings::CreateConfigGroup() {
    QxMubTrc::BlockTrace_t block(QxConf::GetConfigBlockTrace(), 9, "CreateConfigGroup", __FILE__, __LINE__);
    // The merge starts from an empty group, as the keys of a removed or disabled policy would
    // otherwise stay in it.
    m_group.Reset();
    // The order follows the names, not the ids: with "base" held under id 2 and "site" under id 1,
    // "base" is merged first and "site" can override it.
    for (const auto& [name, id] : m_names) {
        PolicyHeader header;
        try {
            // The header is asked from the cache each time, because Enable and Disable change the
            // status there and not in the maps.
            header = m_cache.GetPolicyHeader(id);
        } catch (const QxConf::PolicyNotFoundError& e) {
            Report(QxConf::WarnMsg(209), e, kTraceWarning, false);
            continue;
        }
        // A disabled policy is left out of the merge but its bytes stay in m_data, so enabling it
        // later needs no file access.
        if (!header.IsEnabled()) continue;
        const auto range = m_data.equal_range(id);
        for (auto it = range.first; it != range.second; ++it) {
            try {
                QxMubIo::CharArrayInputStream_t in(it->second);
                QxMubCfgFile::ConfigReader_t::Load(in, m_group, "settings policy '" + name + "'");
            } catch (const QxMubCfgFile::SyntaxException_t& e) {
                QxMubMsg::Message_t message = QxConf::ErrorMsg(208);
                message.AddDetails(e.GetMessageList());
                QxConf::TraceMessage(GetConfigTrace(), kTraceError, message);
                QxMubLog::Log(message, kAppLogOption);
                // m_group may be partly filled at this point. The exception also keeps the callers
                // from reaching WriteSettings, so a partial merge is not written.
                throw QxMubMsg::RuntimeException_t(message);
            }
        }
    }
    QxConf::Trace(GetConfigTrace(), kTraceDetail, [&] {
        return "Created new policy settings in memory with '" + QxMubStr::NumToStr(m_group.GetConfigCount()) +
               "' namespace(s).";
    });
}

void PolicySettings::WriteSettings() {
    QxMubTrc::BlockTrace_t block(QxConf::GetConfigBlockTrace(), 9, "WriteSettings", __FILE__, __LINE__);
    try {
        SettingsWriter writer(String_t(""), m_group);
        writer.WritePolicySettings();
        QxConf::Trace(GetConfigTrace(), kTraceInfo, [] {
            return String_t("Writing configuration settings for policy type: '") + kSettingsPolicyType + "'.";
        });
    } catch (const QxMubMsg::RuntimeException_t& e) {
        // Puts message 210 around the cause. Exceptions that are not runtime exceptions pass
        // through unwrapped.
        QxConf::RaiseWrapped<QxMubMsg::RuntimeException_t>(GetConfigTrace(), QxConf::ErrorMsg(210), e);
    }
}

void PolicySettings::Install(const String_t& ids) {
    RequireStarted("Install");
    QxMubTrc::BlockTrace_t block(QxConf::GetConfigBlockTrace(), 9, "PolicySettings::Install", __FILE__, __LINE__);
    QxConf::Trace(GetConfigTrace(), kTraceInfo, [&] { return "Load new policy settings for id(s): '" + ids + "'"; });
    // Clears the old header and bytes first, since LoadDataFile adds to what is held under an id.
    DeleteId(ids);
    const std::vector<String_t> idList = QxConf::SelectionContainer::GetVectorFromString(ids);
    // One id at a time, so that one unreadable header file does not keep
    // the others of the job out of the settings.
    for (const String_t& id : idList) {
        try {
            m_cache.CheckPolicy(id);
        } catch (const QxConf::PolicyFileException& e) {
            Report(QxConf::ErrorMsg(199) << id, e, kTraceWarning, true);
        }
    }
    // A second pass, over the headers now in the cache. An id without a header there is reported
    // and skipped, and its former settings stay dropped.
    for (const String_t& id : idList) {
        PolicyHeader header;
        try {
            header = m_cache.GetPolicyHeader(id);
        } catch (const QxConf::PolicyNotFoundError& e) {
            Report(QxConf::ErrorMsg(200) << id, e, kTraceWarning, true);
            continue;
        }
        // The name is settled before the data is loaded, so that an old id of the same policy is
        // gone by the time of the merge.
        TakeName(header);
        for (int j = 0; j < header.GetDataFileCount(); ++j) {
            try {
                LoadDataFile(j, header);
            } catch (const QxMubMsg::Exception_t& e) {
                Report(QxConf::ErrorMsg(201) << header.GetDataFile(j) << header.GetTypeName() << header.GetName(), e,
                       kTraceError, true);
                DeleteId(header.GetContainerId());
                break;
            }
        }
    }
    // Runs even when some or all ids failed, because the deletion above has already changed what
    // the settings must contain.
    CreateConfigGroup();
    WriteSettings();
}

void PolicySettings::Remove(const String_t& ids) {
    RequireStarted("Remove");
    QxConf::Trace(GetConfigTrace(), kTraceInfo, [&] { return "Delete policy settings for id(s): '" + ids + "'"; });
    DeleteId(ids);
    // Merge and write follow even if the cache did not know the ids; DeleteId reports that case
    // without raising.
    CreateConfigGroup();
    WriteSettings();
}

void PolicySettings::Enable(const String_t& ids) {
    RequireStarted("Enable");
    QxConf::Trace(GetConfigTrace(), kTraceInfo, [&] { return "Enable policy settings for id(s): '" + ids + "'"; });
    try {
        m_cache.Enable(ids);
    } catch (const QxConf::PolicyNotFoundError& e) {
        // An unknown id is traced but not logged, and the settings are merged and written all the
        // same.
        Report(QxConf::WarnMsg(203) << ids, e, kTraceWarning, false);
    }
    CreateConfigGroup();
    WriteSettings();
}

void PolicySettings::Disable(const String_t& ids) {
    RequireStarted("Disable");
    QxConf::Trace(GetConfigTrace(), kTraceInfo, [&] { return "Disable policy settings for id(s): '" + ids + "'"; });
    try {
        // Changes the status in the cache alone; the name and the bytes stay held, and the merge
        // below leaves the policy out.
        m_cache.Disable(ids);
    } catch (const QxConf::PolicyNotFoundError& e) {
        Report(QxMubMsg::CreateWarn_t(String_t("Policy with id '%1' not found during disable of policy settings."))
                   << ids,
               e, kTraceWarning, false);
    }
    CreateConfigGroup();
    WriteSettings();
}

void PolicySettings::DeleteId(const String_t& ids) {
    RequireStarted("DeleteId");
    QxMubTrc::BlockTrace_t block(QxConf::GetConfigBlockTrace(), 9, "DeleteId", __FILE__, __LINE__);
    QxConf::Trace(GetConfigTrace(), kTraceInfo, [&] { return "Remove policy settings for id(s): '" + ids + "'"; });
    try {
        m_cache.Remove(ids);
    } catch (const QxConf::PolicyNotFoundError& e) {
        // Not finding an id is normal when Install clears ids that were not held before, so this
        // is traced and not logged, and the maps are still cleaned below.
        Report(QxConf::WarnMsg(202) << ids, e, kTraceWarning, false);
    }
    // DropId compares ids exactly, so the ids of the list are brought to lower case first.
    for (const String_t& id : QxConf::SelectionContainer::GetVectorFromString(ids)) DropId(id.ToLower());
}

// If "web" is held under id 1 and a header for "web" arrives with id 2, id 1 leaves the cache and
// both maps, and "web" then points to id 2.
void PolicySettings::TakeName(const PolicyHeader& header) {
    const String_t name = header.GetName();
    const String_t id = header.GetContainerId();
    const auto it = m_names.find(name);
    if (it == m_names.end()) {
        m_names.emplace(name, id);
        return;
    }
    if (it->second == id) return;
    // The policy was installed anew under another container id: the old
    // id's data must not stand in for it, nor keep it out of the merge.
    const String_t old = it->second;
    // The old id may already be gone from the cache while its name is still in the map, so its
    // presence is checked before Remove.
    if (m_cache.GetImpl()->Find(old) != nullptr) m_cache.Remove(old);
    // This erases the map entry that "it" points to. The id was copied into "old" for that reason,
    // and the name is entered anew afterwards instead of being changed through "it".
    DropId(old);
    m_names[name] = id;
}

// The id must not be a reference into m_names: the loop erases entries there, and the id is still
// needed for m_data afterwards. The whole map is searched because its key is the name, not the id.
void PolicySettings::DropId(const String_t& id) {
    for (auto it = m_names.begin(); it != m_names.end();) {
        if (it->second == id)
            it = m_names.erase(it);
        else
            ++it;
    }
    // Erasing by key removes the bytes of all data files held under the id.
    m_data.erase(id);
}

}  // namespace QxConfPar
