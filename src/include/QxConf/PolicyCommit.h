#pragma once
// The one way installed policy files change. An operation first stages
// every new file completely (in the incoming or the temporary directory),
// then describes its steps in a commit (IntentRecord) and runs it:
//   1. the staged files are put on the disk,
//   2. the intent record is written to a temporary file, synced, renamed
//      into place in the commit directory, and that directory synced,
//   3. the steps are carried out,
//   4. the record is deleted.
// A process killed before 2 is done leaves only staged files, which the
// next start drops: the old policies stand. Killed after it, the next start
// finds the record and carries the steps out again (Recover): every move
// whose source is still there is made, every listed file deleted. Each step
// may be done twice, never half, so recovery itself may be killed.
//
// The syncs make an acknowledged change survive a power loss on a file
// system that keeps its metadata changes in order (ext4, XFS): the staged
// files in batches (SyncAhead starts them while a package goes on; Run
// waits for every one), then the record and its directory; never one sync
// per installed file afterwards.
//
// Not locked: commits run under the policy operation mutex.

#include <QxConf/IntentRecord.h>

#include <QxMub/File_t.h>
#include <QxMub/MessageList_t.h>
#include <QxMub/String_t.h>

#include <future>
#include <string>
#include <unordered_set>
#include <vector>

namespace QxConf {

class PolicyHeaderImpl;

class PolicyCommit {
public:
    // How the staged files reach the disk before the record: syncfs of the
    // file system of each staging directory, or an fsync of each staged
    // file (the default: it does not wait for what others write).
    enum class StagedSync { FileSystem, EachFile };
    // For the benchmark that compares the two; answers the previous one.
    static StagedSync SetStagedSync(StagedSync sync);

    // What carrying out one change did.
    struct Outcome {
        // False when a file of deleteFirst stayed: nothing else of the
        // change was done, the old policy stands.
        bool done = true;
        // Installed files that could not be deleted.
        std::vector<QxMubIo::File_t> notDeleted;
    };

    // What Recover did.
    struct Recovery {
        std::vector<IntentRecord::Change> completed;
        QxMubMsg::MessageList_t problems;
    };

    explicit PolicyCommit(const QxMubIo::File_t& policyDirectory);

    // A new change for the policy of the header; the reference stays valid
    // until the next Add.
    IntentRecord::Change& Add(IntentRecord::Event event, const PolicyHeaderImpl& header);
    // A change built apart (ChangeFor), added once it is complete.
    void Add(IntentRecord::Change change);
    static IntentRecord::Change ChangeFor(IntentRecord::Event event, const PolicyHeaderImpl& header);
    // A staged file of the incoming or temporary directory (or of a
    // directory in the incoming one) that goes to <type>/<name>; a file
    // elsewhere is a QxMubMsg::IllegalArgumentError_t.
    static void Move(IntentRecord::Change& change, const QxMubIo::File_t& staged, const QxMubStr::String_t& type,
                     const QxMubStr::String_t& name);
    // The type directory goes when it is empty at the end.
    void RemoveTypeIfEmpty(const QxMubStr::String_t& type);
    bool Empty() const { return m_record.Empty(); }
    // Whether a move of the commit goes to <type>/<name>. Only the last
    // change may still grow: the ones before are looked up in an index, so
    // that a package's checks cost the same for each of its policies.
    bool Stages(const QxMubStr::String_t& type, const QxMubStr::String_t& name) const;
    // Whether the commit moves to or deletes <type>/<name>.
    bool Touches(const QxMubStr::String_t& type, const QxMubStr::String_t& name) const;

    // Starts step 1 for the changes complete so far, on threads of their
    // own, once they stage enough files: a long operation (a package) goes
    // on meanwhile, and Run waits for what was started. Call it only
    // between changes, never while the last one still grows.
    void SyncAhead();

    // Steps 1 to 4; the outcomes of the changes in order. The commit is
    // empty again afterwards. A failure before
    // the record is in place raises QxMubIo::IOException_t and nothing
    // installed has changed; a failed move raises it with the record left
    // in place (Pending), to be carried out by CompletePending or at the
    // next start.
    std::vector<Outcome> Run();
    bool Pending() const { return m_pending; }

    // Whether a record waits in the commit directory.
    static bool HasPending();
    // Carries out a record in place and deletes it, and removes what a
    // killed commit leaves: record temporaries, copy temporaries in the
    // type directories it names. A record that cannot be read is reported
    // and deleted; a step that fails is reported and the record kept.
    static Recovery Recover(const QxMubIo::File_t& policyDirectory);

private:
    void SyncStaged();
    void WriteRecord() const;
    // The changes before the last into the index.
    void Index() const;

    struct Indexed {
        std::unordered_set<std::string> movedTo;
        std::unordered_set<std::string> deleted;
        std::size_t changes = 0;
    };

    // The staged files of changes [from, to) synced ahead, and how.
    struct SyncedAhead {
        std::size_t from = 0;
        std::size_t to = 0;
        std::future<bool> synced;
    };
    std::vector<QxMubStr::String_t> StagedPaths(std::size_t from, std::size_t to) const;

    QxMubIo::File_t m_policyDirectory;
    IntentRecord m_record;
    std::vector<SyncedAhead> m_syncedAhead;
    // The changes handed to m_syncedAhead so far.
    std::size_t m_aheadChanges = 0;
    mutable Indexed m_index;
    bool m_pending = false;
};

}  // namespace QxConf
