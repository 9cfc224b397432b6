/*
 * Carries a configuration group into the local settings by one of two routes, both guarded by
 * m_ready, which is cleared only after success. UpdateLocal hands the configurations to a
 * ConfigUpdate_t and applies it. WritePolicySettings instead writes the group to a temporary file,
 * renames that to the new settings file, compares it with the current one and then either removes
 * it or applies an empty update. PendingFile looks after the temporary file until the rename.
 */
#include "QxConfPar/SettingsWriter.h"

#include "QxConfPar/SettingsNames.h"

#include <QxConf/DirectoryImpl.h>
#include <QxConf/Report.h>
#include <QxConf/Trace.h>

#include <QxMub/BlockTrace_t.h>
#include <QxMub/BufferedInputStream_t.h>
#include <QxMub/CharArrayOutputStream_t.h>
#include <QxMub/ConfigUpdate_t.h>
#include <QxMub/ConfigWriter_t.h>
#include <QxMub/FileInputStream_t.h>
#include <QxMub/FileOutputStream_t.h>
#include <QxMub/File_t.h>
#include <QxMub/IOException_t.h>
#include <QxMub/IllegalStateError_t.h>
#include <QxMub/NumToStr.h>
#include <QxMub/RuntimeException_t.h>

#include <cstring>
#include <filesystem>
#include <system_error>

namespace QxConfPar {

using QxConf::GetConfigTrace;
using QxMubIo::File_t;
using QxMubStr::String_t;

namespace {

constexpr std::size_t kReadSize = 8192;

// The whole file, read in pieces of kReadSize bytes.
QxMubArray::CharArray_t ReadWhole(const File_t& file) {
    QxMubIo::FileInputStream_t fileIn(file.GetAbsolutePath());
    QxMubIo::BufferedInputStream_t in(fileIn);
    QxMubIo::CharArrayOutputStream_t collected;
    QxMubArray::CharArray_t buffer;
    buffer.Resize(kReadSize);
    // A read may return fewer bytes than asked for, so only got bytes are appended; -1 ends the
    // loop. With full reads, a file of 20000 bytes arrives as 8192, 8192 and 3616.
    for (long got; (got = in.Read(buffer, 0, kReadSize)) != -1;)
        collected.Write(buffer.Data(), static_cast<std::size_t>(got));
    in.Close();
    return collected.ToCharArray();
}

// The temporary file the new settings are written to before they take the
// name "new_policy_settings.ini": deleted unless it was put in place, so a
// write that fails half-way leaves no partial settings file behind for a
// later configuration update to promote.
class PendingFile {
public:
    explicit PendingFile(const File_t& file) : m_file(file) {}
    ~PendingFile() {
        // Also runs while an exception unwinds, which is how a failed write gets its temporary
        // file removed.
        if (!m_placed) m_file.Delete();
    }
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    const File_t& Get() const { return m_file; }
    bool PlaceAs(const File_t& target) {
        // Readable by the node's other processes, as the store's own files are.
        std::error_code ignored;
        // Sets mode 0644 before the rename, so that the file does not first appear under its final
        // name with other permissions. The error_code overload reports failure without throwing,
        // and a failure here does not stop the placement.
        std::filesystem::permissions(m_file.GetPath().Str(),
                                     std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                                         std::filesystem::perms::group_read | std::filesystem::perms::others_read,
                                     ignored);
        // A failed rename leaves m_placed false, so the destructor still deletes the temporary
        // file.
        m_placed = m_file.RenameTo(target);
        return m_placed;
    }

private:
    File_t m_file;
    bool m_placed = false;
};

}  // namespace

SettingsWriter::SettingsWriter() = default;

SettingsWriter::SettingsWriter(const String_t& package, const QxMubConfig::ConfigGroup_t& group)
    : m_ready(true), m_package(package), m_group(group) {
    QxConf::Trace(GetConfigTrace(), kTraceDetail, [&] {
        return "Using package name '" + m_package + "' for configuration settings policy type.";
    });
}

void SettingsWriter::UpdateLocal() {
    QxMubTrc::BlockTrace_t block(QxConf::GetConfigBlockTrace(), 9, "Write local settings file.", __FILE__, __LINE__);
    if (!m_ready) QxConf::Raise<QxMubMsg::IllegalStateError_t>(GetConfigTrace(), QxConf::ErrorMsg(182));
    if (m_package.IsNull()) m_package = "";
    // Configurations are first collected in update; an exception in the loop means Apply is not
    // reached and the object stays ready.
    QxMubConfig::ConfigUpdate_t update(m_package);
    for (int i = 0; i < m_group.GetConfigCount(); ++i) {
        const QxMubConfig::Configuration_t config = m_group.GetConfig(i);
        QxConf::Trace(GetConfigTrace(), kTraceDetail, [&] {
            return "Updating namespace: '" + config.GetNamespace() + "' with: '" +
                   QxMubStr::NumToStr(config.GetAttrCount()) + "' elements";
        });
        update.SetConfig(config);
    }
    QxConf::Trace(GetConfigTrace(), kTraceInfo, [] { return String_t("Triggering config update process."); });
    update.Apply();
    m_ready = false;
}

void SettingsWriter::WritePolicySettings() {
    QxMubTrc::BlockTrace_t block(QxConf::GetConfigBlockTrace(), 9, "Writing policy settings file.", __FILE__,
                                 __LINE__);
    if (!m_ready) QxConf::Raise<QxMubMsg::IllegalStateError_t>(GetConfigTrace(), QxConf::ErrorMsg(182));
    if (m_package.IsNull()) m_package = "";
    // Nothing is set into it: applied empty, it starts the update process.
    const QxMubConfig::ConfigUpdate_t update(m_package);

    const File_t directory = QxConf::DirectoryImpl::GetConfigDirectory();
    // Has to come before the write, because the temporary file is created in this directory.
    if (!QxConf::DirectoryImpl::EnsureDirectory(directory))
        QxConf::Raise<QxMubIo::IOException_t>(GetConfigTrace(), QxConf::ErrorMsg(183) << directory.GetAbsolutePath());
    // The new file must be in place before the comparison reads it and before Apply starts the
    // process that promotes it.
    WriteNewSettingsFile(directory.GetPath());

    if (SettingsFilesEqual(directory.GetPath())) {
        QxConf::Trace(GetConfigTrace(), kTraceInfo, [] {
            return String_t(
                "Policy settings file does not need to be merged (no update trigger neccessary). Both policy files "
                "are equal.");
        });
        const File_t newFile(directory, kNewPolicySettingsFile);
        // A failed deletion is only traced: the settings are already current, so the operation
        // still counts as done.
        if (!QxConf::DirectoryImpl::RemoveFile(newFile))
            QxConf::Trace(GetConfigTrace(), kTraceDetail,
                          [&] { return "Deleting file '" + newFile.GetName() + "' failed!."; });
    } else {
        QxConf::Trace(GetConfigTrace(), kTraceInfo, [] { return String_t("Triggering config update process."); });
        // If this throws, m_ready stays true and the new file remains in place; a repeated call
        // writes and compares again.
        update.Apply();
    }
    m_ready = false;
}

void SettingsWriter::WriteNewSettingsFile(const String_t& directory) const {
    const File_t target(directory, kNewPolicySettingsFile);
    const String_t targetPath = target.GetAbsolutePath();
    File_t temp;
    try {
        // Created in the target's own directory, so the later rename does not have to cross file
        // systems.
        temp = File_t::CreateTempFile(String_t(".") + kNewPolicySettingsFile + ".", File_t(directory));
    } catch (const QxMubIo::IOException_t& e) {
        QxConf::RaiseWrapped<QxMubIo::IOException_t>(GetConfigTrace(), QxConf::ErrorMsg(184) << targetPath, e);
    }
    PendingFile pending(temp);
    try {
        QxMubIo::FileOutputStream_t out(pending.Get());
        QxMubCfgFile::ConfigWriter_t::Write(out, m_group);
        // Synced and closed before PlaceAs, so the target name is given only to a completely
        // written file.
        out.Sync();
        out.Close();
    } catch (const QxMubIo::IOException_t& e) {
        QxConf::RaiseWrapped<QxMubIo::IOException_t>(GetConfigTrace(), QxConf::ErrorMsg(186) << targetPath, e);
    }
    if (!pending.PlaceAs(target))
        QxConf::Raise<QxMubIo::IOException_t>(GetConfigTrace(), QxConf::ErrorMsg(184) << targetPath);
}

bool SettingsWriter::SettingsFilesEqual(const String_t& directory) {
    QxMubTrc::BlockTrace_t block(QxConf::GetConfigBlockTrace(), 9,
                                 "Check if default policy settings and new policy settings files are equal.",
                                 __FILE__, __LINE__);
    const File_t current(directory, kPolicySettingsFile);
    if (!current.Exists()) {
        QxConf::Trace(GetConfigTrace(), kTraceWarning, [&] {
            return "The default config settings file '" + current.GetName() +
                   "' does not exist. Merge/Update is triggered.";
        });
        return false;
    }
    try {
        const QxMubArray::CharArray_t old = ReadWhole(current);
        const QxMubArray::CharArray_t fresh = ReadWhole(File_t(directory, kNewPolicySettingsFile));
        // Sizes are compared first, so memcmp stays within both buffers: 120 against 121 bytes is
        // unequal at once. Two empty files are equal without calling memcmp, whose pointers must
        // be valid even for length 0.
        return old.Size() == fresh.Size() && (old.Size() == 0 || std::memcmp(old.Data(), fresh.Data(), old.Size()) == 0);
    } catch (const QxMubMsg::RuntimeException_t& e) {
        // Running the update is the fallback, so a read failure caught here costs at most an
        // unneeded update and does not fail the caller.
        QxMubMsg::Message_t message = QxConf::WarnMsg(185) << kPolicySettingsFile << kNewPolicySettingsFile;
        message.AddDetails(e.GetMessageList());
        QxConf::TraceMessage(GetConfigTrace(), kTraceWarning, message);
        return false;
    }
}

}  // namespace QxConfPar
