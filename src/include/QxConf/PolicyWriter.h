#pragma once
// Puts a changed policy header in place of an installed header file. The
// XML of an existing header document is streamed through the rewrite mode
// of PolicyXmlHandler, so that the document keeps every element it has
// while the values come from the header in memory; the result goes into a
// temporary file, which then replaces
//     <policy directory>/<type name>/<container id>_header.xml
// through a commit (PolicyCommit): the move and, where it is another file,
// the deletion of the header file of a replaced policy (old id) after it
// are steps of the commit's change, so that a kill at any moment leaves one
// header or the other, completed at the next start.
//
// One writer serves one Write; callers build one per header file under the
// policy operation mutex. It takes no lock of its own.

#include <QxConf/IntentRecord.h>
#include <QxConf/PolicyHeaderImpl.h>
#include <QxConf/PolicyXmlHandler.h>

#include <QxMub/CharArray_t.h>
#include <QxMub/File_t.h>
#include <QxMub/FileOutputStream_t.h>
#include <QxMub/InputStream_t.h>
#include <QxMub/String_t.h>

#include <memory>

namespace QxConf {

class PolicyXmlRecording;


class PolicyWriter {
public:
    // output: the temporary file to write, new and empty
    // (DirectoryImpl::CreateWritableTempFile);
    // source and sourceStream: the old document and a stream over it (the
    // caller keeps the stream alive until Write returns); policyDirectory:
    // the policy base directory; header: the new values (the caller keeps it
    // alive). A null output file, source file or header:
    // QxMubMsg::IllegalArgumentError_t (96); an output file that cannot be
    // opened: QxMubIo::FileNotFoundException_t (97).
    PolicyWriter(const QxMubIo::File_t& output, const QxMubIo::File_t& source, QxMubIo::InputStream_t& sourceStream,
                 const QxMubIo::File_t& policyDirectory, PolicyHeaderImpl* header);
    ~PolicyWriter();
    PolicyWriter(const PolicyWriter&) = delete;
    PolicyWriter& operator=(const PolicyWriter&) = delete;

    // Writes the new document and moves it into place, then deletes the
    // source file and the header file of oldId (any case; may be empty) in
    // the header's type directory unless that is the new file. A second call:
    // QxMubMsg::IllegalStateError_t (98). A type name or container id that
    // is not a plain name: QxMubMsg::IllegalArgumentError_t, nothing written.
    // The rewrite's checks (PolicyHeaderException) and the move's errors
    // (QxMubIo::IOException_t, 10 and 11) pass to the caller; deletion
    // failures are only traced.
    void Write(const QxMubStr::String_t& oldId);
    // The same up to the move: the new document is complete in the output
    // file, and the move and the deletion of the old id's header file are
    // added to the change of the header's policy (an IntentRecord::Change),
    // for the caller's commit to carry out. The source file stays.
    void Stage(const QxMubStr::String_t& oldId, IntentRecord::Change& change);
    // The same for a new document of header that the caller has already
    // staged (made by Render, written into a temporary file): the install
    // compares it with the installed header, or stages it ahead, before it
    // adds the steps. Names refused as for Write (CheckNames), nothing added.
    static void StageWritten(const QxMubIo::File_t& staged, const QxMubIo::File_t& policyDirectory,
                             const PolicyHeaderImpl& header, const QxMubStr::String_t& oldId,
                             IntentRecord::Change& change);
    // The refusal of Write for a type name or a header file name (of the
    // header's id or of oldId) that is not a plain name.
    static void CheckNames(const PolicyHeaderImpl& header, const QxMubStr::String_t& oldId);

    // The new document in memory: the document of sourceStream, rewritten
    // with the values of header. The rewrite's checks
    // (PolicyHeaderException) pass to the caller.
    static QxMubArray::CharArray_t Render(QxMubIo::InputStream_t& sourceStream, PolicyHeaderImpl& header);
    // The same from the recorded parse of the document.
    static QxMubArray::CharArray_t Render(const PolicyXmlRecording& document, PolicyHeaderImpl& header);


private:
    void CheckState() const;
    void WriteOutput(const QxMubArray::CharArray_t& document);

    bool m_initialized = false;
    QxMubIo::File_t m_output;
    QxMubIo::File_t m_source;
    QxMubIo::InputStream_t& m_sourceStream;
    QxMubIo::File_t m_policyDirectory;
    std::unique_ptr<QxMubIo::FileOutputStream_t> m_fileOut;
    PolicyHeaderImpl* m_header = nullptr;
};

}  // namespace QxConf
