#include <QxConf/PolicyCommit.h>

#include "PolicyFiles.h"

#include <QxConf/DirectoryImpl.h>
#include <QxConf/PlainName.h>
#include <QxConf/PolicyHeaderImpl.h>
#include <QxConf/Report.h>
#include <QxConf/Trace.h>

#include <QxMub/CreateMessage.h>
#include <QxMub/DirLister_t.h>
#include <QxMub/FileChanges.h>
#include <QxMub/FileOutputStream_t.h>
#include <QxMub/IOException_t.h>
#include <QxMub/IllegalArgumentError_t.h>
#include <QxMub/TextEscape.h>

#include <atomic>
#include <future>
#include <set>
#include <string>
#include <system_error>
#include <unordered_map>

namespace QxConf {

using QxMubIo::File_t;
using QxMubStr::String_t;

namespace {

const String_t kRecordName("intent");
const String_t kRecordTempPrefix("intent.");

// An fsync of each staged file measured faster than a syncfs, which waits
// for everything else written to the file system as well.
std::atomic<PolicyCommit::StagedSync> g_stagedSync{PolicyCommit::StagedSync::EachFile};

File_t RecordFile() { return File_t(DirectoryImpl::GetCommitDirectory(), kRecordName); }

[[noreturn]] void RaiseIo(const QxMubMsg::Message_t& message) {
    Raise<QxMubIo::IOException_t>(GetPolicyTrace(), message, 20);
}

QxMubMsg::CreateError_t Error(const char* text) { return QxMubMsg::CreateError_t(String_t(text)); }

bool SamePath(const File_t& a, const File_t& b) { return a.GetAbsolutePath() == b.GetAbsolutePath(); }

// The staging directories, looked up once per commit rather than per file.
struct Areas {
    File_t incoming = DirectoryImpl::GetIncomingDirectory();
    File_t temp = DirectoryImpl::GetTempDirectory();

    File_t Directory(std::int32_t area) const {
        if (area == IntentRecord::kIncoming) return incoming;
        if (area == IntentRecord::kTemp) return temp;
        return File_t();
    }
};

// A place of a record; null when a name would leave its directory.
File_t PlaceFile(const File_t& policyDirectory, const IntentRecord::Place& place) {
    const File_t directory = PolicyFiles::TypeDirectory(policyDirectory, place.type);
    if (directory.IsNull() || !PlainName::IsPlain(place.name)) return File_t();
    return File_t(directory, place.name);
}

File_t SourceFile(const Areas& areas, const IntentRecord::Move& move) {
    File_t directory = areas.Directory(move.area);
    if (!move.group.IsEmpty()) directory = PlainName::IsPlain(move.group) ? File_t(directory, move.group) : File_t();
    if (directory.IsNull() || !PlainName::IsPlain(move.source)) return File_t();
    return File_t(directory, move.source);
}

// Type names are plain names: no NUL in them.
std::string Key(const String_t& type, const String_t& name) { return type.Str() + '\0' + name.Str(); }

// For each place a change of the record moves to, the last change that
// does. The changes of a package may name one data file of a type apart:
// one stops listing it, a later one brings its own. A replay after a kill
// must not let the earlier change delete what the later one already moved
// there; in a first run the later move replaces the file all the same.
class LastMoves {
public:
    explicit LastMoves(const IntentRecord& record) {
        for (std::size_t i = 0; i < record.changes.size(); ++i)
            for (const IntentRecord::Move& move : record.changes[i].moves)
                m_last[Key(move.destination.type, move.destination.name)] = i;
    }
    // Whether a change after the index-th moves to the place.
    bool After(std::size_t index, const IntentRecord::Place& place) const {
        const auto found = m_last.find(Key(place.type, place.name));
        return found != m_last.end() && found->second > index;
    }

private:
    std::unordered_map<std::string, std::size_t> m_last;
};

// Deleted, or not there; false when it stays. Its space is freed later.
bool Gone(const File_t& file, QxMubIo::DeferredRelease& release) {
    if (!file.Exists()) return true;
    release.Hold(file.GetAbsolutePath());
    return DirectoryImpl::RemoveFile(file);
}

// The installed files a change replaces or deletes are freed off the
// caller's path (release): only their names go at each step.
// A deletion of a place that a later change of the record moves to is left
// to that move.
PolicyCommit::Outcome Apply(const File_t& policyDirectory, const Areas& areas, const IntentRecord& record,
                            std::size_t index, const LastMoves& lastMoves, QxMubIo::DeferredRelease& release) {
    const IntentRecord::Change& change = record.changes[index];
    PolicyCommit::Outcome outcome;
    for (const IntentRecord::Place& place : change.deleteFirst) {
        const File_t file = PlaceFile(policyDirectory, place);
        if (file.IsNull() || lastMoves.After(index, place) || Gone(file, release)) continue;
        outcome.done = false;
        outcome.notDeleted.push_back(file);
        return outcome;
    }
    for (const IntentRecord::Move& move : change.moves) {
        const File_t source = SourceFile(areas, move);
        const File_t destination = PlaceFile(policyDirectory, move.destination);
        if (source.IsNull() || destination.IsNull()) continue;
        release.Hold(destination.GetAbsolutePath());
        if (!DirectoryImpl::MoveStagedFile(source, destination) && destination.Exists())
            DirectoryImpl::MakeReadOnly(destination);  // moved before a kill, maybe not yet read-only
    }
    for (const IntentRecord::Place& place : change.deleteAfter) {
        const File_t file = PlaceFile(policyDirectory, place);
        if (!file.IsNull() && !lastMoves.After(index, place) && !Gone(file, release))
            outcome.notDeleted.push_back(file);
    }
    return outcome;
}

void RemoveEmptyTypes(const File_t& policyDirectory, const std::vector<String_t>& types) {
    for (const String_t& type : types) {
        const File_t directory = PolicyFiles::TypeDirectory(policyDirectory, type);
        // Deleting a directory that is not empty fails and changes nothing.
        if (!directory.IsNull() && directory.IsDirectory()) directory.Delete();
    }
}

// What a copy that a kill interrupted leaves beside its destination.
void RemoveCopyTemporaries(const File_t& policyDirectory, const IntentRecord& record) {
    std::set<String_t> types;
    for (const IntentRecord::Change& change : record.changes)
        for (const IntentRecord::Move& move : change.moves) types.insert(move.destination.type);
    for (const String_t& type : types) {
        const File_t directory = PolicyFiles::TypeDirectory(policyDirectory, type);
        if (directory.IsNull() || !directory.IsDirectory()) continue;
        try {
            const QxMubIo::DirLister_t lister(directory);
            for (const File_t& entry : lister.GetFiles())
                if (DirectoryImpl::IsCopyTemporary(entry.GetName())) DirectoryImpl::RemoveFile(entry);
        } catch (const QxMubMsg::Exception_t&) {
            // An unreadable directory keeps its files; its policies fail
            // their load the same way.
        }
    }
}

void RemoveRecordTemporaries(const File_t& directory) {
    try {
        const QxMubIo::DirLister_t lister(directory);
        for (const File_t& entry : lister.GetFiles())
            if (entry.GetName().StartsWith(kRecordTempPrefix)) DirectoryImpl::RemoveFile(entry);
    } catch (const QxMubMsg::Exception_t&) {
    }
}

}  // namespace

PolicyCommit::StagedSync PolicyCommit::SetStagedSync(StagedSync sync) { return g_stagedSync.exchange(sync); }

PolicyCommit::PolicyCommit(const File_t& policyDirectory) : m_policyDirectory(policyDirectory) {}

IntentRecord::Change PolicyCommit::ChangeFor(IntentRecord::Event event, const PolicyHeaderImpl& header) {
    IntentRecord::Change change;
    change.event = event;
    change.type = header.GetTypeName();
    change.id = header.GetContainerId();
    change.name = header.GetName();
    return change;
}

IntentRecord::Change& PolicyCommit::Add(IntentRecord::Event event, const PolicyHeaderImpl& header) {
    m_record.changes.push_back(ChangeFor(event, header));
    return m_record.changes.back();
}

void PolicyCommit::Add(IntentRecord::Change change) { m_record.changes.push_back(std::move(change)); }

void PolicyCommit::Move(IntentRecord::Change& change, const File_t& staged, const String_t& type,
                        const String_t& name) {
    IntentRecord::Move move;
    const File_t parent = staged.GetParentFile();
    // The temporary directory first: where installs stage their files.
    if (SamePath(parent, DirectoryImpl::GetTempDirectory())) {
        move.area = IntentRecord::kTemp;
    } else if (const File_t incoming = DirectoryImpl::GetIncomingDirectory(); SamePath(parent, incoming)) {
        move.area = IntentRecord::kIncoming;
    } else if (SamePath(parent.GetParentFile(), incoming) && PlainName::IsPlain(parent.GetName())) {
        move.area = IntentRecord::kIncoming;
        move.group = parent.GetName();
    } else
        Raise<QxMubMsg::IllegalArgumentError_t>(
            GetPolicyTrace(), Error("The file '%1' is not staged in the incoming or temporary directory.")
                                  << staged.GetAbsolutePath());
    move.source = staged.GetName();
    move.destination = {type, name};
    change.moves.push_back(std::move(move));
}

void PolicyCommit::RemoveTypeIfEmpty(const String_t& type) { m_record.emptyTypes.push_back(type); }

namespace {


bool MovesTo(const IntentRecord::Change& change, const String_t& type, const String_t& name) {
    for (const IntentRecord::Move& move : change.moves)
        if (move.destination.type == type && move.destination.name == name) return true;
    return false;
}

bool Deletes(const IntentRecord::Change& change, const String_t& type, const String_t& name) {
    for (const auto* places : {&change.deleteFirst, &change.deleteAfter})
        for (const IntentRecord::Place& place : *places)
            if (place.type == type && place.name == name) return true;
    return false;
}

}  // namespace

void PolicyCommit::Index() const {
    const std::vector<IntentRecord::Change>& changes = m_record.changes;
    for (; m_index.changes + 1 < changes.size(); ++m_index.changes) {
        const IntentRecord::Change& change = changes[m_index.changes];
        for (const IntentRecord::Move& move : change.moves)
            m_index.movedTo.insert(Key(move.destination.type, move.destination.name));
        for (const auto* places : {&change.deleteFirst, &change.deleteAfter})
            for (const IntentRecord::Place& place : *places) m_index.deleted.insert(Key(place.type, place.name));
    }
}

bool PolicyCommit::Stages(const String_t& type, const String_t& name) const {
    if (m_record.changes.empty()) return false;
    Index();
    return m_index.movedTo.contains(Key(type, name)) || MovesTo(m_record.changes.back(), type, name);
}

bool PolicyCommit::Touches(const String_t& type, const String_t& name) const {
    if (m_record.changes.empty()) return false;
    if (Stages(type, name)) return true;
    return m_index.deleted.contains(Key(type, name)) || Deletes(m_record.changes.back(), type, name);
}

bool PolicyCommit::HasPending() { return RecordFile().Exists(); }

std::vector<String_t> PolicyCommit::StagedPaths(std::size_t from, std::size_t to) const {
    const Areas directories;
    std::vector<String_t> paths;
    for (std::size_t i = from; i < to; ++i)
        for (const IntentRecord::Move& move : m_record.changes[i].moves)
            paths.push_back(SourceFile(directories, move).GetAbsolutePath());
    return paths;
}

void PolicyCommit::SyncAhead() {
    // Enough for the syncs of a batch to share their journal commits.
    constexpr std::size_t kBatch = 256;
    if (g_stagedSync.load() != StagedSync::EachFile) return;
    const std::size_t end = m_record.changes.size();
    std::size_t files = 0;
    for (std::size_t i = m_aheadChanges; i < end && files < kBatch; ++i) files += m_record.changes[i].moves.size();
    if (files < kBatch) return;
    SyncedAhead ahead{m_aheadChanges, end, {}};
    try {
        ahead.synced = std::async(std::launch::async, QxMubIo::SyncPaths, StagedPaths(ahead.from, ahead.to));
    } catch (const std::system_error&) {
        return;  // Run syncs them
    }
    m_syncedAhead.push_back(std::move(ahead));
    m_aheadChanges = end;
}

void PolicyCommit::SyncStaged() {
    const bool eachFile = g_stagedSync.load() == StagedSync::EachFile;
    // Or one syncfs per staging directory: the incoming and the temporary
    // directory may lie on file systems of their own.
    const Areas directories;
    std::set<std::int32_t> areas;
    std::vector<String_t> paths;
    // What was synced ahead counts once it is done; a batch that failed
    // is synced again here, where its failure is reported.
    for (SyncedAhead& ahead : m_syncedAhead)
        if (!ahead.synced.get())
            for (String_t& path : StagedPaths(ahead.from, ahead.to)) paths.push_back(std::move(path));
    m_syncedAhead.clear();
    for (std::size_t i = eachFile ? m_aheadChanges : 0; i < m_record.changes.size(); ++i)
        for (const IntentRecord::Move& move : m_record.changes[i].moves)
            if (eachFile || areas.insert(move.area).second)
                paths.push_back(SourceFile(directories, move).GetAbsolutePath());
    bool synced = eachFile ? QxMubIo::SyncPaths(paths) : true;
    if (!eachFile)
        for (const String_t& path : paths) synced = QxMubIo::SyncFileSystem(path) && synced;
    if (!synced) RaiseIo(Error("The staged policy files cannot be written to the disk."));
}

void PolicyCommit::WriteRecord() const {
    const File_t directory = DirectoryImpl::GetCommitDirectory();
    if (!DirectoryImpl::EnsureDirectory(directory))
        RaiseIo(Error("The commit directory '%1' cannot be made.") << directory.GetAbsolutePath());
    const QxMubArray::CharArray_t bytes = m_record.Serialize();
    File_t temporary;
    try {
        temporary = File_t::CreateTempFile(kRecordTempPrefix, directory);
        QxMubIo::FileOutputStream_t out(temporary.GetAbsolutePath(), QxMubIo::FileOutputStream_t::Append);
        out.Write(bytes.Data(), bytes.Size());
        out.Sync();
        out.Close();
    } catch (const QxMubMsg::Exception_t& e) {
        if (!temporary.IsNull()) temporary.Delete();
        RaiseWrapped<QxMubIo::IOException_t>(
            GetPolicyTrace(), Error("The intent record cannot be written in '%1'.") << directory.GetAbsolutePath(), e);
    }
    if (!temporary.RenameTo(RecordFile())) {
        temporary.Delete();
        RaiseIo(Error("The intent record cannot be put in place in '%1'.") << directory.GetAbsolutePath());
    }
    if (!QxMubIo::SyncPath(directory.GetAbsolutePath())) {
        // Not on the disk for sure: the change is not made.
        RecordFile().Delete();
        RaiseIo(Error("The intent record cannot be written to the disk in '%1'.") << directory.GetAbsolutePath());
    }
}

std::vector<PolicyCommit::Outcome> PolicyCommit::Run() {
    std::vector<Outcome> outcomes;
    if (m_record.Empty()) return outcomes;
    if (HasPending())
        RaiseIo(Error("An earlier change of the installed policies is not complete: '%1' is still in place.")
                << RecordFile().GetAbsolutePath());
    SyncStaged();
    WriteRecord();
    m_pending = true;
    const Areas areas;
    QxMubIo::DeferredRelease release(DirectoryImpl::GetCommitDirectory().GetAbsolutePath());
    const LastMoves lastMoves(m_record);
    for (std::size_t i = 0; i < m_record.changes.size(); ++i)
        outcomes.push_back(Apply(m_policyDirectory, areas, m_record, i, lastMoves, release));
    RemoveEmptyTypes(m_policyDirectory, m_record.emptyTypes);
    if (RecordFile().Delete()) m_pending = false;
    m_record = IntentRecord();
    m_index = Indexed();
    m_aheadChanges = 0;
    return outcomes;
}

PolicyCommit::Recovery PolicyCommit::Recover(const File_t& policyDirectory) {
    Recovery recovery;
    const File_t directory = DirectoryImpl::GetCommitDirectory();
    if (!directory.IsDirectory()) return recovery;
    RemoveRecordTemporaries(directory);
    QxMubIo::RemoveReleased(directory.GetAbsolutePath());
    const File_t file = RecordFile();
    if (!file.Exists()) return recovery;
    IntentRecord record;
    try {
        record = IntentRecord::Read(file);
    } catch (const QxMubMsg::Exception_t& e) {
        recovery.problems.Add(e.GetMessageList());
        file.Delete();
        return recovery;
    }
    try {
        const Areas areas;
        QxMubIo::DeferredRelease release(directory.GetAbsolutePath());
        const LastMoves lastMoves(record);
        for (std::size_t i = 0; i < record.changes.size(); ++i) {
            Apply(policyDirectory, areas, record, i, lastMoves, release);
            recovery.completed.push_back(record.changes[i]);
        }
    } catch (const QxMubMsg::Exception_t& e) {
        recovery.problems.Add(e.GetMessageList());
        return recovery;
    }
    RemoveCopyTemporaries(policyDirectory, record);
    RemoveEmptyTypes(policyDirectory, record.emptyTypes);
    if (!file.Delete())
        recovery.problems.Add(Error("The intent record '%1' cannot be deleted.") << file.GetAbsolutePath());
    return recovery;
}

}  // namespace QxConf
