// What the module's descriptor gives: wextools list.
#pragma once

#include <ostream>
#include <string>

#include "cli/running/module_file.h"

namespace cli {

// The descriptor's numbers, then one line per command: name, class, tags.
void writeListing(std::ostream &out, const std::string &modulePath, const ModuleListing &module);

// {"format_version", "module", "sync_value", "version", "machine_type",
//  "commands": [{"name", "class", "tags": [{"text", "code", "meaning"}]}]}
void writeListingJson(std::ostream &out, const std::string &modulePath, const ModuleListing &module);

}  // namespace cli
