/*
 * Turns a policy header file and the data files it lists into one policy array in memory: a count,
 * then name, length and bytes of each file, the header first. The reading calls collect the XML
 * bytes, ParseHeader takes the data file names from them, and WriteArray writes the entries,
 * fetching the data files from the header file's own directory through AddFile. AppendPolicyArray
 * ties these steps together and cuts the caller's array back when the writing fails. TraceFiles
 * reads the same layout back, so both sides must change together.
 */
#include <QxConf/PolicyUtil.h>

#include <QxConf/ConfBase.h>
#include <QxConf/ConfException.h>
#include <QxConf/PlainName.h>
#include <QxConf/PolicyArrayReader.h>
#include <QxConf/PolicyHeaderScan.h>
#include <QxConf/PolicyHeaderImpl.h>
#include <QxConf/PolicyXmlHandler.h>
#include <QxConf/PolicyXmlParser.h>
#include <QxConf/Report.h>
#include <QxConf/Trace.h>

#include <QxMub/BlockTrace_t.h>
#include <QxMub/ByteViewInputStream_t.h>
#include <QxMub/FileInputStream_t.h>
#include <QxMub/FileNotFoundException_t.h>
#include <QxMub/IOException_t.h>
#include <QxMub/NumToStr.h>
#include <QxMub/RuntimeException_t.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace QxConf {

using QxMubArray::CharArray_t;
using QxMubIo::File_t;
using QxMubStr::NumToStr;
using QxMubStr::String_t;

namespace {

constexpr std::size_t kPiece = 8192;
// The trace level of a header parse's details: the full parse traces them.
constexpr unsigned kParseDetails = 17;
// The most read in one call: no file of a policy array can be larger.
constexpr std::uint64_t kMaxFileRead = std::numeric_limits<std::int32_t>::max();

// Reads the whole stream in pieces, as it arrives, onto the end of output.
void ReadAll(QxMubIo::InputStream_t& input, CharArray_t& output) {
    for (;;) {
        const std::size_t start = output.Size();
        // Read fills the array's own storage, so room is made first and Data() is taken again
        // after it, since growing may move the bytes.
        output.Resize(start + kPiece);
        const long got = input.Read(output.Data() + start, kPiece);
        // Cuts the array back to what arrived: with 500 bytes present and a read of 300 it goes
        // from 8692 to 800. A read of 0 leaves it at 500 and the loop asks again; a negative
        // answer ends it.
        output.Resize(start + (got > 0 ? static_cast<std::size_t>(got) : 0));
        if (got < 0) break;
    }
}

// Reads the whole file onto the end of output. A regular file's read
// answers less than it was asked for only at the file's end, so asking
// for one byte more than the length the file had when it was opened reads
// it and finds its end in one call; a file that changed meanwhile is read
// on to its end.
void ReadAll(QxMubIo::FileInputStream_t& input, CharArray_t& output) {
    const std::size_t start = output.Size();
    const std::uint64_t length = input.Length();
    std::size_t filled = 0;
    // A file of 100 bytes gets room for 101. The read answers 100, which is below the room and
    // equals the length, so one call is enough. A length of kMaxFileRead or more is read in
    // pieces, as one byte more would pass the limit of a call.
    std::size_t room = length < kMaxFileRead ? static_cast<std::size_t>(length) + 1 : kPiece;
    for (;;) {
        output.Resize(start + filled + room);
        const long got = input.Read(output.Data() + start + filled, room);
        if (got < 0) break;
        filled += static_cast<std::size_t>(got);
        // A short answer alone does not end the loop. If the file shrank from 100 bytes to 60, the
        // first read gives 60 and the next, asking for 41, meets the end. If it grew to 150, the
        // first gives 101 and a further piece brings the other 49.
        if (static_cast<std::size_t>(got) < room && filled == length) break;
        room = filled < length && length - filled < kMaxFileRead ? static_cast<std::size_t>(length - filled) + 1
                                                                   : kPiece;
    }
    output.Resize(start + filled);
}

// A sink that appends to a byte array the caller keeps, so that a policy
// array is written where it stays.
class AppendingStream final : public QxMubIo::OutputStream_t {
public:
    explicit AppendingStream(CharArray_t& bytes) : m_bytes(bytes) {}
    using QxMubIo::OutputStream_t::Write;
    void Write(const void* data, std::size_t length) override { m_bytes.Append(data, length); }

private:
    CharArray_t& m_bytes;
};

// The array stores a length as a signed 32-bit number, so a size above 2147483647 is refused here
// instead of turning into a wrong length.
std::int32_t LengthOf(std::size_t size, const String_t& name) {
    if (size > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        throw QxMubIo::IOException_t(
            QxMubMsg::CreateError_t(String_t("The policy file '%1' of %2 bytes is too large for a policy array."))
            << name << NumToStr(static_cast<unsigned long long>(size)));
    return static_cast<std::int32_t>(size);
}

// Reads one policy's files back in the order WriteArray and AddFile wrote them. The reader moves
// on with each call, so the reads stay outside the trace lambdas: a lambda that is not called
// would skip its read and shift what follows.
void TraceFiles(const QxMubTrc::TraceObj_t& trace, PolicyArrayReader& reader) {
    const std::int32_t count = reader.ReadFileCount();
    Trace(trace, 25, [&] { return "Number of files inside the package: '" + NumToStr(count) + "'."; });
    for (std::int32_t i = 0; i < count; ++i) {
        const String_t name = reader.ReadFileName();
        const std::int32_t length = reader.ReadLength();
        const CharArray_t content = reader.ReadContent(length);
        Trace(trace, 25, [&] { return "Name of file: " + name; });
        Trace(trace, 25, [&] { return "Length of file: '" + NumToStr(length) + "'."; });
        Trace(trace, 25, [&] {
            return "Content of file (only first 4096 bytes): '" + PolicyUtil::DumpPrefix(content) + "'.";
        });
    }
}

// What the array takes from a header: the data files, and the names that
// its trace shows.
struct ArrayHeader {
    std::vector<String_t> dataFiles;
    String_t name;
    String_t containerId;
};

// The header's parse; its failures pass unchanged. Unless the parse's
// details are traced, a scan that gives the same answers and the same
// failures stands in for building the whole header.
ArrayHeader ParseHeader(const File_t& file, const CharArray_t& xmlBytes) {
    Trace(GetPolicyTrace(), 25, [&] {
        return "Preparing xml handler to parse policy xml file: '" + file.GetAbsolutePath() +
               "'. The file data will be parsed from memory.";
    });
    QxMubIo::ByteViewInputStream_t xml(xmlBytes);
    ArrayHeader result;
    if (!IsTraceLevelOn(GetPolicyTrace(), kParseDetails)) {
        PolicyHeaderScan scan;
        PolicyXmlParser::Parse(xml, scan);
        result.dataFiles = scan.GetDataFiles();
        result.name = scan.GetName();
        result.containerId = scan.GetContainerId();
        return result;
    }
    PolicyXmlHandler handler;
    // The handler refuses a document while it is not initialised, so InitRead comes before Parse.
    // GetPolicyHeader then hands the header over and ends the handler's use.
    handler.InitRead();
    PolicyXmlParser::Parse(xml, handler);
    const QxMubRef::RefPtr_t<PolicyHeaderImpl> header = handler.GetPolicyHeader();
    for (int i = 0; i < header->GetDataFileCount(); ++i) result.dataFiles.push_back(header->GetDataFile(i));
    result.name = header->GetName();
    result.containerId = header->GetContainerId();
    return result;
}

// Every name is checked before anything is written, so that a refused
// header leaves no half-built array behind.
void WriteArray(const std::vector<String_t>& dataFiles, const File_t& file, QxMubIo::DataOutputStream_t& stream,
                const CharArray_t& xmlBytes) {
    QxMubTrc::BlockTrace_t block(GetPolicyBlockTrace(), 9, "Add policy xml to package.", __FILE__, __LINE__);
    for (const String_t& name : dataFiles) {
        if (!PlainName::IsDataFileName(name))
            throw QxMubIo::IOException_t(
                QxMubMsg::CreateError_t(String_t("The policy header lists the data file '%1', which is not a plain "
                                                 "file name of its own directory."))
                << name);
    }
    const String_t xmlName = file.GetName();
    // The header file counts as an entry of its own: two data files give a count of 3. It is
    // written first, so a reader meets the XML before the data.
    stream.WriteInt32(static_cast<std::int32_t>(dataFiles.size()) + 1);
    stream.WriteUTF16String(xmlName);
    stream.WriteInt32(LengthOf(xmlBytes.Size(), xmlName));
    stream.Write(xmlBytes);
    Trace(GetPolicyTrace(), 25, [] { return String_t("Adding all data files to policy package."); });
    const File_t directory = file.GetParentFile();
    for (const String_t& name : dataFiles) PolicyUtil::AddFile(directory, name, stream);
}

// Appends the policy array of the header file and its data files to
// output; a failure leaves output as it was.
void AppendPolicyArray(const File_t& file, const CharArray_t& xmlBytes, CharArray_t& output) {
    // Parsing stays outside the try block and ahead of the first write, so its failures reach the
    // caller unwrapped and there is nothing to cut back.
    const ArrayHeader header = ParseHeader(file, xmlBytes);
    const std::size_t start = output.Size();
    {
        QxMubTrc::BlockTrace_t build(GetPolicyBlockTrace(), 9,
                                     "Creating data block from all policy files (data part(s) + xml file).",
                                     __FILE__, __LINE__);
        Trace(GetPolicyTrace(), 17,
              [] { return String_t("Creating data block from policy files (data part(s) + xml file)."); });
        AppendingStream sink(output);
        QxMubIo::DataOutputStream_t data(sink);
        try {
            Trace(GetPolicyTrace(), 1, [&] {
                return "Installing policy with name '" + header.name + "', id '" + header.containerId +
                       "', xml file '" + file.GetName() + "'.";
            });
            WriteArray(header.dataFiles, file, data, xmlBytes);
        } catch (const QxMubMsg::RuntimeException_t& e) {
            // If output held 500 bytes before, start is 500 and the array shrinks to that again,
            // so earlier content survives. This has to happen before raising. A RuntimeException_t
            // is wrapped in a ConfException that names the header file; other exceptions pass as
            // they are.
            output.Resize(start);
            RaiseWrapped<ConfException>(GetPolicyTrace(), ErrorMsg(610) << file.GetAbsolutePath(), e, 4);
        } catch (...) {
            output.Resize(start);
            throw;
        }
    }

    // TraceArray tests the level too, but its argument is a copy of the whole new array, which
    // this test saves. The copy begins at start to leave out earlier arrays.
    if (IsTraceLevelOn(GetMessageTrace(), PolicyUtil::kDumpMask))
        PolicyUtil::TraceArray(GetMessageTrace(), CharArray_t(output.Data() + start, output.Size() - start));
}

}  // namespace

String_t PolicyUtil::DumpPrefix(const CharArray_t& bytes) {
    return String_t(CharArray_t(bytes.Data(), bytes.Size() < kDumpBytes ? bytes.Size() : kDumpBytes));
}

// Expects one policy array, beginning with its file count. A malformed array must not fail the
// caller's work, so an Exception_t ends here as a traced warning followed by its own messages.
void PolicyUtil::TraceArray(const QxMubTrc::TraceObj_t& trace, const CharArray_t& array) {
    if (!IsTraceLevelOn(trace, kDumpMask)) return;
    try {
        Trace(trace, 25, [] { return String_t("Verify contents of memory-policy-package."); });
        PolicyArrayReader reader(array);
        TraceFiles(trace, reader);
    } catch (const QxMubMsg::Exception_t& e) {
        TraceMessage(trace, 26, QxMubMsg::CreateWarn_t(String_t("The policy array cannot be traced.")), kTraceFormat);
        TraceMessage(trace, 26, QxMubMsg::Message_t(e.GetMessageList()), kTraceFormat);
    }
}

// Expects a policy count followed by that many policy arrays laid end to end. One reader serves
// them all, because its position after one policy is the start of the next.
void PolicyUtil::TracePackage(const QxMubTrc::TraceObj_t& trace, const CharArray_t& package) {
    if (!IsTraceLevelOn(trace, kDumpMask)) return;
    try {
        Trace(trace, 25, [] { return String_t("Verify contents of memory-policy-package."); });
        PolicyArrayReader reader(package);
        Trace(trace, 25, [&] {
            return "Number of bytes available: '" + NumToStr(static_cast<unsigned long long>(reader.Available())) +
                   "'";
        });
        const std::int32_t count = reader.ReadPolicyCount();
        Trace(trace, 25, [&] { return "Number of policies inside the package: '" + NumToStr(count) + "'."; });
        for (std::int32_t i = 1; i <= count; ++i) {
            Trace(trace, 25, [&] { return "Pol #'" + NumToStr(i) + "'"; });
            TraceFiles(trace, reader);
        }
    } catch (const QxMubMsg::Exception_t& e) {
        TraceMessage(trace, 26, QxMubMsg::CreateWarn_t(String_t("The policy package cannot be traced.")),
                     kTraceFormat);
        TraceMessage(trace, 26, QxMubMsg::Message_t(e.GetMessageList()), kTraceFormat);
    }
}

// Returns normally for an acceptable file and throws otherwise. The order decides the error: a
// null file, a directory or a wrong suffix gives PolicyFileException, and existence is tested
// last, giving FileNotFoundException_t.
void PolicyUtil::CheckHeaderFile(const File_t& file) {
    Trace(GetPolicyTrace(), 25, [&] { return "Checking policy xml file '" + file.GetAbsolutePath() + "'."; });
    if (file.IsNull()) Raise<PolicyFileException>(GetPolicyTrace(), ErrorMsg(148));
    if (file.IsDirectory()) {
        const QxMubMsg::Message_t message = ErrorMsg(150) << file.GetAbsolutePath();
        TraceMessage(GetPolicyTrace(), 4, message, 36);
        throw PolicyFileException(message);
    }
    const String_t name = file.GetName();
    const String_t suffix(ConfBase::Get_g_FileSuffix());
    // The length is compared first so that Mid gets no start below zero: with a suffix of 4
    // characters a name of 3 is refused at once, and one of 10 is compared from position 6.
    if (name.Length() < suffix.Length() || name.Mid(name.Length() - suffix.Length()) != suffix)
        Raise<PolicyFileException>(GetPolicyTrace(), ErrorMsg(149) << suffix);
    if (!file.Exists())
        Raise<QxMubIo::FileNotFoundException_t>(GetPolicyTrace(), ErrorMsg(611) << file.GetAbsolutePath());
}

// Builds the array apart from the stream, so a failure leaves output neither written to nor
// closed. On success it is closed here.
void PolicyUtil::ReadPolicyInMemory(QxMubIo::InputStream_t& input, const File_t& file,
                                    QxMubIo::CharArrayOutputStream_t& output) {
    CharArray_t array;
    ReadPolicyInMemory(input, file, array);
    output.Write(array);
    output.Close();
}

// The XML comes from input, while file gives the name stored in the array and the directory of the
// data files, so the two must belong together. The stream is closed here, and the new array goes
// behind what output already holds.
void PolicyUtil::ReadPolicyInMemory(QxMubIo::InputStream_t& input, const File_t& file, CharArray_t& output) {
    QxMubTrc::BlockTrace_t block(GetPolicyBlockTrace(), 9, "Read policy in memory.", __FILE__, __LINE__);
    Trace(GetPolicyTrace(), 25, [&] { return "Reading policy xml file '" + file.GetName() + "' into memory."; });
    CharArray_t xmlBytes;
    ReadAll(input, xmlBytes);
    input.Close();
    AppendPolicyArray(file, xmlBytes, output);
}

void PolicyUtil::ReadPolicyInMemory(const File_t& file, CharArray_t& output) {
    QxMubTrc::BlockTrace_t block(GetPolicyBlockTrace(), 9, "Read policy in memory.", __FILE__, __LINE__);
    Trace(GetPolicyTrace(), 25, [&] { return "Reading policy xml file '" + file.GetName() + "' into memory."; });
    CharArray_t xmlBytes;
    {
        QxMubIo::FileInputStream_t input(file.GetAbsolutePath());
        ReadAll(input, xmlBytes);
    }
    AppendPolicyArray(file, xmlBytes, output);
}

// Serves a header that is parsed already: xmlBytes are not parsed again and must be the text of
// that same header. It writes straight into the caller's stream, so when a data file fails, the
// entries before it stay there.
void PolicyUtil::AddPolicyXml(const PolicyHeaderImpl& header, const File_t& file, QxMubIo::DataOutputStream_t& stream,
                              const CharArray_t& xmlBytes) {
    std::vector<String_t> dataFiles;
    for (int i = 0; i < header.GetDataFileCount(); ++i) dataFiles.push_back(header.GetDataFile(i));
    WriteArray(dataFiles, file, stream, xmlBytes);
}

// Writes one entry: name, length, content. The name is checked here too, because this can be
// called without WriteArray and joins the name to directory.
void PolicyUtil::AddFile(const File_t& directory, const String_t& name, QxMubIo::DataOutputStream_t& stream) {
    QxMubTrc::BlockTrace_t block(GetMessageBlockTrace(), 9, "Add policy data to the package", __FILE__, __LINE__);
    if (!PlainName::IsDataFileName(name))
        throw QxMubIo::IOException_t(
            QxMubMsg::CreateError_t(String_t("The data file name '%1' is not a plain file name.")) << name);
    CharArray_t content;
    {
        QxMubIo::FileInputStream_t input(File_t(directory, name));
        Trace(GetMessageTrace(), 25, [&] { return "Reading policy file '" + name + "' into memory block."; });
        ReadAll(input, content);
        input.Close();
    }
    // The file has been read and its length is accepted before the first write, so a missing or
    // too large file adds nothing to the stream.
    const std::int32_t length = LengthOf(content.Size(), name);
    Trace(GetMessageTrace(), 25, [&] { return "Writing the file name: '" + name + "' into the memory block."; });
    stream.WriteUTF16String(name);
    stream.WriteInt32(length);
    Trace(GetMessageTrace(), 25, [] { return String_t("Writing data: '-not traced-' to the data block."); });
    stream.Write(content);
}

}  // namespace QxConf
