/*
 * Maps a node name and an object type to an inventory file and reads that file whole. GetInventory
 * takes its path from GetInventoryPath, so both names must pass CheckPlainName before a file is
 * looked for. Refusals go through Raise, which fills the two places of a message and throws the
 * class given as its template argument.
 */
#include <QxDeplNode/Node.h>

#include <QxMub/CreateMessage.h>
#include <QxMub/Dir_t.h>
#include <QxMub/File_t.h>
#include <QxMub/FileInputStream_t.h>
#include <QxMub/FileNotFoundException_t.h>
#include <QxMub/IllegalArgumentError_t.h>
#include <QxMub/NumToStr.h>
#include <QxMub/PlainName.h>

#include <string>

namespace QxDeplNode {

using QxMubStr::String_t;

namespace {

template <class Exception>
[[noreturn]] void Raise(const char* text, const String_t& a, const String_t& b) {
    QxMubMsg::CreateError_t message{String_t(text)};
    message << a << b;
    throw Exception(message);
}

void CheckPlainName(const String_t& name, const char* what) {
    if (!QxMubStr::IsPlainName(name.Str()))
        Raise<QxMubMsg::IllegalArgumentError_t>("'%1' cannot be the %2 of a node inventory.", name, String_t(what));
}

}  // namespace

String_t Node::GetInventoryPath(const NodeOptions& options) const {
    CheckPlainName(m_name, "node name");
    CheckPlainName(options.GetObjectType(), "object type");
    // Only the node name is lower-cased: "Web1" with type "package" ends in
    // "depl/inventory/web1/package.txt".
    return QxMubRuntime::Dir_t::Path(QxMubRuntime::Dir_t::Data, "depl/inventory") + "/" + m_name.ToLower() + "/" +
           options.GetObjectType() + ".txt";
}

String_t Node::GetInventory(const NodeOptions& options) const {
    QxMubIo::File_t file(GetInventoryPath(options));
    if (!file.IsFile())
        Raise<QxMubIo::FileNotFoundException_t>("Node '%1' has no inventory of type '%2'.", m_name,
                                                options.GetObjectType());
    QxMubIo::FileInputStream_t in(file);
    std::string text;
    char buffer[8192];
    for (long n; (n = in.Read(buffer, sizeof buffer)) != -1;) {
        // Checked before the piece is added, so text never grows past the limit; exactly 4194304
        // bytes still pass.
        if (text.size() + static_cast<std::size_t>(n) > kMaxInventorySize)
            Raise<QxMubIo::IOException_t>("The inventory '%1' is larger than %2 bytes.", file.GetPath(),
                                          QxMubStr::NumToStr(kMaxInventorySize));
        text.append(buffer, static_cast<std::size_t>(n));
    }
    in.Close();
    return String_t(std::move(text));
}

}  // namespace QxDeplNode
