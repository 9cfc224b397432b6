#pragma once
// A log file: one line per message with time, severity and the formatted
// message (details included), control characters escaped so that nothing
// a caller passes can forge a line. The application log is
// log/application.log below the data root.

#include <QxMub/MessageList_t.h>
#include <QxMub/String_t.h>

#include <memory>
#include <string>

namespace QxMubLog {

class Log_t {
public:
    // The file directory/logName; options are kept for the caller (they
    // change nothing in the line format).
    Log_t(const QxMubStr::String_t& directory, const QxMubStr::String_t& logName,
          const QxMubStr::String_t& appName, unsigned options);
    virtual ~Log_t();
    Log_t(const Log_t&) = delete;
    Log_t& operator=(const Log_t&) = delete;

    // True when the log has a file and its directory exists or can be made.
    virtual bool IsDefined() const;
    // Appends one line per message of the list, all in one write; raises
    // QxMubIo::IOException_t when the file cannot be written.
    virtual void Write(const QxMubMsg::MessageList_t& messages, unsigned option = 0);
    void Write(const QxMubMsg::Message_t& message, unsigned option = 0) {
        Write(QxMubMsg::MessageList_t(message), option);
    }

    QxMubStr::String_t GetFilePath() const;
    const QxMubStr::String_t& GetAppName() const { return m_appName; }
    unsigned GetOptions() const { return m_options; }

    // The lines Write appends for a list (each ends in a line feed).
    static std::string FormatLines(const QxMubMsg::MessageList_t& messages, const QxMubStr::String_t& appName);

protected:
    // For test doubles that override Write.
    Log_t();
    // The file written; the application log finds it anew at every write.
    virtual std::string FilePath() const;

private:
    QxMubStr::String_t m_directory;
    QxMubStr::String_t m_logName;
    QxMubStr::String_t m_appName;
    unsigned m_options = 0;
    // directory/logName, made once: a log is written per record.
    std::string m_filePath;
    std::string m_directoryProbe;  // "directory/.", which resolves only for a directory
    class OpenFile;
    std::unique_ptr<OpenFile> m_open;  // the file last written
};

// The application log. Its writes never raise: a message that cannot be
// logged is dropped, the caller's failure report goes on.
Log_t& GetApplicationLog();
// Test seam: the log that GetApplicationLog answers from now on (nullptr:
// the real one again). Answers the previous replacement.
Log_t* SetApplicationLog(Log_t* log);

// Write to the application log.
void Log(const QxMubMsg::MessageList_t& messages, unsigned option = 0);
void Log(const QxMubMsg::Message_t& message, unsigned option = 0);

}  // namespace QxMubLog
