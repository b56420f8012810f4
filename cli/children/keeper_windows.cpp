// The keeper on Windows (cli/children/keeper.h): the program started in its
// keeper mode, with no console (as its tasks: a program a module starts
// that needs one is given one of its own by the system), in the program's
// job of keepers. For each task it makes a job object that ends
// every process in it when the task ends (or the keeper does), starts the
// program in the task's mode suspended, puts it in the job and lets it run.
#include <windows.h>

#include <cstring>
#include <memory>
#include <string>

#include "cli/children/codec.h"
#include "cli/children/keeper.h"
#include "cli/children/task_modes.h"
#include "cli/children/windows_io.h"
#include "sysdeps/names.h"
#include "sysdeps/program_file.h"
#include "sysdeps/system_error.h"

namespace cli::children {

namespace {

using windows::handleWord;

// The completion keys of the keeper's port.
constexpr ULONG_PTR messageCame = 1, programGone = 2, taskEnded = 3;

struct Arrival {
    HANDLE port;
    HANDLE pipe;
};

// Reads the program's messages and posts each to the port; its end too.
DWORD WINAPI readProgram(void *given)
{
    auto *arrival = static_cast<Arrival *>(given);
    while (std::optional<std::string> message = windows::readMessage(arrival->pipe))
        PostQueuedCompletionStatus(arrival->port, 0, messageCame,
                                   reinterpret_cast<OVERLAPPED *>(new std::string(*message)));
    PostQueuedCompletionStatus(arrival->port, 0, programGone, nullptr);
    return 0;
}

struct Watch {
    HANDLE port;
    HANDLE process;
};

// Posts the task's end to the port.
DWORD WINAPI watchTask(void *given)
{
    auto *watch = static_cast<Watch *>(given);
    WaitForSingleObject(watch->process, INFINITE);
    PostQueuedCompletionStatus(watch->port, 0, taskEnded, nullptr);
    return 0;
}

class KeeperLoop {
public:
    KeeperLoop(HANDLE fromProgram, HANDLE toProgram) : fromProgram_(fromProgram), toProgram_(toProgram) {}

    int run()
    {
        port_ = CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1);
        program_ = sysdeps::programFile();
        if (port_ == nullptr || program_.empty()) return 1;
        Arrival arrival{port_, fromProgram_};
        HANDLE reader = CreateThread(nullptr, 64 * 1024, readProgram, &arrival, 0, nullptr);
        if (reader == nullptr) return 1;
        for (;;) {
            DWORD bytes = 0;
            ULONG_PTR key = 0;
            OVERLAPPED *overlapped = nullptr;
            if (!GetQueuedCompletionStatus(port_, &bytes, &key, &overlapped, INFINITE) && overlapped == nullptr) break;
            if (key == messageCame) {
                std::unique_ptr<std::string> message(reinterpret_cast<std::string *>(overlapped));
                take(*message);
            } else if (key == taskEnded) {
                finishTask();
            } else if (key == programGone) {
                break;
            }
        }
        // The program has gone: the task goes too.
        if (task_ != nullptr) {
            TerminateJobObject(job_, 1);
            WaitForSingleObject(task_, 5000);
        }
        return 0;
    }

private:
    HANDLE fromProgram_, toProgram_;
    HANDLE port_ = nullptr;
    std::string program_;
    HANDLE task_ = nullptr, job_ = nullptr, watcher_ = nullptr;
    Watch watch_{};

    void tell(KeeperMessage kind, uint32_t number)
    {
        std::string message(1, static_cast<char>(kind));
        message.append(reinterpret_cast<const char *>(&number), sizeof number);
        windows::writeMessage(toProgram_, message);
    }

    void take(const std::string &message)
    {
        if (message.empty()) return;
        auto kind = static_cast<KeeperMessage>(message[0]);
        if (kind == KeeperMessage::End) {
            if (task_ != nullptr) TerminateJobObject(job_, 1);
            return;
        }
        if (kind != KeeperMessage::Start) return;
        HANDLE handles[3] = {};
        std::string key, mode;
        uint64_t memoryLimit = 0;
        std::vector<std::string> words;
        try {
            Decoder decoder(std::string_view(message).substr(1));
            for (HANDLE &handle : handles) handle = reinterpret_cast<HANDLE>(decoder.get<uint64_t>());
            key = decoder.text();
            memoryLimit = decoder.get<uint64_t>();
            mode = decoder.text();
            words = decoder.texts();
        } catch (const PayloadError &) {
            for (HANDLE handle : handles)
                if (handle != nullptr) CloseHandle(handle);
            return;
        }
        if (task_ != nullptr) {
            for (HANDLE handle : handles)
                if (handle != nullptr) CloseHandle(handle);
            return;
        }
        start(handles[0], handles[1], handles[2], key, memoryLimit, mode, words);
        for (HANDLE handle : handles)
            if (handle != nullptr) CloseHandle(handle);
    }

    void refuse(DWORD error)
    {
        tell(KeeperMessage::Refused, static_cast<uint32_t>(error));
        if (job_ != nullptr) CloseHandle(job_);
        job_ = nullptr;
    }

    void start(HANDLE channel, HANDLE output, HANDLE requests, const std::string &key, uint64_t memoryLimit,
               const std::string &mode, const std::vector<std::string> &words)
    {
        job_ = CreateJobObjectW(nullptr, nullptr);
        if (job_ == nullptr) return refuse(GetLastError());
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags =
            JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | JOB_OBJECT_LIMIT_DIE_ON_UNHANDLED_EXCEPTION;
        if (!SetInformationJobObject(job_, JobObjectExtendedLimitInformation, &limits, sizeof limits))
            return refuse(GetLastError());
        // The task sets its own memory limit with this, once what it was
        // given is in place, and closes it before the module is loaded.
        HANDLE jobForTask = nullptr;
        if (memoryLimit != 0 && !DuplicateHandle(GetCurrentProcess(), job_, GetCurrentProcess(), &jobForTask,
                                                 JOB_OBJECT_SET_ATTRIBUTES | JOB_OBJECT_QUERY, TRUE, 0))
            return refuse(GetLastError());
        HANDLE nul = windows::openNul();
        ChannelKey channelKey;
        if (key.size() == keySize) std::memcpy(channelKey.bytes.data(), key.data(), keySize);
        SetEnvironmentVariableW(L"WEXTOOLS_CHANNEL_KEY", sysdeps::wideOf(channelKey.hex()).c_str());
        std::vector<std::string> line = {program_,
                                         taskArgument,
                                         handleWord(channel),
                                         handleWord(requests),
                                         handleWord(jobForTask),
                                         std::to_string(memoryLimit),
                                         mode};
        line.insert(line.end(), words.begin(), words.end());
        std::optional<windows::StartedProcess> started =
            windows::startSuspended(line, nul, output, output, {channel, requests, jobForTask}, DETACHED_PROCESS);
        DWORD error = GetLastError();
        CloseHandle(nul);
        if (jobForTask != nullptr) CloseHandle(jobForTask);
        if (!started) return refuse(error);
        if (!AssignProcessToJobObject(job_, started->process)) {
            error = GetLastError();
            TerminateProcess(started->process, 1);
            CloseHandle(started->thread);
            CloseHandle(started->process);
            return refuse(error);
        }
        ResumeThread(started->thread);
        CloseHandle(started->thread);
        task_ = started->process;
        watch_ = Watch{port_, task_};
        watcher_ = CreateThread(nullptr, 64 * 1024, watchTask, &watch_, 0, nullptr);
        if (watcher_ == nullptr) {
            TerminateJobObject(job_, 1);
            WaitForSingleObject(task_, INFINITE);
            PostQueuedCompletionStatus(port_, 0, taskEnded, nullptr);
        }
        tell(KeeperMessage::Started, started->id);
    }

    // The task's process has ended: what it left running is ended, then the
    // program told.
    void finishTask()
    {
        if (task_ == nullptr) return;
        DWORD code = 0;
        GetExitCodeProcess(task_, &code);
        TerminateJobObject(job_, 1);
        for (int round = 0; round < 2000; ++round) {
            JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting{};
            if (!QueryInformationJobObject(job_, JobObjectBasicAccountingInformation, &accounting, sizeof accounting,
                                           nullptr) ||
                accounting.ActiveProcesses == 0)
                break;
            Sleep(1);
        }
        if (watcher_ != nullptr) {
            WaitForSingleObject(watcher_, INFINITE);
            CloseHandle(watcher_);
            watcher_ = nullptr;
        }
        CloseHandle(task_);
        CloseHandle(job_);
        task_ = job_ = nullptr;
        tell(KeeperMessage::Ended, code);
    }
};

}  // namespace

int keeperMain(std::span<const std::string> words)
{
    if (words.size() != 2) return 2;
    HANDLE fromProgram = windows::handleOfWord(words[0]), toProgram = windows::handleOfWord(words[1]);
    if (fromProgram == nullptr || toProgram == nullptr) return 2;
    return KeeperLoop(fromProgram, toProgram).run();
}

}  // namespace cli::children
