#pragma once
// The body of main() of the two cluster command-line tools: the handler
// decides everything from the process object; the tool adds what the
// handler leaves to it.
//
// Exit codes: the handler's (0 answered, 2 usage printed, 3 version
// printed, 4 duplicate instance names found), and 1 for a failure, whose
// messages go to standard error, one prefixed and wrapped block each. An
// answer that could not be written (a full disk, a closed pipe) is a
// failure too: a caller must not take a lost answer for an empty one.

#include <QxConfCluster/ClusterBase.h>
#include <QxConfCluster/ClusterCliHandler.h>
#include <QxConfCluster/ClusterUtil.h>

#include <QxMub/App_t.h>
#include <QxMub/CreateMessage.h>
#include <QxMub/Exception_t.h>
#include <QxMub/MessageList_t.h>

#include <cstdio>
#include <exception>

namespace QxClusterTool {

inline constexpr int kExitFailure = 1;

inline QxConfCluster::ClusterUtil::MsgType TypeOf(QxMubMsg::Severity_e severity) {
    using MsgType = QxConfCluster::ClusterUtil::MsgType;
    switch (severity) {
        case QxMubMsg::Severity_e::Info:
            return MsgType::Info;
        case QxMubMsg::Severity_e::Warning:
            return MsgType::Warning;
        default:
            return MsgType::Error;
    }
}

inline void PrintError(const QxMubStr::String_t& text, QxMubMsg::Severity_e severity) {
    using QxConfCluster::ClusterBase;
    using QxConfCluster::ClusterUtil;
    const QxMubStr::String_t formatted = ClusterUtil::FormatOutputString(
        text, ClusterBase::Get_msgIndent(), ClusterBase::Get_maxLine(), TypeOf(severity));
    ClusterUtil::I18N_CreateMessage(QxMubMsg::CreateMessage_t(QxMubStr::String_t("%1")) << formatted, true);
}

inline void PrintFailure(const QxMubMsg::Exception_t& e) {
    for (const QxMubMsg::Message_t& message : e.GetMessageList()) {
        PrintError(message.Format(QxMubMsg::FMT_TEXT | QxMubMsg::FMT_DETAILS | QxMubMsg::FMT_MULTILINE),
                   message.GetSeverity());
    }
}

// True when everything printed reached the stream.
inline bool Flushed(std::FILE* stream) { return std::fflush(stream) == 0 && !std::ferror(stream); }

inline int Answer(int argc, char** argv, const char* version) {
    QxMubRuntime::App_t::Init(argc, argv);
    try {
        const int code = QxConfCluster::ClusterCliHandler().Process();
        if (code == QxConfCluster::ClusterCliHandler::kVersion) {
            std::printf("%s %s\n", QxMubRuntime::App_t::GetName().c_str(), version);
        }
        return code;
    } catch (const QxMubMsg::Exception_t& e) {
        PrintFailure(e);
    } catch (const std::exception& e) {
        PrintError(QxMubStr::String_t(e.what()), QxMubMsg::Severity_e::Error);
    }
    return kExitFailure;
}

inline int Run(int argc, char** argv, const char* version) {
    const int code = Answer(argc, argv, version);
    if (!Flushed(stdout)) {
        PrintError(QxMubStr::String_t("The answer could not be written to standard output."),
                   QxMubMsg::Severity_e::Error);
        return kExitFailure;
    }
    return Flushed(stderr) ? code : kExitFailure;
}

}  // namespace QxClusterTool
