/*
 * Translates the selection options of a parsed command line into the library's Selection. It first
 * collects which options were given, then accepts none, one, or one of two allowed pairs, and
 * throws UsageError for the rest.
 */
#include "SelectionOptions.h"

#include <string>
#include <vector>

namespace QxPolicyTool {

using QxMubStr::String_t;

QxConf::Selection SelectionOf(const Invocation& invocation) {
    // Filled in the order of the list below, not as typed: "--type x --id 5" is refused as "--id
    // and --type".
    std::vector<std::string> given;
    for (const char* name : {"all", "id", "name", "type", "category", "owner", "attribute"})
        if (invocation.Has(name)) given.push_back(name);
    // Dereferences the optional unchecked, so call it only for an option known to be present.
    const auto value = [&](const char* name) { return String_t(*invocation.Get(name)); };

    QxConf::Selection selection;
    if (given.empty()) {
        if (invocation.command->needsSelection)
            throw UsageError(std::string("'") + invocation.command->name +
                             "' needs a selection: --all, --id, --name, --type, --category, --owner or --attribute");
        // Nothing is set on this Selection; it stands for a command that may go without one.
        return selection;
    }
    if (given.size() == 2 && invocation.Has("name") && invocation.Has("type"))
        return selection.SetPolicyNameAndTypeName(value("name"), value("type"));
    if (given.size() == 2 && invocation.Has("name") && invocation.Has("owner"))
        return selection.SetPolicyOwnerAndName(value("owner"), value("name"));
    if (given.size() > 1)
        throw UsageError("the selection options --" + given[0] + " and --" + given[1] + " do not go together");

    const std::string& kind = given[0];
    if (kind == "all") return selection.SetAll();
    if (kind == "id") return selection.SetPolicyId(value("id"));
    if (kind == "name") return selection.SetPolicyName(value("name"));
    if (kind == "type") return selection.SetPolicyTypeName(value("type"));
    if (kind == "category") return selection.SetPolicyCategory(value("category"));
    if (kind == "owner") return selection.SetPolicyOwner(value("owner"));
    const std::string attribute = *invocation.Get("attribute");
    // Splits at the first '=': "site=a=b" asks for attribute site with value "a=b", while "site"
    // alone asks by name whatever the value.
    const auto eq = attribute.find('=');
    if (eq == std::string::npos) return selection.SetPolicyAttribute(String_t(attribute));
    return selection.SetPolicyAttribute(String_t(attribute.substr(0, eq)), String_t(attribute.substr(eq + 1)));
}

}  // namespace QxPolicyTool
