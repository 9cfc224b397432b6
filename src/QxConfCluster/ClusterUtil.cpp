/*
 * Runs the cluster products' command-line programs for the adapters, lays out and prints messages,
 * and switches a policy on or off by the state of a resource group. GetOut and GetOutColl share
 * RunCommand, which starts the program, reads its output under limits, waits for it and turns
 * failures into ClusterException. ChangeHeader works one level higher: it asks Cluster for the
 * groups, and an adapter such as ClusterVcs answers through GetOut and GetOutColl. Nothing is
 * cached here between calls.
 */
#include <QxConfCluster/ClusterUtil.h>

#include <QxConfCluster/Cluster.h>
#include <QxConfCluster/ClusterBase.h>
#include <QxConfCluster/ClusterResourceGroup.h>
#include <QxConfCluster/ClusterResourceGroups.h>

#include "CappedOutput.h"
#include "ClusterConfig.h"
#include "CommandLimits.h"

#include <QxConf/ClusterException.h>
#include <QxConf/PolicyAttributeImpl.h>
#include <QxConf/PolicyHeaderImpl.h>
#include <QxConf/Report.h>
#include <QxConf/Trace.h>

#include <QxMub/BlockTrace_t.h>
#include <QxMub/Command_t.h>
#include <QxMub/CreateMessage.h>
#include <QxMub/DataInputStream_t.h>
#include <QxMub/EOFException_t.h>
#include <QxMub/IOException_t.h>
#include <QxMub/InetAddress_t.h>
#include <QxMub/MBS_t.h>
#include <QxMub/Process_t.h>

#include <algorithm>
#include <cstdio>
#include <new>
#include <string>

namespace QxConfCluster {

using QxMubStr::String_t;

namespace {

const QxMubTrc::TraceObj_t& Trc() { return QxConf::GetClusterTrace(); }

// An attribute named "HARG:web" ties the policy to the group "web"; "HARG:noHARG" enables it
// whatever state the groups have.
const String_t kHargPrefix("HARG:");
const String_t kNoHarg("noHARG");

// The HARG convention's test of the node a group is online on.
bool IsThisNode(const ClusterNode& activeNode) {
    const String_t configured = ClusterConfig::Value("CLUSTER_LOCAL_NODENAME");
    // A configured name is compared as text with the cluster's node name. Without one, both sides
    // are resolved to host names first, so that an alias of this machine also counts as this
    // machine.
    const String_t name = activeNode.GetName();
    if (!configured.IsEmpty()) return name == configured;
    // A group online nowhere has an empty active node: no name to resolve.
    if (name.IsEmpty()) return false;
    return QxMubNet::InetAddress_t(name).GetHostName() == QxMubNet::InetAddress_t::GetLocalHost().GetHostName();
}

// True when the group makes the policy online here; false also for a group
// the cluster does not know.
bool IsGroupActiveHere(const ClusterResourceGroups& groups, const String_t& group) {
    try {
        ClusterResourceGroup found = groups[group];
        // The state is tested first, so a node name is resolved just for a group that is online.
        return found.GetState() == ClusterResourceGroup::RGState::Online && IsThisNode(found.GetActiveNode());
    } catch (const QxConf::ClusterNoGroupException&) {
        return false;
    }
}

const QxMubTrc::TraceObj_t& OutputTrc() { return QxConf::GetCliOutputsTrace(); }

// Each line read is also written to the command output trace area.
String_t ReadTracedLine(QxMubIo::DataInputStream_t& in) {
    // The end of the output arrives as an exception from ReadLine and passes through here;
    // RunCommand uses it to end its loop.
    String_t line = in.ReadLine();
    QxConf::Trace(OutputTrc(), 9, [&] { return "Output: '" + line + "'."; });
    return line;
}

[[noreturn]] void RaiseExitCode(int code) {
    if (QxConf::IsTraceLevelOn(Trc(), 287)) {
        QxMubTrc::BlockTrace_t block(QxConf::GetClusterBlockTrace(), 9, String_t("Report the error code."), __FILE__,
                                     __LINE__);
        QxConf::Trace(Trc(), 26, [&] { return "Error status: '" + QxMubStr::NumToStr(code); });
    }
    QxConf::Raise<QxConf::ClusterException>(Trc(), QxConf::ErrorMsg(334) << code, 28);
}

// The lines of the command's output: the first only, or all of them.
std::vector<String_t> RunCommand(const Cmd& cmd, bool firstLineOnly) {
    const String_t text = cmd.Text();
    QxConf::Trace(Trc(), 25, [&] { return "Using command: '" + text + "'."; });
    try {
        QxMubCmd::Command_t command(cmd.Argv(), true);
        command.Redirect(QxMubCmd::STREAM_STDERR, QxMubCmd::REDIRECT_NULL);
        // With no input attached, a command that tries to read gets an end of file instead of
        // waiting for a terminal.
        command.Redirect(QxMubCmd::STREAM_STDIN, QxMubCmd::REDIRECT_NULL);
        command.Redirect(QxMubCmd::STREAM_STDOUT, QxMubCmd::REDIRECT_PIPE);
        // The adapters compare the output with fixed English words such as "RUNNING", so the
        // command is asked for untranslated text.
        command.PutEnv(String_t("LANG"), String_t("C"));
        const CommandLimits::Limits limits = CommandLimits::Get();
        command.SetTimeLimit(limits.timeLimitMs);
        QxConf::Trace(Trc(), 25, [&] { return "Executing command: '" + text + "'."; });
        QxMubCmd::Process_t process = command.Execute();
        // The line reader sits on top of the cap, so the limits on bytes and lines hold during
        // reading and also for the Drain below.
        CappedOutput output(process.GetInputStream(), text, limits.maxBytes, limits.maxLines);
        QxMubIo::DataInputStream_t in(output);
        std::vector<String_t> lines;
        {
            QxMubTrc::BlockTrace_t block(QxConf::GetCliOutputsBlockTrace(), 9, String_t("Output of the command: '"),
                                         __FILE__, __LINE__);
            QxConf::Trace(OutputTrc(), 9, [&] { return "COMMAND: '" + text + "'."; });
            if (firstLineOnly) {
                // A command that prints nothing makes ReadLine throw here. The call then fails
                // before the exit code is looked at, and GetOut can rely on there being one
                // element.
                lines.push_back(ReadTracedLine(in));
            } else {
                try {
                    // The loop has no other normal exit than the EOF exception; the lines
                    // collected before it are kept.
                    for (;;) lines.push_back(ReadTracedLine(in));
                } catch (const QxMubIo::EOFException_t&) {
                    QxConf::Trace(Trc(), 25, [] { return "Received EOF exception."; });
                }
            }
        }
        // Whatever GetOut left unread is discarded before the wait, so that
        // the command cannot block on a full pipe, under the same limits.
        output.Drain();
        // The exit code is known after the output has been read. With a code other than 0 the
        // lines are thrown away, so a caller never gets the partial answer of a failed command.
        const int code = process.WaitFor();
        QxConf::Trace(Trc(), 25,
                      [&] { return "Return code for '" + text + "': '" + QxMubStr::NumToStr(code) + "'."; });
        if (code != 0) RaiseExitCode(code);
        return lines;
    } catch (const QxMubMsg::Exception_t& e) {
        // The cause travels inside error 335. Callers such as ClusterVcs can then catch
        // ClusterException alone to skip one failed query and carry on.
        QxConf::RaiseWrapped<QxConf::ClusterException>(Trc(), QxConf::ErrorMsg(335), e, 28);
    } catch (const std::bad_alloc&) {
        // The callers handle the platform's exceptions only; out of memory
        // is one more way for a command to fail.
        const QxMubIo::IOException_t cause(QxMubMsg::CreateError_t(
            String_t("There was not enough memory for the output of the command '%1'.")) << text);
        QxConf::RaiseWrapped<QxConf::ClusterException>(Trc(), QxConf::ErrorMsg(335), cause, 28);
    }
}

// Widths count characters: the bytes of a UTF-8 text that start one.
bool StartsChar(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) != 0x80; }

std::size_t CharCount(const std::string& text) {
    // "Zoë" has 4 bytes but counts as 3 characters, because the second byte of "ë" does not start
    // one.
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), StartsChar));
}

// The bytes of the first count characters, so that a cut never splits a
// UTF-8 sequence.
std::size_t BytesOfChars(const std::string& text, std::size_t count) {
    std::size_t bytes = 0;
    for (std::size_t seen = 0; bytes < text.size(); ++bytes) {
        // The test stands before the increment, so continuation bytes are passed over without
        // being counted. For "Zoë!" and a count of 3 the loop stops at the "!", after 4 bytes; a
        // count beyond the text's length gives the whole text.
        if (StartsChar(text[bytes]) && seen++ == count) break;
    }
    return bytes;
}

const char* PrefixOf(ClusterUtil::MsgType type) {
    switch (type) {
        case ClusterUtil::MsgType::Info: return "INFO:";
        case ClusterUtil::MsgType::Note: return "NOTE:";
        case ClusterUtil::MsgType::Warning: return "WARNING:";
        case ClusterUtil::MsgType::Error: return "ERROR:";
    }
    // Reached for a value without a case above; the message then starts with the margin alone.
    return "";
}

}  // namespace

String_t ClusterUtil::GetOut(const Cmd& cmd) {
    QxMubTrc::BlockTrace_t block(QxConf::GetClusterBlockTrace(), 9, String_t("ClusterUtil::GetOut()"), __FILE__,
                                 __LINE__);
    return RunCommand(cmd, true).front();
}

std::vector<String_t> ClusterUtil::GetOutColl(const Cmd& cmd) {
    QxMubTrc::BlockTrace_t block(QxConf::GetClusterBlockTrace(), 9, String_t("ClusterUtil::GetOutColl()"), __FILE__,
                                 __LINE__);
    return RunCommand(cmd, false);
}

bool ClusterUtil::IsMonitorMode() {
    QxMubTrc::BlockTrace_t block(QxConf::GetClusterBlockTrace(), 9, String_t("ClusterUtil::IsMonitorMode()"),
                                 __FILE__, __LINE__);
    // The configuration is opened anew on each call, so the answer follows a change made while the
    // process runs.
    const bool on = ClusterConfig::MonitorMode(ClusterConfig::Open());
    QxConf::Trace(Trc(), 25, [&] { return String_t(" Value of chkMonitorMode is : ") + (on ? "1" : "0"); });
    return on;
}

String_t ClusterUtil::FormatOutputString(const String_t& input, int indent, int maxWidth, MsgType type) {
    QxMubTrc::BlockTrace_t block(QxConf::GetClusterBlockTrace(), 9, String_t("ClusterUtil::FormatOutputString()"),
                                 __FILE__, __LINE__);
    // Every pass must place at least one character of a long word.
    indent = std::max(indent, 0);
    // An indent of 10 with a maxWidth of 4 becomes a width of 11, which leaves room for 1
    // character per line. With no room at all, a long word would never get shorter and the loop
    // below would not end.
    maxWidth = std::max(maxWidth, indent + 1);
    const std::size_t margin = static_cast<std::size_t>(indent);
    const std::size_t width = static_cast<std::size_t>(maxWidth);
    const std::size_t room = width - margin;
    const std::string& in = input.Str();

    std::string out = PrefixOf(type);  // ASCII: its bytes are its characters
    // A prefix longer than the margin is not cut; col then starts beyond the margin and the first
    // word follows after a blank.
    if (out.size() < margin) out.append(margin - out.size(), ' ');
    std::size_t col = out.size();
    std::size_t p = 0;
    std::string word;
    std::size_t separator = std::string::npos;
    bool pendingRest = false;  // the rest of a word cut at the margin
    while (pendingRest || p < in.size()) {
        if (!pendingRest) {
            // Each pass takes the text up to the next blank or newline. Two separators in a row
            // give an empty word, so repeated blanks inside a line are kept.
            separator = in.find_first_of(" \n", p);
            word = in.substr(p, separator == std::string::npos ? std::string::npos : separator - p);
        }
        pendingRest = false;
        // After a newline the margin is written when a word follows, so an empty line gets no
        // trailing blanks.
        if (col == 0 && !word.empty()) {
            out.append(margin, ' ');
            col = margin;
        }
        if (col > margin) {
            out += ' ';
            ++col;
        }
        const std::size_t length = CharCount(word);
        if (length < room) {
            // A word must end before the last column. With indent 10 and maxWidth 20, "hello" ends
            // at column 15; after the blank, "world" would reach 21 and moves to the next line.
            if (col + length >= width) {
                out += '\n';
                out.append(margin, ' ');
                col = margin;
            }
            out += word;
            col += length;
            p = separator == std::string::npos ? in.size() : separator + 1;
            if (separator != std::string::npos && in[separator] == '\n') {
                out += '\n';
                col = 0;
            }
        } else {
            // A word as wide as the room or wider is cut at the right edge. With indent 5,
            // maxWidth 9 and the prefix "INFO:", "abcdefg" becomes "INFO:abcd", then "efg" below
            // the margin. When col is already at or past the width, nothing is placed and the word
            // starts on a fresh line.
            const std::size_t fits = BytesOfChars(word, col < width ? width - col : 0);
            out.append(word, 0, fits);
            out += '\n';
            col = 0;
            word.erase(0, fits);
            // Set even when the cut took the whole word: the next pass, with an empty word, is
            // what moves p past the separator.
            pendingRest = true;
        }
    }
    return String_t(std::move(out));
}

void ClusterUtil::I18N_CreateMessage(const QxMubMsg::Message_t& message, bool bError) {
    QxMubTrc::BlockTrace_t block(QxConf::GetClusterBlockTrace(), 9, String_t("ClusterUtil::I18N_CreateMessage()"),
                                 __FILE__, __LINE__);
    constexpr unsigned kFlags = 49;
    if (message.GetMessageText(kFlags).IsEmpty()) return;
    std::string text = QxMubStr::MBS_t(message.Format(kFlags)).Str();
    if (text.empty()) return;
    if (text.back() != '\n') text += '\n';
    std::FILE* stream = bError ? stderr : stdout;
    // Written by length and not as a format string, so a percent sign in the message is printed as
    // it is. The flush keeps the order right when the other stream or another process writes next.
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

void ClusterUtil::ChangeHeader(QxConf::PolicyHeaderImpl* header) {
    QxMubTrc::BlockTrace_t block(QxConf::GetClusterBlockTrace(), 9, String_t("ClusterUtil::ChangeHeader()"),
                                 __FILE__, __LINE__);
    if (!header) return;
    if (!ClusterBase::GetClusterEnvDetected()) {
        QxConf::Trace(Trc(), 17, [] { return "Cluster environment is NOT detected '0'."; });
        return;
    }
    QxConf::Trace(Trc(), 17, [] { return "Cluster environment is detected '1'."; });
    try {
        // The attributes work as alternatives: the first noHARG or active group enables the policy
        // and ends the search. With "HARG:web" offline and "HARG:db" online here, the header is
        // disabled for web and then enabled for db. Without a HARG attribute the status is not
        // touched.
        for (int i = 0; i < header->GetAttributesCount(); ++i) {
            const String_t name = header->GetAttributeName(i);
            if (!name.StartsWith(kHargPrefix)) continue;
            QxConf::Trace(Trc(), 25, [&] { return "Found HARG attribute in :" + name; });
            // Read before the group name is tested, so a failing cluster query ends in the handler
            // below even for noHARG. The query is repeated for each HARG attribute.
            const ClusterResourceGroups groups = Cluster().GetGroups();
            const String_t group = name.Mid(kHargPrefix.Length());
            QxConf::Trace(Trc(), 25, [&] { return "Found the HARG attribute 'HARG:" + group + "'."; });
            if (group == kNoHarg) {
                QxConf::Trace(Trc(), 25, [] { return "Found noHARG, so setting the status flag to TRUE."; });
                header->SetEnabled();
                return;
            }
            if (IsGroupActiveHere(groups, group)) {
                header->SetEnabled();
                return;
            }
            header->SetDisabled();
        }
    } catch (const QxConf::ClusterException& e) {
        // No cluster, or a product query failed: the status stays as it is.
        QxConf::TraceMessage(Trc(), 18, QxMubMsg::Message_t(e.GetMessageList()));
    }
}

}  // namespace QxConfCluster
