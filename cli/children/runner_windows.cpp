// The program's side of its keepers and their tasks on Windows
// (cli/children/runner.h, cli/children/keeper.h): each keeper the program
// started in its keeper mode, in a job of the program's that ends every
// keeper (and with it every task) when the program ends, however it ends;
// each pipe from a keeper or a task read by a thread of its own
// (cli/children/windows_io.h), the records to the task written by one.
#include <windows.h>
#include <bcrypt.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <random>
#include <thread>

#include "cli/children/codec.h"
#include "cli/children/keeper.h"
#include "cli/children/tracking.h"
#include "cli/children/waits.h"
#include "cli/children/windows_io.h"
#include "sysdeps/faults.h"
#include "sysdeps/program_file.h"
#include "sysdeps/system_error.h"

namespace cli::children {

namespace {

using windows::PipeReader;

// An exit code that is an error status of the system's (an exception that
// ended the process, 0xC0000005 ...), rather than one a program chose.
bool errorStatus(int status) { return (static_cast<uint32_t>(status) & 0xC0000000u) == 0xC0000000u; }

std::string exceptionText(int status)
{
    if (const char *name = sysdeps::exceptionName(static_cast<uint32_t>(status))) return name;
    char code[32];
    std::snprintf(code, sizeof code, "exception 0x%08X", static_cast<unsigned>(status));
    return code;
}

void closeHandle(HANDLE &handle)
{
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    handle = nullptr;
}

// The job every keeper is put in: closed with the program, it ends them all.
HANDLE keepersJob()
{
    static HANDLE job = [] {
        HANDLE made = CreateJobObjectW(nullptr, nullptr);
        if (made == nullptr) return made;
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        SetInformationJobObject(made, JobObjectExtendedLimitInformation, &limits, sizeof limits);
        return made;
    }();
    return job;
}

// A pipe of two ends, neither inheritable.
bool makePipe(HANDLE &read, HANDLE &write, DWORD size = 0)
{
    read = write = nullptr;
    return CreatePipe(&read, &write, nullptr, size) != 0;
}

struct Keeper {
    HANDLE process = nullptr;
    HANDLE control = nullptr;  // the program's end of the pipe to the keeper
    PipeReader said;           // what the keeper tells
    windows::MessageSplitter messages;
};

// Starts the program in its keeper mode; false with the system's error when it cannot.
bool startKeeper(Keeper &keeper, DWORD &error)
{
    HANDLE toRead = nullptr, toWrite = nullptr, fromRead = nullptr, fromWrite = nullptr;
    if (!makePipe(toRead, toWrite) || !makePipe(fromRead, fromWrite)) {
        error = GetLastError();
        for (HANDLE handle : {toRead, toWrite, fromRead, fromWrite})
            if (handle != nullptr) CloseHandle(handle);
        return false;
    }
    HANDLE keeperIn = windows::inheritableCopy(toRead), keeperOut = windows::inheritableCopy(fromWrite);
    CloseHandle(toRead);
    CloseHandle(fromWrite);
    HANDLE nul = windows::openNul();
    std::vector<std::string> words = {sysdeps::programFile(), keeperArgument, windows::handleWord(keeperIn),
                                      windows::handleWord(keeperOut)};
    // No console: the user's console's Ctrl-C is the program's to take,
    // and the module's tasks never see it.
    std::optional<windows::StartedProcess> started =
        windows::startSuspended(words, nul, nul, nul, {keeperIn, keeperOut}, DETACHED_PROCESS);
    error = GetLastError();
    for (HANDLE handle : {keeperIn, keeperOut, nul}) CloseHandle(handle);
    if (!started) {
        CloseHandle(toWrite);
        CloseHandle(fromRead);
        return false;
    }
    // In a job of its own (a job the program is in already may refuse
    // one within it: the keeper then ends as its pipe closes).
    if (HANDLE job = keepersJob()) AssignProcessToJobObject(job, started->process);
    ResumeThread(started->thread);
    CloseHandle(started->thread);
    keeper.process = started->process;
    keeper.control = toWrite;
    if (!keeper.said.start(fromRead)) {
        error = GetLastError();
        TerminateProcess(keeper.process, 1);
        closeHandle(keeper.process);
        closeHandle(keeper.control);
        return false;
    }
    return true;
}

// The records to a task, written in order by a thread of their own: a task
// that does not read cannot hold the program.
class RequestWriter {
public:
    explicit RequestWriter(HANDLE pipe) : state_(new State)
    {
        state_->pipe = pipe;
        thread_ = CreateThread(nullptr, 64 * 1024, write, state_, 0, nullptr);
        if (thread_ == nullptr) {
            CloseHandle(pipe);
            delete state_;
            state_ = nullptr;
        }
    }
    ~RequestWriter()
    {
        if (state_ == nullptr) return;
        {
            std::lock_guard lock(state_->mutex);
            state_->closing = true;
        }
        state_->changed.notify_all();
        if (WaitForSingleObject(thread_, 0) != WAIT_OBJECT_0) CancelSynchronousIo(thread_);
        // The thread frees the state; it may outlive this object only in a write the system would not cancel.
        WaitForSingleObject(thread_, 2000);
        CloseHandle(thread_);
    }
    RequestWriter(const RequestWriter &) = delete;
    RequestWriter &operator=(const RequestWriter &) = delete;

    bool usable() const { return state_ != nullptr; }

    // Queues the bytes; true once they (and all before them) are written
    // within the time given, false when they are not or cannot be.
    bool write(std::string bytes, std::optional<Milliseconds> within)
    {
        if (state_ == nullptr) return false;
        std::unique_lock lock(state_->mutex);
        if (state_->failed) return false;
        state_->queue.push_back(std::move(bytes));
        uint64_t mine = ++state_->queued;
        state_->changed.notify_all();
        if (!within) return true;
        return state_->changed.wait_for(lock, *within, [&] { return state_->written >= mine || state_->failed; }) &&
               !state_->failed;
    }

private:
    struct State {
        HANDLE pipe = nullptr;
        std::mutex mutex;
        std::condition_variable changed;
        std::deque<std::string> queue;
        uint64_t queued = 0, written = 0;
        bool closing = false, failed = false;
    };
    State *state_;
    HANDLE thread_ = nullptr;

    static DWORD WINAPI write(void *given)
    {
        auto *state = static_cast<State *>(given);
        for (;;) {
            std::string bytes;
            {
                std::unique_lock lock(state->mutex);
                state->changed.wait(lock, [&] { return state->closing || !state->queue.empty(); });
                if (state->queue.empty()) break;
                bytes = std::move(state->queue.front());
                state->queue.pop_front();
            }
            size_t done = 0;
            bool wrote = true;
            while (done < bytes.size() && wrote) {
                DWORD written = 0;
                DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1 << 20));
                wrote = WriteFile(state->pipe, bytes.data() + done, chunk, &written, nullptr) && written > 0;
                done += written;
            }
            {
                std::lock_guard lock(state->mutex);
                if (wrote) ++state->written;
                state->failed = !wrote;
            }
            state->changed.notify_all();
            if (!wrote) break;
        }
        CloseHandle(state->pipe);
        // The last one out frees the state: the writer waits on the thread first.
        std::unique_lock lock(state->mutex);
        state->changed.wait(lock, [&] { return state->closing; });
        lock.unlock();
        delete state;
        return 0;
    }
};

}  // namespace

ChannelKey makeKey()
{
    ChannelKey key;
    if (BCryptGenRandom(nullptr, key.bytes.data(), static_cast<ULONG>(key.bytes.size()),
                        BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0) {
        std::random_device device;
        for (unsigned char &byte : key.bytes) byte = static_cast<unsigned char>(device());
    }
    return key;
}

bool TaskEnd::finished() const
{
    return started && phase == Phase::Finished && !timedOut && !keeperLost && !fault && status == 0;
}

bool TaskEnd::signalled() const { return started && !timedOut && !keeperLost && (fault || errorStatus(status)); }

std::optional<int> TaskEnd::exitStatus() const
{
    // A fault told is the process's end: its handler ends it at once.
    if (fault || errorStatus(status)) return std::nullopt;
    return status;
}

std::optional<std::string> TaskEnd::endSignal(bool) const
{
    if (errorStatus(status)) return exceptionText(status);
    // abort(): the handler tells SIGABRT, and the process ends as the C
    // run-time ends it, with exit status 3.
    if (fault) return fault->substr(0, fault->find(' '));
    return std::nullopt;
}

std::optional<std::string> TaskEnd::keeperSignal() const
{
    if (errorStatus(keeperStatus)) return exceptionText(keeperStatus);
    return std::nullopt;
}

std::string endedBy(const TaskEnd &end)
{
    if (end.fault) return "by " + *end.fault;
    if (std::optional<std::string> name = end.endSignal()) return "by " + *name;
    return "with exit status " + std::to_string(end.exitStatus().value_or(-1));
}

// ---- the program's side of one keeper and its task

struct ChildRunner::State {
    KeeperPlan plan;
    Keeper keeper;

    bool running = false;
    DWORD pid = 0;
    PipeReader channel, output;
    std::unique_ptr<RequestWriter> requests;
    TaskTracking tracking;
    bool ended = false;
    uint64_t lookedAt = 0;  // the news count as the runner was last looked at

    explicit State(KeeperPlan chosen) : plan(std::move(chosen)) {}

    bool ensureKeeper(DWORD &error)
    {
        if (keeper.process != nullptr) return true;
        return startKeeper(keeper, error);
    }

    void loseKeeper()
    {
        if (keeper.process == nullptr) return;
        TerminateProcess(keeper.process, 1);
        WaitForSingleObject(keeper.process, INFINITE);
        DWORD code = 0;
        GetExitCodeProcess(keeper.process, &code);
        closeHandle(keeper.process);
        closeHandle(keeper.control);
        keeper.said.stop();
        keeper.messages = windows::MessageSplitter();
        if (running && !ended) {
            // The task's job was the keeper's alone: it ended with it.
            tracking.end.keeperLost = true;
            tracking.end.keeperStatus = static_cast<int>(code);
            ended = true;
        }
    }

    bool tellKeeper(const std::string &message) { return windows::writeMessage(keeper.control, message); }

    void askEnd()
    {
        if (tracking.endAsked) return;
        tracking.endAsked = Clock::now();
        if (!tellKeeper(std::string(1, static_cast<char>(KeeperMessage::End)))) loseKeeper();
    }

    void checkDeadline()
    {
        if (tracking.passLimit()) {
            askEnd();
            return;
        }
        std::optional<Clock::time_point> at = tracking.deadline();
        if (tracking.endAsked && at && Clock::now() >= *at) loseKeeper();
    }

    void readChannel(const std::function<void(const Record &)> &onRecord)
    {
        if (!channel.active()) return;
        bool atEnd = false;
        std::string bytes = channel.take(atEnd);
        if (!bytes.empty()) tracking.feed(bytes, onRecord);
    }

    void readOutput()
    {
        if (!output.active()) return;
        bool atEnd = false;
        std::string bytes = output.take(atEnd);
        if (!bytes.empty()) tracking.keepOutput(bytes);
    }

    void readKeeper()
    {
        if (keeper.process == nullptr) return;
        bool atEnd = false;
        keeper.messages.feed(keeper.said.take(atEnd));
        while (std::optional<std::string> said = keeper.messages.next()) {
            if (said->empty()) continue;
            auto kind = static_cast<KeeperMessage>((*said)[0]);
            try {
                Decoder decoder(std::string_view(*said).substr(1));
                if (kind == KeeperMessage::Started) {
                    pid = decoder.get<uint32_t>();
                } else if (kind == KeeperMessage::Refused) {
                    tracking.end.started = false;
                    const uint32_t error = decoder.get<uint32_t>();
                    tracking.end.error = sysdeps::errnoOf(error);
                    tracking.end.errorText = sysdeps::errorText(error);
                    ended = true;
                } else if (kind == KeeperMessage::Ended) {
                    tracking.end.status = static_cast<int>(decoder.get<uint32_t>());
                    ended = true;
                }
            } catch (const PayloadError &) {
                loseKeeper();
                return;
            }
        }
        if (atEnd) loseKeeper();
    }

    // Once the task has ended: what is left on the channel and the output,
    // as their writers (the task and what it left, all ended) let go of them.
    void drain(const std::function<void(const Record &)> &onRecord)
    {
        channel.awaitEnd(static_cast<DWORD>(keeperAnswer.count()));
        output.awaitEnd(static_cast<DWORD>(keeperAnswer.count()));
        readChannel(onRecord);
        readOutput();
        tracking.channelEnded(onRecord);
        channel.stop();
        output.stop();
        requests.reset();
    }
};

ChildRunner::ChildRunner(KeeperPlan plan) : state_(std::make_unique<State>(std::move(plan))) {}

ChildRunner::~ChildRunner()
{
    State &s = *state_;
    s.requests.reset();
    if (s.keeper.process != nullptr) {
        // Closing the pipe ends the keeper and its task; a keeper that does
        // not end at once (stopped by its task) is ended.
        closeHandle(s.keeper.control);
        if (WaitForSingleObject(s.keeper.process, static_cast<DWORD>(keeperAnswer.count())) != WAIT_OBJECT_0) {
            TerminateProcess(s.keeper.process, 1);
            WaitForSingleObject(s.keeper.process, INFINITE);
        }
        closeHandle(s.keeper.process);
        s.keeper.said.stop();
    }
    s.channel.stop();
    s.output.stop();
}

std::optional<TaskEnd> ChildRunner::start(const TaskRequest &request)
{
    State &s = *state_;
    s.tracking.begin(request.limits);
    s.ended = false;
    s.pid = 0;
    s.lookedAt = newsCount();
    std::string key(reinterpret_cast<const char *>(runKey().bytes.data()), keySize);
    const bool requests = request.requests || !request.given.empty();
    // A keeper found gone as the task is handed to it is started again, once.
    for (int attempt = 0; attempt < 2; ++attempt) {
        DWORD error = 0;
        HANDLE channel[2] = {}, output[2] = {}, toTask[2] = {};
        auto closeAll = [&] {
            for (HANDLE *pair : {channel, output, toTask})
                for (int i = 0; i < 2; ++i) closeHandle(pair[i]);
        };
        if (!s.ensureKeeper(error) || !makePipe(channel[0], channel[1]) || !makePipe(output[0], output[1]) ||
            (requests && !makePipe(toTask[0], toTask[1], 1 << 20))) {
            if (error == 0) error = GetLastError();
            closeAll();
            TaskEnd refused;
            refused.error = sysdeps::errnoOf(error);
            refused.errorText = sysdeps::errorText(error);
            return refused;
        }
        // The task's ends, copied into the keeper (which hands them on).
        HANDLE given[3] = {channel[1], output[1], toTask[0]};
        HANDLE inKeeper[3] = {};
        bool copied = true;
        for (int i = 0; i < 3 && copied; ++i)
            copied = given[i] == nullptr || DuplicateHandle(GetCurrentProcess(), given[i], s.keeper.process,
                                                            &inKeeper[i], 0, TRUE, DUPLICATE_SAME_ACCESS);
        Encoder order;
        for (HANDLE handle : inKeeper) order.put(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(handle)));
        order.put(key).put(request.memoryLimit).put(s.plan.mode).put(request.words);
        std::string message(1, static_cast<char>(KeeperMessage::Start));
        message.append(order.bytes());
        if (!copied || !s.tellKeeper(message)) {
            closeAll();
            s.loseKeeper();
            continue;
        }
        closeHandle(channel[1]);
        closeHandle(output[1]);
        closeHandle(toTask[0]);
        s.channel.start(channel[0]);
        s.output.start(output[0]);
        if (requests) {
            s.requests = std::make_unique<RequestWriter>(toTask[1]);
            if (!request.given.empty()) s.requests->write(frame(runKey(), givenRecord, request.given), std::nullopt);
        }
        s.running = true;
        s.tracking.end.started = true;
        return std::nullopt;
    }
    TaskEnd refused;
    refused.error = EPIPE;
    return refused;
}

bool ChildRunner::running() const { return state_->running; }

const TaskEnd &ChildRunner::sofar() const { return state_->tracking.end; }

void ChildRunner::addTo(Waits &waits) const
{
    const State &s = *state_;
    if (!s.running) return;
    waits.seen = std::min(waits.seen, s.lookedAt);
    waits.within(s.tracking.millisecondsLeft());
}

std::optional<TaskEnd> ChildRunner::service(const std::function<void(const Record &)> &onRecord,
                                            const std::function<void(std::string_view)> &onOutput)
{
    State &s = *state_;
    if (!s.running) return std::nullopt;
    s.lookedAt = newsCount();
    s.tracking.onOutput = onOutput;
    s.readChannel(onRecord);
    s.readOutput();
    s.readKeeper();
    if (!s.ended) s.checkDeadline();
    if (!s.ended) return std::nullopt;
    s.drain(onRecord);
    s.running = false;
    return s.tracking.finish();
}

bool ChildRunner::send(uint8_t kind, std::string_view payload, Milliseconds within)
{
    State &s = *state_;
    if (!s.running || !s.requests || !s.requests->usable()) return false;
    if (s.requests->write(frame(runKey(), kind, payload), within)) return true;
    end();
    return false;
}

void ChildRunner::end()
{
    State &s = *state_;
    if (!s.running || s.ended) return;
    s.askEnd();
}

TaskEnd runTask(ChildRunner &runner, const TaskRequest &request, const std::function<void(const Record &)> &onRecord)
{
    if (std::optional<TaskEnd> refused = runner.start(request)) return *refused;
    for (;;) {
        Waits waits;
        runner.addTo(waits);
        waits.wait();
        if (std::optional<TaskEnd> end = runner.service(onRecord)) return *end;
    }
}

}  // namespace cli::children
