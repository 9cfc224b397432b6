#pragma once
// What one change of installed policy files is about to do, written down
// before any installed file is touched, so that a process killed half-way
// through is completed at the next start (PolicyCommit).
//
// A record lists one entry per policy: the event its consumers hear, the
// policy's type, id and name, and the file steps, carried out in order:
//   deleteFirst  installed files that go before anything new comes (the
//                header of a removed or replaced policy): once they are
//                gone the old policy is no longer listed
//   moves        staged files (in the incoming or the temporary directory,
//                or a directory of one policy of a package in it) and
//                where they go in a type directory, the header last
//   deleteAfter  installed files nothing lists any more (old data files)
// and, for the whole record, the type directories to remove when empty.
//
// Every place is a type name and a file name, never a path: both are plain
// names again when the record is read, so a damaged record cannot lead a
// step outside the policy, incoming or temporary directory.
//
// On the disk: big-endian int32s and UTF-16 strings (DataOutputStream_t),
// framed by a magic number at both ends.

#include <QxMub/CharArray_t.h>
#include <QxMub/File_t.h>
#include <QxMub/String_t.h>

#include <cstdint>
#include <vector>

namespace QxConf {

class IntentRecord {
public:
    enum Area : std::int32_t { kIncoming = 1, kTemp = 2 };
    // The trigger the change sends (NotifyStore's queues).
    enum Event : std::int32_t { kCheck = 1, kEnable = 2, kDisable = 3, kRemove = 4 };

    struct Place {
        QxMubStr::String_t type;
        QxMubStr::String_t name;
    };
    struct Move {
        std::int32_t area = kIncoming;
        // A directory of its own in the area (a policy of a package), or
        // empty.
        QxMubStr::String_t group;
        QxMubStr::String_t source;
        Place destination;
    };
    struct Change {
        std::int32_t event = kCheck;
        QxMubStr::String_t type;
        QxMubStr::String_t id;
        QxMubStr::String_t name;
        std::vector<Place> deleteFirst;
        std::vector<Move> moves;
        std::vector<Place> deleteAfter;
    };

    std::vector<Change> changes;
    std::vector<QxMubStr::String_t> emptyTypes;

    bool Empty() const { return changes.empty() && emptyTypes.empty(); }

    // The record's bytes.
    QxMubArray::CharArray_t Serialize() const;
    // A record from a file; a short, damaged or foreign file raises
    // QxMubIo::IOException_t.
    static IntentRecord Read(const QxMubIo::File_t& file);
};

}  // namespace QxConf
