// wextools-validate.exe: the validating host's Windows build. wextools
// validate runs it under Wine for a module that is a Windows DLL, one
// process for each case, as the Linux program forks one:
//
//   wextools-validate.exe ready                          writes "R": Wine runs it
//   wextools-validate.exe commands MODULE                "S", then loads the module: "C<name>" for each command
//                                                        it registers, or "E<why not>" and status 2
//   wextools-validate.exe case MODULE COMMAND SEED       "S", then runs the case: the lines of case_protocol.h
//   wextools-validate.exe reproduce MODULE COMMAND SEED  runs the case with its trace, as --reproduce
//                                                        does; status 3 when it found something
//
// A fault the module does not handle itself ends the case's process at once,
// after one line naming the exception and where it happened.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>

#include "cli/validate/case_generator.h"
#include "cli/validate/case_protocol.h"
#include "cli/validate/case_runner.h"
#include "cli/validate/fault_line.h"
#include "sim/sim.h"
#include "sysdeps/faults.h"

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

void send(const cli::FixedText &line) { writeOut({line.text, line.length}); }

LONG WINAPI onUnhandledException(EXCEPTION_POINTERS *pointers)
{
    const EXCEPTION_RECORD *record = pointers->ExceptionRecord;
    cli::Fault fault;
    cli::FixedText code;
    fault.name = sysdeps::exceptionName(record->ExceptionCode);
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
    send(cli::faultLine(fault));
    TerminateProcess(GetCurrentProcess(), 128 + 11);
    return EXCEPTION_EXECUTE_HANDLER;
}

// abort(), as from std::terminate when a C++ exception reaches the host.
void onAbort(int)
{
    cli::Fault fault;
    fault.name = "abort (SIGABRT: a C++ exception that nothing caught, or abort called)";
    send(cli::faultLine(fault));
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
        writeOut(cli::protocolLine('E', {error}));
        return 2;
    }
    for (const sim::Module::Command &command : module->commands()) writeOut(cli::protocolLine('C', {command.name}));
    return 0;
}

int runOneCase(const std::string &path, const std::string &name, uint64_t seed)
{
    catchFaults();
    std::string error;
    Loaded loaded = load(path, name, error);
    if (loaded.command == nullptr) {
        writeOut(cli::protocolLine('F', {cli::categoryName(cli::Category::Crash), "", error}));
        return 2;
    }
    findModuleImage(reinterpret_cast<const void *>(loaded.command->activate));
    cli::GeneratedCase generated = cli::makeCase(seed);
    cli::CaseSink sink{
        [](cli::Category category, const std::string &rule, const std::string &detail) {
            writeOut(cli::protocolLine('F', {cli::categoryName(category), rule, detail}));
        },
        [](const std::string &global) { writeOut(cli::protocolLine('G', {global})); },
    };
    cli::runCase(*loaded.command, generated, sink, nullptr);
    writeOut(cli::protocolLine('D', {}));
    return 0;
}

int reproduce(const std::string &path, const std::string &name, uint64_t seed)
{
    std::string error;
    Loaded loaded = load(path, name, error);
    if (loaded.command == nullptr) {
        std::cerr << "wextools-validate: " << error << '\n';
        return 2;
    }
    return cli::reproduceCase(*loaded.command, seed, std::cout) == 0 ? 0 : 3;
}

}  // namespace

int main(int argc, char **argv)
{
    _setmode(_fileno(stdout), _O_BINARY);
    const std::string mode = argc > 1 ? argv[1] : "";
    // Up and running: the time limit of what follows starts now.
    if (mode == "case" || mode == "commands") writeOut(cli::protocolLine('S', {}));
    uint64_t seed = 0;
    if (mode == "ready" && argc == 2) {
        writeOut("R\n");
        return 0;
    }
    if (mode == "commands" && argc == 3) return listCommands(argv[2]);
    if ((mode == "case" || mode == "reproduce") && argc == 5 && parseSeed(argv[4], seed))
        return mode == "case" ? runOneCase(argv[2], argv[3], seed) : reproduce(argv[2], argv[3], seed);
    std::cerr << "wextools-validate: run by wextools validate, which gives it one of:\n"
                 "  ready | commands MODULE | case MODULE COMMAND SEED | reproduce MODULE COMMAND SEED\n";
    return 2;
}
