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
#include "cli/children/tracking.h"
#include "cli/children/waits.h"

namespace cli::children {

namespace {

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

bool TaskEnd::finished() const
{
    return started && phase == Phase::Finished && !timedOut && !keeperLost && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

bool TaskEnd::signalled() const { return started && !timedOut && !keeperLost && WIFSIGNALED(status); }

std::optional<int> TaskEnd::exitStatus() const
{
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return std::nullopt;
}

namespace {

// "SIGSEGV", "signal 77".
std::string signalName(int signal)
{
    const char *abbreviation = ::sigabbrev_np(signal);
    return abbreviation != nullptr ? "SIG" + std::string(abbreviation) : "signal " + std::to_string(signal);
}

}  // namespace

std::optional<std::string> TaskEnd::endSignal(bool meaning) const
{
    if (!WIFSIGNALED(status)) return std::nullopt;
    std::string name = signalName(WTERMSIG(status));
    if (meaning) name += std::string(" (") + ::strsignal(WTERMSIG(status)) + ")";
    return name;
}

std::optional<std::string> TaskEnd::keeperSignal() const
{
    if (!WIFSIGNALED(keeperStatus)) return std::nullopt;
    return signalName(WTERMSIG(keeperStatus));
}

std::string endedBy(const TaskEnd &end)
{
    if (std::optional<std::string> name = end.endSignal()) {
        // The fault's own line names the signal too, and where it happened.
        if (end.fault && end.fault->rfind(*name, 0) == 0) return "by " + *end.fault;
        return "by " + *name;
    }
    return "with exit status " + std::to_string(end.exitStatus().value_or(-1));
}

// ---- the program's side of one keeper and its task

struct ChildRunner::State {
    KeeperPlan plan;
    Keeper keeper;

    // The task running, or the one that just ended.
    bool running = false;
    pid_t pid = -1;
    int channel = -1, output = -1, requests = -1;
    TaskTracking tracking;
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
            tracking.end.keeperLost = true;
            tracking.end.keeperStatus = status;
            ended = true;
        }
    }

    void askEnd()
    {
        if (tracking.endAsked) return;
        tracking.endAsked = Clock::now();
        if (!sendMessage(keeper.control, message(KeeperMessage::End))) loseKeeper();
    }

    void checkDeadline()
    {
        if (tracking.passLimit()) {
            askEnd();
            return;
        }
        std::optional<Clock::time_point> at = tracking.deadline();
        if (tracking.endAsked && at && Clock::now() >= *at) loseKeeper();  // it did not answer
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
                tracking.channelEnded(onRecord);
                closeFd(channel);
                return false;
            }
            tracking.feed({buffer, static_cast<size_t>(got)}, onRecord);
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
            tracking.keepOutput({buffer, static_cast<size_t>(got)});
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
                    tracking.end.started = false;
                    tracking.end.error = decoder.get<int>();
                    ended = true;
                } else if (kind == KeeperMessage::Ended) {
                    tracking.end.status = decoder.get<int>();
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
        tracking.channelEnded(onRecord);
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
    s.tracking.begin(request.limits);
    s.ended = false;
    s.pid = -1;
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
    for (int fd : {s.keeper.control, s.channel, s.output})
        if (fd >= 0) waits.polls.push_back({fd, POLLIN, 0});
    waits.within(s.tracking.millisecondsLeft());
}

std::optional<TaskEnd> ChildRunner::service(const std::function<void(const Record &)> &onRecord,
                                            const std::function<void(std::string_view)> &onOutput)
{
    State &s = *state_;
    if (!s.running) return std::nullopt;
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
        Waits waits;
        runner.addTo(waits);
        if (waits.wait() < 0 && errno != EINTR) runner.end();
        if (std::optional<TaskEnd> end = runner.service(onRecord)) return *end;
    }
}

}  // namespace cli::children
