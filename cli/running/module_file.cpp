#include "cli/running/module_file.h"

#include <algorithm>
#include <filesystem>

#include "cli/children/codec.h"
#include "cli/children/task_modes.h"
#include "cli/failures.h"
#include "cli/running/module_task.h"
#include "sysdeps/names.h"
#include "sysdeps/program_file.h"

namespace cli {

std::string defaultModulePath()
{
    std::string self = sysdeps::programFile();
    if (self.empty()) return WEXTOOLS_MODULE_FILE_NAME;
    return sysdeps::nameOf(sysdeps::pathOf(self).parent_path() / WEXTOOLS_MODULE_FILE_NAME);
}

std::vector<std::string> ModuleListing::names() const
{
    std::vector<std::string> names;
    for (const Command &command : commands) names.push_back(command.name);
    return names;
}

bool ModuleListing::has(const std::string &name) const
{
    return std::any_of(commands.begin(), commands.end(), [&](const Command &command) { return command.name == name; });
}

namespace {

// The listing's record, of the probe's own kind.
constexpr uint8_t listingRecord = children::taskKinds;

std::string encodeListing(const sim::Module &module)
{
    const ModuleDescriptor &descriptor = module.descriptor();
    children::Encoder out;
    out.put(static_cast<uint32_t>(descriptor.syncValue))
        .put(static_cast<uint32_t>(descriptor.version))
        .put(static_cast<uint32_t>(descriptor.machineType));
    out.put(static_cast<uint64_t>(module.commands().size()));
    for (const sim::Module::Command &command : module.commands()) {
        out.put(command.className).put(command.name).put(static_cast<uint64_t>(command.tags.size()));
        for (const sim::Module::Tag &tag : command.tags) out.put(tag.text).put(tag.code);
    }
    return out.take();
}

ModuleListing decodeListing(const std::string &payload)
{
    children::Decoder in(payload);
    ModuleListing listing;
    listing.syncValue = in.get<uint32_t>();
    listing.version = in.get<uint32_t>();
    listing.machineType = in.get<uint32_t>();
    size_t commands = in.count(3 * sizeof(uint64_t));
    for (size_t c = 0; c < commands; ++c) {
        ModuleListing::Command command;
        command.className = in.text();
        command.name = in.text();
        size_t tags = in.count(sizeof(uint64_t) + sizeof(uint32_t));
        for (size_t t = 0; t < tags; ++t) {
            ModuleListing::Tag tag;
            tag.text = in.text();
            tag.code = in.get<uint32_t>();
            command.tags.push_back(std::move(tag));
        }
        listing.commands.push_back(std::move(command));
    }
    return listing;
}

// The loader's words name the file first; the line that tells them names it already.
std::string withoutPath(const std::string &path, std::string why)
{
    if (why.rfind(path + ": ", 0) == 0) why.erase(0, path.size() + 2);
    return why;
}

// The loader tells what the file is; a Windows module gets a hint instead of
// the loader's words.
void refuseWindowsModule(const std::string &path)
{
    std::string error;
    if (sim::inspectModuleFile(path, error) == sim::ModuleFileKind::WindowsLibrary)
        throw Failure(path + ": a module file built for Windows, for the host to load; on this system wextools runs "
                             "the one built beside it (" WEXTOOLS_MODULE_FILE_NAME ", the default)");
}

}  // namespace

void loadTaskMode(children::TaskContext &task)
{
    if (task.words.size() != 1) return;
    reportingErrors(task.channel, [&] {
        ModuleHere module(task.words[0], task.channel);
        task.channel.send(listingRecord, encodeListing(*module));
    });
}

ModuleProbe probeModule(const std::string &path, children::Milliseconds limit, uint64_t memoryLimit)
{
    children::ChildRunner runner(children::KeeperPlan::task("load", loadTaskMode));
    children::TaskRequest request = moduleTask({path}, memoryLimit);
    request.limits.load = request.limits.unload = limit;
    ModuleProbe probe;
    std::string listed;
    probe.end = children::runTask(runner, request, [&](const children::Record &record) {
        if (record.kind == listingRecord) listed = record.payload;
    });
    if (probe.end.errorPayload) {
        try {
            rethrowTaskError(probe.end);
        } catch (const std::exception &error) {
            probe.why = "cannot load the module: " + withoutPath(path, error.what());
        }
        return probe;
    }
    if (!probe.end.finished()) probe.why = taskEndLine(probe.end, "loading it");
    if (listed.empty()) {
        if (probe.why.empty()) probe.why = "cannot load the module: its process told no listing";
        return probe;
    }
    try {
        probe.listing = decodeListing(listed);
    } catch (const children::PayloadError &) {
        probe.why = "cannot load the module: its listing, as its process told it, could not be read";
    }
    return probe;
}

ModuleListing listModule(const std::string &path, uint64_t memoryLimit)
{
    refuseWindowsModule(path);
    ModuleProbe probe = probeModule(path, std::chrono::seconds(moduleLoadSeconds), memoryLimit);
    // A load that failed is one line, with the system's loader's words in it.
    if (!probe.why.empty()) throw Failure(path + ": " + probe.why);
    showModuleOutput(probe.end, "as it was loaded and unloaded");
    if (std::string line = memoryLine(probe.end, memoryLimit); !line.empty())
        throw Failure(path + ": loading it: " + line);
    return std::move(*probe.listing);
}

ModuleHere::ModuleHere(const std::string &path, const children::TaskChannel &channel) : channel_(channel)
{
    children::beginMemoryLimit();
    std::string error;
    module_ = sim::Module::load(path, error);
    if (!module_) throw Failure(error);
    children::setFaultModule(&module_->descriptor());
    channel_.send(children::TaskRecord::Loaded);
}

ModuleHere::~ModuleHere()
{
    channel_.send(children::TaskRecord::Unloading);
    module_.reset();
}

}  // namespace cli
