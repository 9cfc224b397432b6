/*
 * Turns an intent record into bytes and reads one back from a file. The layout is a magic number,
 * a version, the counted changes, the counted empty types and the magic number again. Nothing in
 * the data labels a field, so Serialize and Read must go through the fields in exactly the same
 * order. Read reports damage as an IOException_t that names the file, but lets a missing file
 * through as its own exception.
 */
#include <QxConf/IntentRecord.h>

#include <QxMub/CharArrayOutputStream_t.h>
#include <QxMub/CreateMessage.h>
#include <QxMub/DataInputStream_t.h>
#include <QxMub/DataOutputStream_t.h>
#include <QxMub/FileInputStream_t.h>
#include <QxMub/FileNotFoundException_t.h>
#include <QxMub/IOException_t.h>
#include <QxMub/RuntimeException_t.h>

namespace QxConf {

using QxMubStr::String_t;

namespace {

// The same number opens and closes a record, so the reader can tell both a foreign file and an
// incomplete one.
constexpr std::int32_t kMagic = 0x51584952;  // "QXIR"
// Read accepts this value alone, so a change of the layout needs a new number, and records written
// with the old one are then refused.
constexpr std::int32_t kVersion = 1;
// No operation lists more; a larger count is damage.
constexpr std::int32_t kMaxCount = 1 << 20;

// What the reader finds wrong, turned into the record's IOException_t.
struct Damage {
    // Holds string literals, which live as long as the program, so the pointer stays valid while
    // the exception travels.
    const char* why;
};

[[noreturn]] void Damaged(const QxMubIo::File_t& file, const char* why) {
    throw QxMubIo::IOException_t(QxMubMsg::CreateError_t(String_t("The intent record '%1' is damaged: %2."))
                                 << file.GetAbsolutePath() << why);
}

void WritePlace(QxMubIo::DataOutputStream_t& out, const IntentRecord::Place& place) {
    out.WriteUTF16String(place.type);
    out.WriteUTF16String(place.name);
}

void WritePlaces(QxMubIo::DataOutputStream_t& out, const std::vector<IntentRecord::Place>& places) {
    // The count goes first to tell the reader how many pairs follow; an empty list is just a 0.
    out.WriteInt32(static_cast<std::int32_t>(places.size()));
    for (const IntentRecord::Place& place : places) WritePlace(out, place);
}

class Reader {
public:
    explicit Reader(QxMubIo::DataInputStream_t& in) : m_in(in) {}

    std::int32_t Count() {
        const std::int32_t count = m_in.ReadInt32();
        // Checked before a loop uses it: a negative count would pass for an empty list, and a huge
        // one would keep the loop reading. 1048576 itself is still accepted.
        if (count < 0 || count > kMaxCount) throw Damage{"a count is out of range"};
        return count;
    }
    String_t Text() { return m_in.ReadUTF16String(); }
    std::int32_t Int() { return m_in.ReadInt32(); }
    IntentRecord::Place Place() {
        IntentRecord::Place place;
        // Type before name, the order in which WritePlace puts them.
        place.type = Text();
        place.name = Text();
        return place;
    }
    std::vector<IntentRecord::Place> Places() {
        std::vector<IntentRecord::Place> places;
        // Count is read once, when the loop starts. The list grows as places are read, so a wrong
        // count does not reserve memory ahead of the data.
        for (std::int32_t i = Count(); i > 0; --i) places.push_back(Place());
        return places;
    }

private:
    QxMubIo::DataInputStream_t& m_in;
};

}  // namespace

QxMubArray::CharArray_t IntentRecord::Serialize() const {
    QxMubIo::CharArrayOutputStream_t bytes;
    QxMubIo::DataOutputStream_t out(bytes);
    out.WriteInt32(kMagic);
    out.WriteInt32(kVersion);
    out.WriteInt32(static_cast<std::int32_t>(changes.size()));
    for (const Change& change : changes) {
        out.WriteInt32(change.event);
        out.WriteUTF16String(change.type);
        out.WriteUTF16String(change.id);
        out.WriteUTF16String(change.name);
        WritePlaces(out, change.deleteFirst);
        out.WriteInt32(static_cast<std::int32_t>(change.moves.size()));
        for (const Move& move : change.moves) {
            out.WriteInt32(move.area);
            out.WriteUTF16String(move.group);
            out.WriteUTF16String(move.source);
            WritePlace(out, move.destination);
        }
        WritePlaces(out, change.deleteAfter);
    }
    out.WriteInt32(static_cast<std::int32_t>(emptyTypes.size()));
    for (const String_t& type : emptyTypes) out.WriteUTF16String(type);
    out.WriteInt32(kMagic);
    // Closed before the bytes are taken, so nothing the data stream might still hold back is
    // missing from the result.
    out.Close();
    return bytes.ToCharArray();
}

IntentRecord IntentRecord::Read(const QxMubIo::File_t& file) {
    IntentRecord record;
    try {
        QxMubIo::FileInputStream_t stream(file);
        QxMubIo::DataInputStream_t in(stream);
        Reader read(in);
        // The version is read only when the magic number matched, and the || keeps the two reads
        // in file order.
        if (read.Int() != kMagic || read.Int() != kVersion) throw Damage{"it is not an intent record of this version"};
        for (std::int32_t i = read.Count(); i > 0; --i) {
            Change change;
            change.event = read.Int();
            change.type = read.Text();
            change.id = read.Text();
            change.name = read.Text();
            change.deleteFirst = read.Places();
            for (std::int32_t m = read.Count(); m > 0; --m) {
                Move move;
                move.area = read.Int();
                move.group = read.Text();
                move.source = read.Text();
                move.destination = read.Place();
                change.moves.push_back(move);
            }
            change.deleteAfter = read.Places();
            record.changes.push_back(std::move(change));
        }
        for (std::int32_t i = read.Count(); i > 0; --i) record.emptyTypes.push_back(read.Text());
        // Reading on past a wrong length or count can still yield plausible fields; the closing
        // number shows that the reader really arrived at the end.
        if (read.Int() != kMagic) throw Damage{"its end is missing"};
    } catch (const Damage& damage) {
        // The file is named only here, so Reader can throw the bare reason without knowing where
        // its data comes from.
        Damaged(file, damage.why);
    } catch (const QxMubIo::FileNotFoundException_t&) {
        // A missing file is not a damaged one. This catch must stand before the wider one below,
        // which could otherwise report it as damage.
        throw;
    } catch (const QxMubMsg::RuntimeException_t&) {
        // Any other RuntimeException_t from the block, such as a read past the end may raise,
        // becomes the same kind of error as the damage found by the checks.
        Damaged(file, "it ends early");
    }
    return record;
}

}  // namespace QxConf
