// The module loader: opens a module file that its headers show loadable,
// checks its descriptor as the host does, starts it, registers its commands
// and runs them.
#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <cstdio>

#include "sim/sim.h"
#ifdef _WIN32
#include "sysdeps/names.h"
#endif

namespace sim {

namespace {

std::string hex(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

#ifdef _WIN32
// The file named, by its full name (a bare name is no search along the
// system's folders for a DLL of that name), the DLLs it needs looked for
// beside it first.
void *openLibrary(const std::string &path, std::string &error)
{
    std::wstring name = sysdeps::wideOf(path);
    std::wstring full(32768, L'\0');
    DWORD length = GetFullPathNameW(name.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length > 0 && length < full.size()) name.assign(full.data(), length);
    HMODULE library = LoadLibraryExW(name.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (library == nullptr) error = path + ": LoadLibrary failed with error " + std::to_string(GetLastError());
    return reinterpret_cast<void *>(library);
}
void *findSymbol(void *library, const char *name)
{
    return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(library), name));
}
void closeLibrary(void *library) { FreeLibrary(static_cast<HMODULE>(library)); }
#else
void *openLibrary(const std::string &path, std::string &error)
{
    // A name without a slash is a file here, not one for the loader to look
    // for along the library path.
    std::string file = path.find('/') == std::string::npos ? "./" + path : path;
    void *library = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char *said = dlerror();
        std::string why = said != nullptr ? said : "unknown error";
        // The dynamic loader names the file first itself.
        if (why.rfind(file + ": ", 0) == 0) why.erase(0, file.size() + 2);
        error = path + ": " + why;
    }
    return library;
}
void *findSymbol(void *library, const char *name) { return dlsym(library, name); }
void closeLibrary(void *library) { dlclose(library); }
#endif

}  // namespace

struct Module::Impl {
    void *library = nullptr;
    const ModuleDescriptor *descriptor = nullptr;
    void *token = nullptr;
    bool started = false;
    std::vector<Command> commands;
};

Module::Module() : impl_(std::make_unique<Impl>()) {}

Module::~Module()
{
    if (impl_->started) impl_->descriptor->shutdown(impl_->token);
    if (impl_->library != nullptr) closeLibrary(impl_->library);
}

std::unique_ptr<Module> Module::load(const std::string &path, std::string &error)
{
    if (inspectModuleFile(path, error) != ModuleFileKind::Loadable) return nullptr;
    std::unique_ptr<Module> module(new Module());
    Impl &impl = *module->impl_;
    impl.library = openLibrary(path, error);
    if (impl.library == nullptr) return nullptr;

    auto *descriptor = static_cast<const ModuleDescriptor *>(findSymbol(impl.library, "_mod_descrip"));
    if (descriptor == nullptr) {
        error = path + ": no _mod_descrip: not a module of this host";
        return nullptr;
    }
    if (descriptor->syncValue != MODULE_SYNC_VALUE) {
        error = path + ": descriptor sync value " + hex(descriptor->syncValue) + ", expected " + hex(MODULE_SYNC_VALUE);
        return nullptr;
    }
    if (descriptor->version != MODULE_VERSION) {
        error = path + ": descriptor version " + std::to_string(descriptor->version) + ", expected " +
                std::to_string(MODULE_VERSION);
        return nullptr;
    }
    if (descriptor->machineType != MODULE_MACHINE_TYPE) {
        error = path + ": machine type " + hex(descriptor->machineType) + ", expected " + hex(MODULE_MACHINE_TYPE);
        return nullptr;
    }
    if (descriptor->startup == nullptr || descriptor->shutdown == nullptr || descriptor->servers == nullptr) {
        error = path + ": descriptor lacks its start-up, shut-down or server list";
        return nullptr;
    }
    impl.descriptor = descriptor;
    impl.token = descriptor->startup();
    if (impl.token == nullptr) {
        error = path + ": start-up gave null";
        return nullptr;
    }
    impl.started = true;

    for (const ServerEntry *entry = descriptor->servers; entry->className != nullptr; ++entry) {
        if (std::string_view(entry->className) != "CommandSequence") continue;
        if (entry->commandName == nullptr || entry->activate == nullptr) {
            error = path + ": a CommandSequence server without a name or activation function";
            return nullptr;
        }
        Command command{entry->className, entry->commandName, entry->activate, {}};
        for (const ServerTag *tag = entry->tags; tag != nullptr && tag->text != nullptr; ++tag)
            command.tags.push_back({tag->text, tag->code});
        impl.commands.push_back(std::move(command));
    }
    return module;
}

const ModuleDescriptor &Module::descriptor() const { return *impl_->descriptor; }
const std::vector<Module::Command> &Module::commands() const { return impl_->commands; }

const Module::Command *Module::find(std::string_view name) const
{
    for (const Command &command : impl_->commands)
        if (command.name == name) return &command;
    return nullptr;
}

std::optional<int32_t> Module::run(std::string_view name, Host &host) const
{
    const Command *command = find(name);
    if (command == nullptr) return std::nullopt;
    return runActivation(command->activate, host);
}

}  // namespace sim
