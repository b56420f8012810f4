#include "cli/running/listing.h"

#include <filesystem>
#include <iomanip>
#include <nlohmann/json.hpp>
#include <sstream>

#include "cli/outputs/display_text.h"
#include "cli/outputs/report.h"
#include "sysdeps/names.h"

namespace cli {
namespace {

// What the tag codes the module uses stand for; others by their value.
std::string tagCodeName(uint32_t code)
{
    if (code == TAG_CODE_GROUP) return "group";
    if (code == TAG_CODE_SELECTION) return "selection";
    std::ostringstream text;
    text << "0x" << std::hex << code;
    return text.str();
}

std::string fileName(const std::string &path) { return displayText(sysdeps::nameOf(sysdeps::pathOf(path).filename())); }

}  // namespace

void writeListing(std::ostream &out, const std::string &modulePath, const ModuleListing &module)
{
    out << fileName(modulePath) << ": sync 0x" << std::hex << std::setfill('0') << std::setw(8) << module.syncValue
        << std::setfill(' ') << std::dec << ", version " << module.version << ", machine type 0x" << std::hex
        << module.machineType << std::dec << ", " << module.commands.size() << " commands\n";
    for (const ModuleListing::Command &command : module.commands) {
        out << "  " << std::left << std::setw(16) << displayText(command.name) << ' ' << std::setw(16)
            << displayText(command.className) << std::right;
        for (size_t i = 0; i < command.tags.size(); ++i)
            out << (i ? ", " : " ") << quotedDisplayText(command.tags[i].text) << " ("
                << tagCodeName(command.tags[i].code) << ')';
        out << '\n';
    }
}

void writeListingJson(std::ostream &out, const std::string &modulePath, const ModuleListing &module)
{
    using Json = nlohmann::ordered_json;
    Json commands = Json::array();
    for (const ModuleListing::Command &command : module.commands) {
        Json tags = Json::array();
        for (const ModuleListing::Tag &tag : command.tags)
            tags.push_back(Json{{"text", tag.text}, {"code", tag.code}, {"meaning", tagCodeName(tag.code)}});
        commands.push_back(Json{{"name", command.name}, {"class", command.className}, {"tags", tags}});
    }
    Json listing{{"format_version", infoFormatVersion}, {"module", modulePath},
                 {"sync_value", module.syncValue},      {"version", module.version},
                 {"machine_type", module.machineType},  {"commands", commands}};
    writeIndentedJson(out, listing);
}

}  // namespace cli
