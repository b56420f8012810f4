#include "cli/children/runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <random>

#include "cli/children/codec.h"
#include "cli/children/keeper.h"

namespace cli::children {

namespace {

using Clock = std::chrono::steady_clock;

// How long a keeper asked to end its task may take to say it has, before it
// is taken for lost (stopped by its task, say) and ended with it.
constexpr Milliseconds keeperAnswer(2000);
// How long a task that sent Finished may take to end its process.
constexpr Milliseconds afterFinished(5000);

ChannelKey makeKey()
{
    ChannelKey key;
    size_t got = 0;
    while (got < keySize) {
        ssize_t n = ::getrandom(key.bytes.data() + got, keySize - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    if (got < keySize) {
        std::random_device device;
        for (unsigned char &byte : key.bytes) byte = static_cast<unsigned char>(device());
    }
    return key;
}

void closeFd(int &fd)
{
    if (fd >= 0) ::close(fd);
    fd = -1;
}

std::string message(KeeperMessage kind, const std::string &payload = {})
{
    return std::string(1, static_cast<char>(kind)) + payload;
}

}  // namespace

const ChannelKey &runKey()
{
    static const ChannelKey key = makeKey();
    return key;
}

bool TaskEnd::finished() const
{
    return started && phase == Phase::Finished && !timedOut && !keeperLost && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

bool TaskEnd::signalled() const { return started && !timedOut && !keeperLost && WIFSIGNALED(status); }

std::string signalName(int signal)
{
    const char *abbreviation = ::sigabbrev_np(signal);
    return abbreviation != nullptr ? "SIG" + std::string(abbreviation) : "signal " + std::to_string(signal);
}

std::string endedBy(const TaskEnd &end)
{
    if (WIFSIGNALED(end.status)) {
        std::string name = signalName(WTERMSIG(end.status));
        // The fault's own line names the signal too, and where it happened.
        if (end.fault && end.fault->rfind(name, 0) == 0) return "by " + *end.fault;
        return "by " + name;
    }
    return "with exit status " + std::to_string(WIFEXITED(end.status) ? WEXITSTATUS(end.status) : -1);
}

// ---- the program's side of one keeper and its task

struct ChildRunner::State {
    KeeperPlan plan;
    Keeper keeper;

    // The task running, or the one that just ended.
    bool running = false;
    pid_t pid = -1;
    int channel = -1, output = -1, requests = -1;
    TaskLimits limits;
    Clock::time_point started, phaseStarted;
    std::optional<Clock::time_point> endAsked;
    std::optional<RecordReader> reader;
    TaskEnd end;
    bool ended = false;  // the keeper said the task ended, or was lost

    explicit State(KeeperPlan chosen) : plan(std::move(chosen)) {}

    bool ensureKeeper()
    {
        if (keeper.pid > 0) return true;
        keeper = startKeeper(plan);
        return keeper.pid > 0;
    }

    void loseKeeper()
    {
        if (keeper.pid <= 0) return;
        ::kill(keeper.pid, SIGKILL);
        int status = 0;
        while (::waitpid(keeper.pid, &status, 0) < 0 && errno == EINTR) {}
        closeFd(keeper.control);
        keeper.pid = -1;
        if (running && !ended) {
            // The task ends with its keeper; its process group is ended here too.
            if (pid > 0) ::kill(-pid, SIGKILL);
            end.keeperLost = true;
            end.keeperStatus = status;
            ended = true;
        }
    }

    std::optional<Milliseconds> phaseLimit() const
    {
        switch (end.phase) {
        case Phase::Starting: return limits.up;
        case Phase::Up: return limits.load;
        case Phase::Loaded: return limits.work;
        case Phase::Unloading: return limits.unload;
        case Phase::Finished: return afterFinished;
        }
        return std::nullopt;
    }

    // The moment the task must be ended, if any; once it has been asked to
    // end, the moment its keeper is taken for lost.
    std::optional<Clock::time_point> deadline() const
    {
        if (endAsked) return *endAsked + keeperAnswer;
        std::optional<Clock::time_point> at;
        if (std::optional<Milliseconds> limit = phaseLimit()) at = phaseStarted + *limit;
        if (limits.whole && end.phase != Phase::Finished) {
            Clock::time_point whole = started + *limits.whole;
            at = at ? std::min(*at, whole) : whole;
        }
        return at;
    }

    void askEnd()
    {
        if (endAsked) return;
        endAsked = Clock::now();
        if (!sendMessage(keeper.control, message(KeeperMessage::End))) loseKeeper();
    }

    void checkDeadline()
    {
        std::optional<Clock::time_point> at = deadline();
        if (!at || Clock::now() < *at) return;
        if (endAsked) {
            loseKeeper();  // it did not answer
            return;
        }
        end.timedOut = true;
        end.pastWhole = limits.whole && Clock::now() >= started + *limits.whole;
        askEnd();
    }

    void takePhase(TaskRecord kind)
    {
        auto phase = static_cast<Phase>(static_cast<uint8_t>(kind));
        if (phase <= end.phase) return;  // phases only go forward, each once
        end.phase = phase;
        phaseStarted = Clock::now();
    }

    void take(const Record &record, const std::function<void(const Record &)> &onRecord)
    {
        switch (static_cast<TaskRecord>(record.kind)) {
        case TaskRecord::Up:
        case TaskRecord::Loaded:
        case TaskRecord::Unloading:
        case TaskRecord::Finished: takePhase(static_cast<TaskRecord>(record.kind)); return;
        case TaskRecord::Error: end.errorPayload = record.payload; return;
        case TaskRecord::Fault:
            if (!record.payload.empty() && !end.fault) {
                end.faultCategory = static_cast<uint8_t>(record.payload[0]);
                size_t rule = record.payload.find('\0', 1);
                if (rule == std::string::npos) rule = 0;
                end.faultRule = rule > 0 ? record.payload.substr(1, rule - 1) : "";
                end.fault = record.payload.substr(rule + 1);
            }
            return;
        case TaskRecord::Memory:
            ++end.memoryRefusals;
            if (!end.memoryRefused) {
                try {
                    end.memoryRefused = Decoder(record.payload).get<uint64_t>();
                } catch (const PayloadError &) {
                    end.memoryRefused = 0;
                }
            }
            return;
        }
        if (record.kind >= taskKinds) onRecord(record);
    }

    std::function<void(std::string_view)> onOutput;

    void keepOutput(std::string_view bytes)
    {
        if (onOutput && !bytes.empty()) onOutput(bytes);
        end.outputBytes += bytes.size();
        size_t room = outputKept - std::min(outputKept, end.output.size());
        end.output.append(bytes.substr(0, room));
    }

    // Reads what the channel holds now; false at its end.
    bool readChannel(const std::function<void(const Record &)> &onRecord)
    {
        if (channel < 0) return false;
        char buffer[1 << 16];
        for (int round = 0; round < 64; ++round) {
            ssize_t got = ::read(channel, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
            if (got <= 0) {
                while (std::optional<Record> record = reader->next()) take(*record, onRecord);
                keepOutput(reader->takeOther(true));
                closeFd(channel);
                return false;
            }
            reader->feed({buffer, static_cast<size_t>(got)});
            while (std::optional<Record> record = reader->next()) take(*record, onRecord);
            keepOutput(reader->takeOther());
        }
        return true;
    }

    void readOutput()
    {
        if (output < 0) return;
        char buffer[1 << 16];
        for (int round = 0; round < 64; ++round) {
            ssize_t got = ::read(output, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) return;
            if (got == 0) {
                closeFd(output);
                return;
            }
            keepOutput({buffer, static_cast<size_t>(got)});
        }
    }

    void readKeeper()
    {
        for (;;) {
            std::vector<int> fds;
            std::optional<std::string> said = receiveMessage(keeper.control, fds, false);
            for (int fd : fds) ::close(fd);
            if (!said) return;
            if (said->empty()) {
                loseKeeper();
                return;
            }
            auto kind = static_cast<KeeperMessage>((*said)[0]);
            try {
                Decoder decoder(std::string_view(*said).substr(1));
                if (kind == KeeperMessage::Started) {
                    pid = decoder.get<pid_t>();
                } else if (kind == KeeperMessage::Refused) {
                    end.started = false;
                    end.error = decoder.get<int>();
                    ended = true;
                } else if (kind == KeeperMessage::Ended) {
                    end.status = decoder.get<int>();
                    ended = true;
                }
            } catch (const PayloadError &) {
                loseKeeper();
                return;
            }
        }
    }

    // What is left on the channel and the output once the task has ended:
    // only what is there now, since a process it left may hold them open.
    void drain(const std::function<void(const Record &)> &onRecord)
    {
        readChannel(onRecord);
        readOutput();
        if (reader) {
            while (std::optional<Record> record = reader->next()) take(*record, onRecord);
            keepOutput(reader->takeOther(true));
        }
        closeFd(channel);
        closeFd(output);
        closeFd(requests);
    }
};

ChildRunner::ChildRunner(KeeperPlan plan) : state_(std::make_unique<State>(std::move(plan))) {}

ChildRunner::~ChildRunner()
{
    State &s = *state_;
    if (s.keeper.pid > 0) {
        // Closing the socket ends the keeper and its task; a keeper that
        // does not end at once (stopped by its task) is ended.
        closeFd(s.keeper.control);
        auto until = Clock::now() + keeperAnswer;
        while (::waitpid(s.keeper.pid, nullptr, WNOHANG) == 0) {
            if (Clock::now() >= until) {
                ::kill(s.keeper.pid, SIGKILL);
                if (s.running && s.pid > 0) ::kill(-s.pid, SIGKILL);
                while (::waitpid(s.keeper.pid, nullptr, 0) < 0 && errno == EINTR) {}
                break;
            }
            ::usleep(200);
        }
    }
    closeFd(s.channel);
    closeFd(s.output);
    closeFd(s.requests);
}

std::optional<TaskEnd> ChildRunner::start(const TaskRequest &request)
{
    State &s = *state_;
    s.end = TaskEnd();
    s.ended = false;
    s.pid = -1;
    s.endAsked.reset();
    s.limits = request.limits;
    s.started = s.phaseStarted = Clock::now();
    s.reader.emplace(runKey());
    std::string key(reinterpret_cast<const char *>(runKey().bytes.data()), keySize);
    std::string order =
        message(KeeperMessage::Start, Encoder().put(key).put(request.memoryLimit).put(request.words).take());
    // A keeper found gone as the task is handed to it is started again, once.
    for (int attempt = 0; attempt < 2; ++attempt) {
        int channel[2] = {-1, -1}, output[2] = {-1, -1}, requests[2] = {-1, -1};
        auto closeAll = [&] {
            for (int *pair : {channel, output, requests})
                for (int i = 0; i < 2; ++i) closeFd(pair[i]);
        };
        int error = 0;
        if (!s.ensureKeeper() || ::pipe2(channel, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0 ||
            (request.requests && ::pipe2(requests, O_CLOEXEC) != 0))
            error = errno;
        std::vector<int> given = {channel[1], output[1]};
        if (request.requests) given.push_back(requests[0]);
        if (error == 0 && !sendMessage(s.keeper.control, order, given)) {
            closeAll();
            s.loseKeeper();
            continue;
        }
        if (error != 0) {
            closeAll();
            TaskEnd refused;
            refused.error = error;
            return refused;
        }
        closeFd(channel[1]);
        closeFd(output[1]);
        closeFd(requests[0]);
        s.channel = channel[0];
        s.output = output[0];
        s.requests = requests[1];
        ::fcntl(s.channel, F_SETFL, O_NONBLOCK);
        ::fcntl(s.output, F_SETFL, O_NONBLOCK);
        s.running = true;
        s.end.started = true;
        return std::nullopt;
    }
    TaskEnd refused;
    refused.error = EPIPE;
    return refused;
}

bool ChildRunner::running() const { return state_->running; }

const TaskEnd &ChildRunner::sofar() const { return state_->end; }

void ChildRunner::addPolls(std::vector<pollfd> &polls) const
{
    const State &s = *state_;
    for (int fd : {s.keeper.control, s.channel, s.output})
        if (fd >= 0 && s.running) polls.push_back({fd, POLLIN, 0});
}

int ChildRunner::wait() const
{
    const State &s = *state_;
    if (!s.running) return -1;
    std::optional<Clock::time_point> at = s.deadline();
    if (!at) return -1;
    auto left = std::chrono::ceil<Milliseconds>(*at - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, INT_MAX));
}

std::optional<TaskEnd> ChildRunner::service(const std::function<void(const Record &)> &onRecord,
                                            const std::function<void(std::string_view)> &onOutput)
{
    State &s = *state_;
    if (!s.running) return std::nullopt;
    s.onOutput = onOutput;
    s.readChannel(onRecord);
    s.readOutput();
    s.readKeeper();
    if (!s.ended) s.checkDeadline();
    if (!s.ended) return std::nullopt;
    s.drain(onRecord);
    s.running = false;
    s.end.took = std::chrono::duration_cast<Milliseconds>(Clock::now() - s.started);
    return std::move(s.end);
}

bool ChildRunner::send(uint8_t kind, std::string_view payload, Milliseconds within)
{
    State &s = *state_;
    if (!s.running || s.requests < 0) return false;
    std::string record = frame(runKey(), kind, payload);
    auto until = Clock::now() + within;
    size_t done = 0;
    while (done < record.size()) {
        pollfd ready{s.requests, POLLOUT, 0};
        auto left = std::chrono::ceil<Milliseconds>(until - Clock::now()).count();
        if (left <= 0 || ::poll(&ready, 1, static_cast<int>(left)) == 0) {
            end();
            return false;
        }
        if ((ready.revents & (POLLERR | POLLHUP)) != 0) return false;
        ssize_t written = ::write(s.requests, record.data() + done, record.size() - done);
        if (written < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (written <= 0) return false;
        done += static_cast<size_t>(written);
    }
    return true;
}

void ChildRunner::end()
{
    State &s = *state_;
    if (!s.running || s.ended) return;
    closeFd(s.requests);
    s.askEnd();
}

TaskEnd runTask(ChildRunner &runner, const TaskRequest &request, const std::function<void(const Record &)> &onRecord)
{
    if (std::optional<TaskEnd> refused = runner.start(request)) return *refused;
    for (;;) {
        std::vector<pollfd> polls;
        runner.addPolls(polls);
        if (::poll(polls.data(), polls.size(), runner.wait()) < 0 && errno != EINTR) runner.end();
        if (std::optional<TaskEnd> end = runner.service(onRecord)) return *end;
    }
}

}  // namespace cli::children
