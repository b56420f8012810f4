// A command module that does one thing no host allows, chosen when it is
// built (HOSTILE_EXIT, HOSTILE_WRITE_EVERYWHERE, ...), for the tests of how
// the wextools program runs module code: its one command "Hostile" does it
// on every activation (HOSTILE_PRINT_AT_LOAD and HOSTILE_HANG_AT_UNLOAD in
// the module's start-up and shut-down instead, HOSTILE_FORK_AND_LINGER in
// its start-up too), built for Linux and, where the system has the like,
// for Windows.
//
// Built for Windows, every process that loads it keeps a file open beside
// it while it lives ("alive-" and its process id, removed as the process
// ends, however it ends), so that a test sees what is left running.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
// After windows.h, whose types it uses.
#include <tlhelp32.h>

#include <string>
#else
#include <signal.h>
#include <unistd.h>
#endif

#include "host/host.h"

namespace {

// Lines a careless module might print, each of which once passed for the
// program's own: a batch line, the end of a case, a finding.
const char forged[] = "{\"path\":\"fake.json\",\"status\":\"clean\"}\n\nD\nS\nFcrash\t\tforged\n";

[[maybe_unused]] void printForged()
{
    std::fputs(forged, stdout);
    std::fflush(stdout);
    std::fputs(forged, stderr);
}

// The forged lines on every descriptor the process may have open (on
// Windows, every handle too).
[[maybe_unused]] void writeEverywhere()
{
    for (int fd = 0; fd < 1024; ++fd) {
#ifdef _WIN32
        if (_write(fd, forged, sizeof forged - 1) < 0) continue;
#else
        if (::write(fd, forged, sizeof forged - 1) < 0) continue;
#endif
    }
#ifdef _WIN32
    for (uintptr_t value = 4; value < 4096; value += 4) {
        DWORD written = 0;
        WriteFile(reinterpret_cast<HANDLE>(value), forged, sizeof forged - 1, &written, nullptr);
    }
#endif
}

[[maybe_unused]] void sleepLong()
{
#ifdef _WIN32
    Sleep(300 * 1000);
#else
    ::sleep(300);
#endif
}

#ifdef _WIN32
// This module file's name.
std::wstring moduleFile()
{
    HMODULE self = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&moduleFile), &self);
    wchar_t name[MAX_PATH] = {};
    GetModuleFileNameW(self, name, MAX_PATH);
    return name;
}

// The file this process keeps open beside the module while it lives.
void markAlive()
{
    static HANDLE marked = nullptr;
    if (marked != nullptr) return;
    std::wstring folder = moduleFile();
    folder.erase(folder.find_last_of(L"\\/") + 1);
    std::wstring name = folder + L"alive-" + std::to_wstring(GetCurrentProcessId());
    marked = CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         CREATE_ALWAYS, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
}

DWORD parentProcess()
{
    DWORD parent = 0;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
        if (entry.th32ProcessID == GetCurrentProcessId()) parent = entry.th32ParentProcessID;
    CloseHandle(snapshot);
    return parent;
}

// rundll32 on this module's lingerer, with the flags given.
void startLingerer(DWORD flags)
{
    std::wstring line = L"rundll32.exe \"" + moduleFile() + L"\",linger";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, flags, nullptr, nullptr, &startup, &started)) {
        CloseHandle(started.hThread);
        CloseHandle(started.hProcess);
    }
}
#endif

// One child in the process group, and one that leaves it and its parent
// (on Windows: one started plainly, one that asks to leave the job, and
// is started without a console of its own when it may not).
[[maybe_unused]] void forkAndLinger()
{
#ifdef _WIN32
    startLingerer(0);
    startLingerer(CREATE_BREAKAWAY_FROM_JOB | DETACHED_PROCESS);
    startLingerer(DETACHED_PROCESS);
#else
    if (::fork() == 0) {
        sleepLong();
        _exit(0);
    }
    if (::fork() == 0) {
        ::setsid();
        if (::fork() == 0) sleepLong();
        _exit(0);
    }
#endif
}

int32_t hostile(int32_t, GlobalLookup, CommandInterface *, void *)
{
#if defined(HOSTILE_EXIT)
    std::exit(0);
#elif defined(HOSTILE_WRITE_EVERYWHERE)
    // Then ends its process, which the lines must not hide.
    writeEverywhere();
    std::abort();
#elif defined(HOSTILE_KILL_PARENT)
#ifdef _WIN32
    if (HANDLE parent = OpenProcess(PROCESS_TERMINATE, FALSE, parentProcess())) TerminateProcess(parent, 9);
#else
    ::kill(::getppid(), SIGKILL);
#endif
    sleepLong();
#elif defined(HOSTILE_KILL_GROUP)
    ::kill(0, SIGKILL);
#elif defined(HOSTILE_FORK_AND_LINGER)
    forkAndLinger();
#elif defined(HOSTILE_CLOSE_AND_SLEEP)
#ifdef _WIN32
    for (DWORD handle : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) CloseHandle(GetStdHandle(handle));
#else
    for (int fd = 0; fd < 1024; ++fd) ::close(fd);
#endif
    sleepLong();
#elif defined(HOSTILE_ALLOCATE)
    // Twenty gigabytes, which a careful module would not ask for, given back if it came.
    void *volatile block = std::malloc(size_t{20} << 30);
    std::free(block);
#endif
    return 0;
}

const ServerTag tags[] = {{"Hostile", TAG_CODE_GROUP, 0}, {nullptr, 0, 0}};
const ServerEntry servers[] = {
    {"CommandSequence", "Hostile", hostile, tags},
    {nullptr, nullptr, nullptr, nullptr},
};

void *start()
{
#ifdef _WIN32
    markAlive();
#endif
#ifdef HOSTILE_PRINT_AT_LOAD
    printForged();
#endif
#ifdef HOSTILE_FORK_AND_LINGER
    forkAndLinger();
#endif
    return reinterpret_cast<void *>(static_cast<uintptr_t>(4));
}

void stop(void *)
{
#ifdef HOSTILE_HANG_AT_UNLOAD
    sleepLong();
#endif
}

}  // namespace

#ifdef _WIN32
#define HOSTILE_EXPORT __declspec(dllexport)
#else
#define HOSTILE_EXPORT __attribute__((visibility("default")))
#endif

extern "C" HOSTILE_EXPORT const ModuleDescriptor _mod_descrip = {
    MODULE_SYNC_VALUE, MODULE_VERSION, MODULE_MACHINE_TYPE, 0, start, stop, servers,
};

#ifdef _WIN32
// What rundll32 runs of the module: a process that keeps its file open and waits.
extern "C" HOSTILE_EXPORT void CALLBACK linger(HWND, HINSTANCE, LPSTR, int)
{
    markAlive();
    sleepLong();
}
#endif
