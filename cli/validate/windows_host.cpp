// wextools-validate.exe: the validating host's Windows build. wextools
// validate runs it under Wine for a module that is a Windows DLL, one
// process for each case, as the Linux program forks one. It writes the
// records of cli/validate/case_protocol.h on its standard output, framed
// with the key in WEXTOOLS_CHANNEL_KEY (cli/children/channel.h), so that
// what the module prints there is never taken for one:
//
//   wextools-validate.exe ready                               Up, Finished: Wine runs it
//   wextools-validate.exe commands MODULE                     Up, then loads the module: Loaded, a Command
//                                                             for each command it registers, Unloading,
//                                                             Finished; or Refused and status 2
//   wextools-validate.exe case MODULE COMMAND SEED            Up, then runs the case: its records, its
//                                                             trace among them (read by --reproduce)
//
// A fault the module does not handle itself ends the case's process at once,
// after a Fault record naming the exception and where it happened.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <optional>
#include <string_view>

#include "cli/children/channel.h"
#include "cli/validate/case_generator.h"
#include "cli/validate/case_protocol.h"
#include "cli/validate/case_runner.h"
#include "sim/sim.h"

namespace {

// Where the module's image lies, to tell a faulting instruction's place
// as an offset into the module file.
uintptr_t moduleBase = 0, moduleEnd = 0;

void findModuleImage(const void *code)
{
    MEMORY_BASIC_INFORMATION region{};
    if (VirtualQuery(code, &region, sizeof region) == 0 || region.AllocationBase == nullptr) return;
    const auto *image = static_cast<const unsigned char *>(region.AllocationBase);
    const auto *dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(image);
    if (dos->e_magic != IMAGE_DOS_SIGNATURE) return;
    const auto *nt = reinterpret_cast<const IMAGE_NT_HEADERS64 *>(image + dos->e_lfanew);
    if (nt->Signature != IMAGE_NT_SIGNATURE) return;
    moduleBase = reinterpret_cast<uintptr_t>(image);
    moduleEnd = moduleBase + nt->OptionalHeader.SizeOfImage;
}

// Straight to the standard output, past the C run-time's buffers: the
// process may end at any moment after.
void writeOut(std::string_view line)
{
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

// The key of the records, as the program gave it.
cli::children::ChannelKey key;

const cli::CaseWriter writer([](uint8_t kind, std::string_view payload) {
    writeOut(cli::children::frame(key, kind, payload));
});

// The Fault record, composed without the heap.
void sendFault(const cli::children::Fault &fault)
{
    char record[cli::children::faultRecordSize];
    writeOut({record, cli::children::frameFault(record, sizeof record, key, cli::caseFault(fault))});
}

const char *exceptionName(DWORD code)
{
    switch (code) {
    case EXCEPTION_ACCESS_VIOLATION: return "EXCEPTION_ACCESS_VIOLATION";
    case EXCEPTION_IN_PAGE_ERROR: return "EXCEPTION_IN_PAGE_ERROR";
    case EXCEPTION_ILLEGAL_INSTRUCTION: return "EXCEPTION_ILLEGAL_INSTRUCTION";
    case EXCEPTION_PRIV_INSTRUCTION: return "EXCEPTION_PRIV_INSTRUCTION";
    case EXCEPTION_INT_DIVIDE_BY_ZERO: return "EXCEPTION_INT_DIVIDE_BY_ZERO";
    case EXCEPTION_INT_OVERFLOW: return "EXCEPTION_INT_OVERFLOW";
    case EXCEPTION_STACK_OVERFLOW: return "EXCEPTION_STACK_OVERFLOW";
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED: return "EXCEPTION_ARRAY_BOUNDS_EXCEEDED";
    case EXCEPTION_BREAKPOINT: return "EXCEPTION_BREAKPOINT";
    case EXCEPTION_DATATYPE_MISALIGNMENT: return "EXCEPTION_DATATYPE_MISALIGNMENT";
    case EXCEPTION_FLT_DIVIDE_BY_ZERO: return "EXCEPTION_FLT_DIVIDE_BY_ZERO";
    case EXCEPTION_FLT_INVALID_OPERATION: return "EXCEPTION_FLT_INVALID_OPERATION";
    case 0x20474343: return "a C++ exception of the GNU run-time that nothing caught";
    case 0xE06D7363: return "a C++ exception of the Microsoft run-time that nothing caught";
    case 0xC0000409: return "STATUS_STACK_BUFFER_OVERRUN (a fast fail)";
    default: return nullptr;
    }
}

LONG WINAPI onUnhandledException(EXCEPTION_POINTERS *pointers)
{
    const EXCEPTION_RECORD *record = pointers->ExceptionRecord;
    cli::children::Fault fault;
    cli::children::FixedText code;
    fault.name = exceptionName(record->ExceptionCode);
    if (fault.name == nullptr) {
        code.add("exception ");
        code.addHex(record->ExceptionCode);
        fault.name = code.text;
    }
    fault.pc = reinterpret_cast<uintptr_t>(record->ExceptionAddress);
    fault.memory = record->ExceptionCode == EXCEPTION_ACCESS_VIOLATION && record->NumberParameters >= 2;
    fault.write = fault.memory && record->ExceptionInformation[0] == 1;
    fault.address = fault.memory ? reinterpret_cast<const void *>(record->ExceptionInformation[1]) : nullptr;
    fault.moduleBase = moduleBase;
    fault.moduleEnd = moduleEnd;
    sendFault(fault);
    TerminateProcess(GetCurrentProcess(), 128 + 11);
    return EXCEPTION_EXECUTE_HANDLER;
}

// abort(), as from std::terminate when a C++ exception reaches the host.
void onAbort(int)
{
    cli::children::Fault fault;
    fault.name = "abort (SIGABRT: a C++ exception that nothing caught, or abort called)";
    sendFault(fault);
    TerminateProcess(GetCurrentProcess(), 128 + 6);
}

void catchFaults()
{
    // Room on the stack for the handler after a stack overflow.
    ULONG guarantee = 64 * 1024;
    SetThreadStackGuarantee(&guarantee);
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    SetUnhandledExceptionFilter(onUnhandledException);
    std::signal(SIGABRT, onAbort);
}

bool parseSeed(const char *text, uint64_t &seed)
{
    char *end = nullptr;
    seed = std::strtoull(text, &end, 10);
    return end != text && *end == '\0';
}

struct Loaded {
    std::unique_ptr<sim::Module> module;
    const sim::Module::Command *command = nullptr;
};

// The module and its command, or a line saying why not.
Loaded load(const std::string &path, const std::string &name, std::string &error)
{
    Loaded loaded;
    loaded.module = sim::Module::load(path, error);
    if (!loaded.module) return loaded;
    loaded.command = loaded.module->find(name);
    if (loaded.command == nullptr) error = path + ": the module has no command \"" + name + "\"";
    return loaded;
}

int listCommands(const std::string &path)
{
    std::string error;
    std::unique_ptr<sim::Module> module = sim::Module::load(path, error);
    if (!module) {
        writer.refused(error);
        return 2;
    }
    writer.phase(cli::children::TaskRecord::Loaded);
    for (const sim::Module::Command &command : module->commands()) writer.command(command.name);
    writer.phase(cli::children::TaskRecord::Unloading);
    module.reset();
    return 0;
}

int runOneCase(const std::string &path, const std::string &name, uint64_t seed)
{
    catchFaults();
    std::string error;
    Loaded loaded = load(path, name, error);
    if (loaded.command == nullptr) {
        writer.finding(cli::Category::Crash, "", error);
        return 2;
    }
    findModuleImage(reinterpret_cast<const void *>(loaded.command->activate));
    writer.phase(cli::children::TaskRecord::Loaded);
    cli::GeneratedCase generated = cli::makeCase(seed);
    cli::CaseSink sink{
        [](cli::Category category, const std::string &rule, const std::string &detail) {
            writer.finding(category, rule, detail);
        },
        [](const std::string &global) { writer.global(global); },
        {},
    };
    // Every case streams its trace, so that one run for --reproduce takes the
    // very same steps as the case the run reported.
    sink.trace = [](const std::string &line) { writer.trace(line); };
    cli::runCase(*loaded.command, generated, sink);
    writer.phase(cli::children::TaskRecord::Unloading);
    loaded.module.reset();
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    _setmode(_fileno(stdout), _O_BINARY);
    const char *given = std::getenv("WEXTOOLS_CHANNEL_KEY");
    std::optional<cli::children::ChannelKey> chosen =
        given != nullptr ? cli::children::ChannelKey::fromHex(given) : std::nullopt;
    const std::string mode = argc > 1 ? argv[1] : "";
    uint64_t seed = 0;
    bool known = (mode == "ready" && argc == 2) || (mode == "commands" && argc == 3) ||
                 (mode == "case" && argc == 5 && parseSeed(argv[4], seed));
    if (!chosen || !known) {
        std::cerr << "wextools-validate: run by wextools validate, which gives it the key of its records in "
                     "WEXTOOLS_CHANNEL_KEY and one of:\n"
                     "  ready | commands MODULE | case MODULE COMMAND SEED\n";
        return 2;
    }
    key = *chosen;
    // Up and running: the time limit of what follows starts now.
    writer.phase(cli::children::TaskRecord::Up);
    int status = mode == "ready" ? 0 : mode == "commands" ? listCommands(argv[2]) : runOneCase(argv[2], argv[3], seed);
    if (status == 0) writer.phase(cli::children::TaskRecord::Finished);
    return status;
}
