// A command module that does one thing no host allows, chosen when it is
// built (HOSTILE_EXIT, HOSTILE_WRITE_EVERYWHERE, ...), for the tests of how
// the wextools program runs module code: its one command "Hostile" does it
// on every activation (HOSTILE_PRINT_AT_LOAD and HOSTILE_HANG_AT_UNLOAD in
// the module's start-up and shut-down instead, HOSTILE_FORK_AND_LINGER in
// its start-up too), built for Linux and, where the system has the like,
// for Windows.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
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

// The forged lines on every descriptor the process may have open.
[[maybe_unused]] void writeEverywhere()
{
    for (int fd = 0; fd < 1024; ++fd) {
#ifdef _WIN32
        if (_write(fd, forged, sizeof forged - 1) < 0) continue;
#else
        if (::write(fd, forged, sizeof forged - 1) < 0) continue;
#endif
    }
}

[[maybe_unused]] void sleepLong()
{
#ifdef _WIN32
    Sleep(300 * 1000);
#else
    ::sleep(300);
#endif
}

// One child in the process group, and one that leaves it and its parent.
[[maybe_unused]] void forkAndLinger()
{
#ifndef _WIN32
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
    ::kill(::getppid(), SIGKILL);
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
