#pragma once
// How a policy travels to a node: as one byte block, the policy array, built
// from the policy's header XML file and the data files the header lists.
//
// Policy array (platform data streams: int32 big-endian; names as an int32
// count of UTF-16 code units followed by the units, big-endian):
//   int32   file count = 1 + the header's data file count
//   then per file, the header XML file first, then the data files in the
//   order of the header's data file list:
//     UTF-16 name   the file's name without any directory
//     int32 length  the number of content bytes
//     bytes         the file's content, unchanged
// Policy package: an int32 policy count, then that many policy arrays back
// to back, without separators or lengths of their own.
//
// Readers take these blocks apart with PolicyArrayReader, which checks
// every field against what is left.
//
// Internal to the library: the forwarder and the package client build
// arrays with these operations.

#include <QxMub/CharArray_t.h>
#include <QxMub/CharArrayOutputStream_t.h>
#include <QxMub/DataOutputStream_t.h>
#include <QxMub/File_t.h>
#include <QxMub/InputStream_t.h>
#include <QxMub/String_t.h>
#include <QxMub/TraceObj_t.h>

#include <cstddef>

namespace QxConf {

class PolicyHeaderImpl;

class PolicyUtil {
public:
    PolicyUtil() = delete;

    // Raises when the file cannot be a policy header file, checked in this
    // order: a null file (148), a directory (150), a name without the exact
    // suffix "_header.xml" (149), all as PolicyFileException; a file that
    // does not exist (611) as QxMubIo::FileNotFoundException_t.
    static void CheckHeaderFile(const QxMubIo::File_t& file);

    // Reads the header XML from the input (the header file's content), and
    // appends to output one policy array: the XML bytes unchanged, then
    // each data file the header lists, read from the header file's
    // directory. Parse failures of the XML pass unchanged; a runtime
    // failure while the array is built (a data file that cannot be read, a
    // data file name that is not a plain name, a file too large for the
    // layout) becomes ConfException 610 with the failure as details. A
    // failure leaves output as it was.
    static void ReadPolicyInMemory(QxMubIo::InputStream_t& input, const QxMubIo::File_t& file,
                                   QxMubArray::CharArray_t& output);
    // The same, the header XML read from the file itself.
    static void ReadPolicyInMemory(const QxMubIo::File_t& file, QxMubArray::CharArray_t& output);
    // The same, written to the stream, which is closed afterwards.
    static void ReadPolicyInMemory(QxMubIo::InputStream_t& input, const QxMubIo::File_t& file,
                                   QxMubIo::CharArrayOutputStream_t& output);

    // Writes the file count, the XML file's entry (its name, the size and
    // bytes of xmlBytes) and then one entry per data file of the header.
    static void AddPolicyXml(const PolicyHeaderImpl& header, const QxMubIo::File_t& file,
                             QxMubIo::DataOutputStream_t& stream, const QxMubArray::CharArray_t& xmlBytes);

    // Writes the entry of the file directory/name: name, length, content.
    // The name must be a plain data file name (QxMubIo::IOException_t
    // otherwise); the platform's exceptions of a missing or unreadable file
    // pass.
    static void AddFile(const QxMubIo::File_t& directory, const QxMubStr::String_t& name,
                        QxMubIo::DataOutputStream_t& stream);

    // The full-detail dumps of policy bytes trace when the trace object's
    // mask has every bit of kDumpMask, and show the first kDumpBytes bytes.
    static constexpr unsigned kDumpMask = 0x11F;
    static constexpr std::size_t kDumpBytes = 4096;

    // The first kDumpBytes bytes of bytes, as a dump shows them.
    static QxMubStr::String_t DumpPrefix(const QxMubArray::CharArray_t& bytes);

    // Full-detail dumps for traces: each file's name, length and first
    // bytes. A block that cannot be read is traced as such; nothing raises.
    static void TraceArray(const QxMubTrc::TraceObj_t& trace, const QxMubArray::CharArray_t& array);
    static void TracePackage(const QxMubTrc::TraceObj_t& trace, const QxMubArray::CharArray_t& package);
};

}  // namespace QxConf
