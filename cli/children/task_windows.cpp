// A task's side on Windows (cli/children/task.h, task_modes.h): the program
// started in its task mode by its keeper, its channel on pipe handles it
// inherited, its faults told on the channel before the process ends, its
// memory limit set on its job once what it was given is in place, and the
// module's calls of the C allocator watched so that an allocation refused
// past the limit is told with its size.
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "cli/children/task_modes.h"
#include "cli/children/windows_io.h"
#include "sysdeps/faults.h"

namespace cli::children {

namespace {

// What the fault handler and the watched allocator need, set before
// anything of the module runs.
HANDLE channelHandle = nullptr;
ChannelKey faultKey;
uintptr_t moduleBase = 0, moduleEnd = 0;
FaultComposer composer = nullptr;
HANDLE taskJob = nullptr;
uint64_t memoryLimit = 0;
int refusalsTold = 0;

void writeRaw(const char *bytes, size_t length)
{
    while (length > 0) {
        DWORD written = 0;
        if (!WriteFile(channelHandle, bytes, static_cast<DWORD>(length), &written, nullptr) || written == 0) return;
        bytes += written;
        length -= written;
    }
}

void sendFault(const Fault &fault)
{
    FaultLine told = composer != nullptr ? composer(fault) : FaultLine{0, "", faultText(fault)};
    char record[faultRecordSize];
    writeRaw(record, frameFault(record, sizeof record, faultKey, told));
}

LONG WINAPI onUnhandledException(EXCEPTION_POINTERS *pointers)
{
    const EXCEPTION_RECORD *record = pointers->ExceptionRecord;
    Fault fault;
    FixedText code;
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
    sendFault(fault);
    // As the system ends a process on an exception nothing handled: its code the exit status.
    TerminateProcess(GetCurrentProcess(), record->ExceptionCode);
    return EXCEPTION_EXECUTE_HANDLER;
}

// abort(), as from std::terminate when a C++ exception reaches the host:
// told as the signal the C run-time raises, then the process ends as the
// run-time ends it, with exit status 3.
void onAbort(int)
{
    Fault fault;
    fault.name = "SIGABRT";
    sendFault(fault);
    TerminateProcess(GetCurrentProcess(), 3);
}

// ---- the module's calls of the C allocator

using Malloc = void *(__cdecl *)(size_t);
using Calloc = void *(__cdecl *)(size_t, size_t);
using Realloc = void *(__cdecl *)(void *, size_t);
Malloc realMalloc = nullptr;
Calloc realCalloc = nullptr;
Realloc realRealloc = nullptr;

void tellRefusal(size_t bytes)
{
    // A module that asks again and again is told of sixteen times.
    if (refusalsTold >= 16 || channelHandle == nullptr) return;
    ++refusalsTold;
    auto asked = static_cast<uint64_t>(bytes);
    char record[headerSize + sizeof asked + keySize];
    size_t length = frameInto(record, sizeof record, faultKey, static_cast<uint8_t>(TaskRecord::Memory),
                              reinterpret_cast<const char *>(&asked), sizeof asked);
    writeRaw(record, length);
}

// A request that could not fit in the whole limit, which the job would
// refuse: refused at once.
bool pastTheLimit(size_t bytes) { return memoryLimit != 0 && bytes > memoryLimit; }

void *__cdecl watchedMalloc(size_t size)
{
    void *block = pastTheLimit(size) ? nullptr : realMalloc(size);
    if (block == nullptr && size > 0) {
        tellRefusal(size);
        errno = ENOMEM;
    }
    return block;
}

void *__cdecl watchedCalloc(size_t count, size_t size)
{
    size_t bytes = size != 0 && count > SIZE_MAX / size ? SIZE_MAX : count * size;
    void *block = pastTheLimit(bytes) ? nullptr : realCalloc(count, size);
    if (block == nullptr && bytes > 0) {
        tellRefusal(bytes);
        errno = ENOMEM;
    }
    return block;
}

void *__cdecl watchedRealloc(void *old, size_t size)
{
    void *block = pastTheLimit(size) ? nullptr : realRealloc(old, size);
    if (block == nullptr && size > 0) {
        tellRefusal(size);
        errno = ENOMEM;
    }
    return block;
}

bool isRuntime(const char *dll)
{
    return _stricmp(dll, "msvcrt.dll") == 0 || _stricmp(dll, "ucrtbase.dll") == 0 ||
           _strnicmp(dll, "api-ms-win-crt-heap-", 20) == 0;
}

// Points the module's imports of malloc, calloc and realloc from the C
// run-time at the watched ones.
void watchImports(uintptr_t base)
{
    const auto *image = reinterpret_cast<const unsigned char *>(base);
    const auto *dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(image);
    const auto *nt = reinterpret_cast<const IMAGE_NT_HEADERS64 *>(image + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY &directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (directory.VirtualAddress == 0) return;
    for (const auto *import = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR *>(image + directory.VirtualAddress);
         import->Name != 0; ++import) {
        if (!isRuntime(reinterpret_cast<const char *>(image + import->Name)) || import->OriginalFirstThunk == 0)
            continue;
        const auto *names = reinterpret_cast<const IMAGE_THUNK_DATA64 *>(image + import->OriginalFirstThunk);
        auto *slots = reinterpret_cast<IMAGE_THUNK_DATA64 *>(const_cast<unsigned char *>(image) + import->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL64(names->u1.Ordinal)) continue;
            const char *name = reinterpret_cast<const IMAGE_IMPORT_BY_NAME *>(image + names->u1.AddressOfData)->Name;
            void *watched = nullptr;
            if (std::strcmp(name, "malloc") == 0) {
                realMalloc = reinterpret_cast<Malloc>(slots->u1.Function);
                watched = reinterpret_cast<void *>(watchedMalloc);
            } else if (std::strcmp(name, "calloc") == 0) {
                realCalloc = reinterpret_cast<Calloc>(slots->u1.Function);
                watched = reinterpret_cast<void *>(watchedCalloc);
            } else if (std::strcmp(name, "realloc") == 0) {
                realRealloc = reinterpret_cast<Realloc>(slots->u1.Function);
                watched = reinterpret_cast<void *>(watchedRealloc);
            }
            if (watched == nullptr) continue;
            DWORD before = 0;
            if (!VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &before)) continue;
            slots->u1.Function = reinterpret_cast<ULONGLONG>(watched);
            VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, before, &before);
        }
    }
}

}  // namespace

bool TaskChannel::send(uint8_t kind, std::string_view payload) const
{
    std::string record = frame(key_, kind, payload);
    const char *at = record.data();
    size_t left = record.size();
    while (left > 0) {
        DWORD written = 0;
        DWORD chunk = static_cast<DWORD>(std::min<size_t>(left, 1 << 20));
        if (!WriteFile(reinterpret_cast<HANDLE>(out_), at, chunk, &written, nullptr) || written == 0) return false;
        at += written;
        left -= written;
    }
    return true;
}

std::optional<Record> TaskChannel::receive()
{
    for (;;) {
        if (std::optional<Record> record = reader_.next()) return record;
        if (in_ == 0) return std::nullopt;
        char buffer[1 << 16];
        DWORD got = 0;
        if (!ReadFile(reinterpret_cast<HANDLE>(in_), buffer, sizeof buffer, &got, nullptr) || got == 0)
            return std::nullopt;
        reader_.feed({buffer, static_cast<size_t>(got)});
        reader_.takeOther();  // the program writes records only
    }
}

void setFaultComposer(FaultComposer chosen) { composer = chosen; }

void setFaultModule(const void *anyAddressInIt)
{
    MEMORY_BASIC_INFORMATION region{};
    if (VirtualQuery(anyAddressInIt, &region, sizeof region) == 0 || region.AllocationBase == nullptr) return;
    const auto *image = static_cast<const unsigned char *>(region.AllocationBase);
    const auto *dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(image);
    if (dos->e_magic != IMAGE_DOS_SIGNATURE) return;
    const auto *nt = reinterpret_cast<const IMAGE_NT_HEADERS64 *>(image + dos->e_lfanew);
    if (nt->Signature != IMAGE_NT_SIGNATURE) return;
    moduleBase = reinterpret_cast<uintptr_t>(image);
    moduleEnd = moduleBase + nt->OptionalHeader.SizeOfImage;
    if (channelHandle != nullptr) watchImports(moduleBase);
}

bool memoryLimitApplies() { return true; }

void beginMemoryLimit()
{
    if (taskJob == nullptr) return;
    PROCESS_MEMORY_COUNTERS_EX counters{};
    counters.cb = sizeof counters;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    if (GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS *>(&counters),
                             sizeof counters) &&
        QueryInformationJobObject(taskJob, JobObjectExtendedLimitInformation, &limits, sizeof limits, nullptr)) {
        limits.BasicLimitInformation.LimitFlags |= JOB_OBJECT_LIMIT_PROCESS_MEMORY;
        limits.ProcessMemoryLimit = counters.PrivateUsage + memoryLimit;
        SetInformationJobObject(taskJob, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    }
    CloseHandle(taskJob);
    taskJob = nullptr;
}

int taskMain(std::span<const std::string> words)
{
    // CHANNEL REQUESTS JOB MEMORY MODE WORD...
    const char *given = std::getenv("WEXTOOLS_CHANNEL_KEY");
    std::optional<ChannelKey> key = given != nullptr ? ChannelKey::fromHex(given) : std::nullopt;
    if (words.size() < 5 || !key) return 2;
    channelHandle = windows::handleOfWord(words[0]);
    HANDLE requests = windows::handleOfWord(words[1]);
    taskJob = windows::handleOfWord(words[2]);
    memoryLimit = std::strtoull(words[3].c_str(), nullptr, 10);
    if (channelHandle == nullptr) return 2;
    faultKey = *key;
    // Room on the stack for the handler after a stack overflow.
    ULONG guarantee = 64 * 1024;
    SetThreadStackGuarantee(&guarantee);
    SetUnhandledExceptionFilter(onUnhandledException);
    std::signal(SIGABRT, onAbort);
    TaskChannel channel(reinterpret_cast<intptr_t>(channelHandle), reinterpret_cast<intptr_t>(requests), *key);
    channel.send(TaskRecord::Up);
    const TaskBody *body = findTaskMode(words[4]);
    std::vector<std::string> taskWords(words.begin() + 5, words.end());
    TaskContext context{channel, taskWords};
    try {
        if (body == nullptr) throw std::runtime_error("no task mode " + words[4]);
        (*body)(context);
    } catch (...) {
        channel.send(TaskRecord::Error);  // what the body did not tell itself
    }
    if (taskJob != nullptr) CloseHandle(taskJob);
    channel.send(TaskRecord::Finished);
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(0);
}

int wineTaskMain(std::span<const std::string> words)
{
    std::vector<std::string> taskWords = {windows::handleWord(GetStdHandle(STD_OUTPUT_HANDLE)), "0", "0", "0"};
    taskWords.insert(taskWords.end(), words.begin(), words.end());
    return taskMain(taskWords);
}

}  // namespace cli::children
