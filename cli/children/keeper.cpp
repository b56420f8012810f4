#include "cli/children/keeper.h"

#include <fcntl.h>
#include <link.h>
#include <poll.h>
#include <signal.h>
#include <sys/personality.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>

#include "cli/children/codec.h"
#include "cli/children/task_modes.h"
#include "sysdeps/program_file.h"

#if defined(__SANITIZE_ADDRESS__)
#define WEX_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define WEX_SANITIZED 1
#endif
#endif

// The counted allocator of the wextools program (cli/validate/heap_count.cpp)
// calls this, when set, with the size of each allocation it could not make.
extern "C" void (*wexRefusedAllocation)(size_t) __attribute__((weak));

namespace cli::children {

namespace {

// The whole message, with up to three descriptors; without the heap.
bool sendRaw(int socket, const char *bytes, size_t length, const int *fds, size_t fdCount)
{
    iovec part{const_cast<char *>(bytes), length};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(3 * sizeof(int))] = {};
    if (fdCount > 0) {
        message.msg_control = control;
        message.msg_controllen = CMSG_SPACE(fdCount * sizeof(int));
        cmsghdr *header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = SOL_SOCKET;
        header->cmsg_type = SCM_RIGHTS;
        header->cmsg_len = CMSG_LEN(fdCount * sizeof(int));
        std::memcpy(CMSG_DATA(header), fds, fdCount * sizeof(int));
    }
    for (;;) {
        ssize_t sent = ::sendmsg(socket, &message, MSG_NOSIGNAL);
        if (sent >= 0) return true;
        if (errno != EINTR) return false;
    }
}

// The next message into buffer, its descriptors into fds (up to three);
// its length, 0 at the socket's end, -1 with errno EAGAIN when none has
// come (wait false); without the heap.
ssize_t receiveRaw(int socket, char *buffer, size_t capacity, int *fds, size_t &fdCount, bool wait)
{
    iovec part{buffer, capacity};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(3 * sizeof(int))] = {};
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t got;
    do {
        got = ::recvmsg(socket, &message, MSG_CMSG_CLOEXEC | (wait ? 0 : MSG_DONTWAIT));
    } while (got < 0 && errno == EINTR);
    fdCount = 0;
    if (got < 0) return (errno == EAGAIN || errno == EWOULDBLOCK) ? -1 : 0;
    for (cmsghdr *header = CMSG_FIRSTHDR(&message); header != nullptr; header = CMSG_NXTHDR(&message, header)) {
        if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS) continue;
        size_t count = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (size_t i = 0; i < count; ++i) {
            int fd;
            std::memcpy(&fd, CMSG_DATA(header) + i * sizeof(int), sizeof fd);
            if (fdCount < 3)
                fds[fdCount++] = fd;
            else
                ::close(fd);
        }
    }
    return got;
}

}  // namespace

bool sendMessage(int socket, const std::string &bytes, const std::vector<int> &fds)
{
    return sendRaw(socket, bytes.data(), bytes.size(), fds.data(), std::min<size_t>(fds.size(), 3));
}

std::optional<std::string> receiveMessage(int socket, std::vector<int> &fds, bool wait)
{
    char buffer[1 << 16];
    int received[3];
    size_t count = 0;
    ssize_t got = receiveRaw(socket, buffer, sizeof buffer, received, count, wait);
    fds.insert(fds.end(), received, received + count);
    if (got < 0) return std::nullopt;
    return std::string(buffer, static_cast<size_t>(got));
}

namespace {

// ---- in the task's process, before its body runs

constexpr int faultSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS};

// What the fault handler and the memory hook need, set before anything of
// the module runs: the channel's descriptor and key, the module's place.
int channelFd = -1;
ChannelKey faultKey;
uintptr_t moduleBase = 0, moduleEnd = 0;
FaultComposer composer = nullptr;
int refusalsTold = 0;

void writeRaw(const char *bytes, size_t length)
{
    while (length > 0) {
        ssize_t written = ::write(channelFd, bytes, length);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        bytes += written;
        length -= static_cast<size_t>(written);
    }
}

const char *signalName(int signal)
{
    switch (signal) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGILL: return "SIGILL";
    case SIGFPE: return "SIGFPE";
    case SIGABRT: return "SIGABRT";
    case SIGTRAP: return "SIGTRAP";
    case SIGSYS: return "SIGSYS";
    default: return "a signal";
    }
}

// Tells the fault on the channel, then ends the process by the same signal.
void onFault(int signal, siginfo_t *info, void *context)
{
    Fault fault;
    fault.name = signalName(signal);
#if defined(__x86_64__)
    const auto *machine = &static_cast<ucontext_t *>(context)->uc_mcontext;
    fault.pc = static_cast<uintptr_t>(machine->gregs[REG_RIP]);
    fault.write = (machine->gregs[REG_ERR] & 2) != 0;  // the page fault's error code: a write
#elif defined(__aarch64__)
    fault.pc = static_cast<uintptr_t>(static_cast<ucontext_t *>(context)->uc_mcontext.pc);
#else
    static_cast<void>(context);
#endif
    fault.memory = signal == SIGSEGV || signal == SIGBUS;
    fault.address = fault.memory ? info->si_addr : nullptr;
    fault.moduleBase = moduleBase;
    fault.moduleEnd = moduleEnd;
    FaultLine told = composer != nullptr ? composer(fault) : FaultLine{0, "", faultText(fault)};
    char record[faultRecordSize];
    writeRaw(record, frameFault(record, sizeof record, faultKey, told));
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    sigemptyset(&plain.sa_mask);
    ::sigaction(signal, &plain, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signal);
    _exit(128 + signal);
}

void catchFaults()
{
    static char alternateStack[1 << 16];
    stack_t stack{};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof alternateStack;
    ::sigaltstack(&stack, nullptr);
    struct sigaction action {};
    action.sa_sigaction = onFault;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (int signal : faultSignals) ::sigaction(signal, &action, nullptr);
}

extern "C" void tellRefusal(size_t bytes)
{
    // A module that asks again and again is told of sixteen times.
    if (refusalsTold >= 16) return;
    ++refusalsTold;
    auto asked = static_cast<uint64_t>(bytes);
    char record[headerSize + sizeof asked + keySize];
    size_t length = frameInto(record, sizeof record, faultKey, static_cast<uint8_t>(TaskRecord::Memory),
                              reinterpret_cast<const char *>(&asked), sizeof asked);
    writeRaw(record, length);
}

// The bytes of address space the process holds now (0 without /proc).
uint64_t addressSpace()
{
    int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    char text[128];
    ssize_t got = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    uint64_t pages = 0;
    for (ssize_t i = 0; i < got && text[i] >= '0' && text[i] <= '9'; ++i) pages = pages * 10 + (text[i] - '0');
    return pages * static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
}

void limitMemory(uint64_t bytes)
{
    if (bytes == 0 || !memoryLimitApplies()) return;
    uint64_t limit = addressSpace() + bytes;
    rlimit address{limit, limit};
    ::setrlimit(RLIMIT_AS, &address);
    if (&wexRefusedAllocation != nullptr) wexRefusedAllocation = tellRefusal;
}

// The signals as a program starts with them: default actions, none blocked.
void plainSignals()
{
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    sigemptyset(&plain.sa_mask);
    for (int signal = 1; signal < NSIG; ++signal) ::sigaction(signal, &plain, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

// The task's descriptors: 0 /dev/null, 1 and 2 its output (a program that
// writes its records on its standard output: 1 the channel), 3 the channel,
// 4 the program's requests or /dev/null; no others. False when the system
// would not give it them (a limit on open files).
bool arrangeDescriptors(int channel, int output, int requests, bool channelOnOutput)
{
    constexpr int first = 5;  // the first number past those the task's descriptors go to
    int quiet = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (quiet < 0) return false;
    int sources[] = {channel, output, requests >= 0 ? requests : quiet, quiet};
    // Out of the way of the numbers they go to first.
    for (int &fd : sources)
        if (fd < first && (fd = ::fcntl(fd, F_DUPFD_CLOEXEC, first)) < 0) return false;
    int targets[][2] = {{sources[3], 0},
                        {channelOnOutput ? sources[0] : sources[1], 1},
                        {sources[1], 2},
                        {sources[0], 3},
                        {sources[2], 4}};
    for (const auto &[from, to] : targets)
        if (::dup2(from, to) < 0) return false;
    ::close_range(first, ~0U, 0);
    return true;
}

struct TaskOrder {
    ChannelKey key;
    uint64_t memoryLimit = 0;
    std::vector<std::string> words;
};

[[noreturn]] void beTask(const KeeperPlan &plan, const TaskOrder &order, const std::vector<int> &fds, pid_t keeper)
{
    plainSignals();
    ::setpgid(0, 0);
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != keeper) _exit(1);
    if (!arrangeDescriptors(fds[0], fds[1], fds.size() > 2 ? fds[2] : -1, !plan.program.empty())) _exit(1);
    channelFd = 3;
    faultKey = order.key;
    limitMemory(order.memoryLimit);
    if (!plan.program.empty()) {
        ::setenv("WEXTOOLS_CHANNEL_KEY", order.key.hex().c_str(), 1);
        std::vector<std::string> words = plan.program;
        words.insert(words.end(), order.words.begin(), order.words.end());
        std::vector<char *> argv;
        for (std::string &word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        std::string why = "cannot start " + words[0] + ": " + std::strerror(errno) + "\n";
        writeRaw(why.data(), why.size());  // on its standard output, where its records would be
        _exit(127);
    }
    catchFaults();
    TaskChannel channel(3, 4, order.key);
    channel.send(TaskRecord::Up);
    TaskContext context{channel, order.words};
    try {
        plan.body(context);
    } catch (...) {
        channel.send(TaskRecord::Error);  // what the body did not tell itself
    }
    channel.send(TaskRecord::Finished);
    _exit(0);
}

// ---- the keeper's own work
//
// Nothing of it takes from the heap, from its start to the end of its last
// task: every task forked from one keeper begins with the same heap,
// whatever tasks it ran before (the task reads its order only once forked).

// Appends the digits of value, for the path of a /proc file.
size_t addDigits(char *to, size_t at, size_t capacity, unsigned long value)
{
    char reversed[24];
    size_t count = 0;
    do {
        reversed[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (count > 0 && at + 1 < capacity) to[at++] = reversed[--count];
    to[at] = '\0';
    return at;
}

// The processes that are this one's children now, as /proc lists them (at
// most capacity of them); how many.
size_t childrenNow(pid_t *children, size_t capacity)
{
    char path[64] = "/proc/self/task/";
    size_t at = addDigits(path, std::strlen(path), sizeof path, static_cast<unsigned long>(::getpid()));
    std::memcpy(path + at, "/children", sizeof "/children");
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    char text[4096];
    ssize_t got = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    size_t count = 0;
    long value = -1;
    for (ssize_t i = 0; i < got && count < capacity; ++i) {
        if (text[i] >= '0' && text[i] <= '9') {
            value = (value < 0 ? 0 : value * 10) + (text[i] - '0');
        } else if (value >= 0) {
            children[count++] = static_cast<pid_t>(value);
            value = -1;
        }
    }
    return count;
}

// Ends every process that came to the keeper (a sub-reaper) from its tasks,
// and those that come to it as they end.
void endStrays()
{
    for (int round = 0; round < 1000; ++round) {
        pid_t children[256];
        size_t count = childrenNow(children, std::size(children));
        if (count == 0) break;
        for (size_t i = 0; i < count; ++i) {
            ::kill(children[i], SIGKILL);
            while (::waitpid(children[i], nullptr, 0) < 0 && errno == EINTR) {}
        }
    }
}

// A message of its kind and one number, sent without the heap.
void tell(int control, KeeperMessage kind, int32_t number)
{
    char bytes[1 + sizeof number];
    bytes[0] = static_cast<char>(kind);
    std::memcpy(bytes + 1, &number, sizeof number);
    sendRaw(control, bytes, sizeof bytes, nullptr, 0);
}

// The order a task is given, read from its message in the task's process.
TaskOrder readOrder(std::string_view payload)
{
    TaskOrder order;
    Decoder decoder(payload);
    std::string key = decoder.text();
    if (key.size() == keySize) std::memcpy(order.key.bytes.data(), key.data(), keySize);
    order.memoryLimit = decoder.get<uint64_t>();
    order.words = decoder.texts();
    return order;
}

class KeeperLoop {
public:
    KeeperLoop(int control, const KeeperPlan &plan) : control_(control), plan_(plan) {}

    int run()
    {
        if (plan_.endStrays) ::prctl(PR_SET_CHILD_SUBREAPER, 1);
        sigset_t children;
        sigemptyset(&children);
        sigaddset(&children, SIGCHLD);
        ::sigprocmask(SIG_BLOCK, &children, nullptr);
        ended_ = ::signalfd(-1, &children, SFD_CLOEXEC | SFD_NONBLOCK);
        for (;;) {
            pollfd polls[2] = {{control_, POLLIN, 0}, {ended_, POLLIN, 0}};
            if (::poll(polls, 2, -1) < 0 && errno != EINTR) return 1;
            if (polls[1].revents != 0) reap();
            if (polls[0].revents != 0 && !takeMessage()) break;
        }
        endTask();
        return 0;
    }

private:
    int control_;
    const KeeperPlan &plan_;
    int ended_ = -1;
    pid_t task_ = -1;
    static char message_[1 << 16];

    // False once the program has closed its end.
    bool takeMessage()
    {
        int fds[3];
        size_t fdCount = 0;
        ssize_t got = receiveRaw(control_, message_, sizeof message_, fds, fdCount, false);
        if (got < 0) return true;
        if (got == 0) return false;
        auto kind = static_cast<KeeperMessage>(message_[0]);
        if (kind == KeeperMessage::End && task_ > 0) {
            ::kill(-task_, SIGKILL);
            ::kill(task_, SIGKILL);
        } else if (kind == KeeperMessage::Start && task_ < 0 && fdCount >= 2) {
            start(static_cast<size_t>(got), fds, fdCount);
        }
        for (size_t i = 0; i < fdCount; ++i) ::close(fds[i]);
        return true;
    }

    void start(size_t length, const int *fds, size_t fdCount)
    {
        pid_t keeper = ::getpid();
        pid_t pid = ::fork();
        if (pid < 0) {
            tell(control_, KeeperMessage::Refused, errno);
            return;
        }
        if (pid == 0) {
            ::close(control_);
            ::close(ended_);
            TaskOrder order;
            try {
                order = readOrder(std::string_view(message_ + 1, length - 1));
            } catch (const PayloadError &) {
                _exit(2);
            }
            beTask(plan_, order, std::vector<int>(fds, fds + fdCount), keeper);
        }
        ::setpgid(pid, pid);  // as the task does, whichever comes first
        task_ = pid;
        tell(control_, KeeperMessage::Started, pid);
    }

    void reap()
    {
        signalfd_siginfo info;
        while (::read(ended_, &info, sizeof info) == sizeof info) {}
        int status = 0;
        for (pid_t pid; (pid = ::waitpid(-1, &status, WNOHANG)) > 0;) {
            if (pid != task_) continue;  // a stray that ended on its own
            ::kill(-task_, SIGKILL);
            task_ = -1;
            if (plan_.endStrays) endStrays();
            tell(control_, KeeperMessage::Ended, status);
        }
    }

    // The program is gone: the task goes too.
    void endTask()
    {
        if (task_ > 0) {
            ::kill(-task_, SIGKILL);
            ::kill(task_, SIGKILL);
            while (::waitpid(task_, nullptr, 0) < 0 && errno == EINTR) {}
        }
        if (plan_.endStrays) endStrays();
    }
};

char KeeperLoop::message_[1 << 16];

// The keeper's descriptors: its socket at keeperControlFd, the others closed,
// its standard ones on /dev/null (a keeper must not hold the program's
// output open); its signals as a program starts with them.
void settleKeeper(int control)
{
    plainSignals();
    if (control < keeperControlFd) control = ::fcntl(control, F_DUPFD_CLOEXEC, keeperControlFd);
    if (control != keeperControlFd) {
        ::dup2(control, keeperControlFd);
        ::close(control);
    }
    int quiet = ::open("/dev/null", O_RDWR);
    for (int fd = 0; fd < 3; ++fd)
        if (fd != quiet) ::dup2(quiet, fd);
    ::close_range(keeperControlFd + 1, ~0U, 0);
}

}  // namespace

void beginMemoryLimit() {}

bool memoryLimitApplies()
{
#ifdef WEX_SANITIZED
    return false;
#else
    return true;
#endif
}

void setFaultComposer(FaultComposer chosen) { composer = chosen; }

void setFaultModule(const void *anyAddressInIt)
{
    Dl_info info{};
    if (::dladdr(anyAddressInIt, &info) == 0 || info.dli_fbase == nullptr) return;
    struct Search {
        uintptr_t base;
        uintptr_t end;
    } search{reinterpret_cast<uintptr_t>(info.dli_fbase), reinterpret_cast<uintptr_t>(info.dli_fbase)};
    dl_iterate_phdr(
        [](dl_phdr_info *object, size_t, void *data) -> int {
            auto *wanted = static_cast<Search *>(data);
            if (object->dlpi_addr != wanted->base) return 0;
            for (int i = 0; i < object->dlpi_phnum; ++i) {
                const auto &segment = object->dlpi_phdr[i];
                if (segment.p_type == PT_LOAD)
                    wanted->end =
                        std::max<uintptr_t>(wanted->end, object->dlpi_addr + segment.p_vaddr + segment.p_memsz);
            }
            return 0;
        },
        &search);
    moduleBase = search.base;
    moduleEnd = search.end;
}

Keeper startKeeper(const KeeperPlan &plan)
{
    Keeper keeper;
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) return keeper;
    // Without the program's file, or without a body to fork, it cannot be pristine.
    std::string program = plan.pristine.empty() ? std::string() : sysdeps::programFile();
    bool fresh = !plan.pristine.empty() && !program.empty();
    std::cout.flush();
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t pid = ::fork();
    if (pid < 0) {
        int error = errno;
        ::close(ends[0]);
        ::close(ends[1]);
        errno = error;
        return keeper;
    }
    if (pid == 0) {
        ::setpgid(0, 0);
        settleKeeper(ends[1]);
        if (!fresh) _exit(KeeperLoop(keeperControlFd, plan).run());
        // A fresh process of the program: addresses as in every other run too,
        // where the system allows, so that what a case does is the same each time.
        ::personality(static_cast<unsigned long>(::personality(0xffffffff)) | ADDR_NO_RANDOMIZE);
        std::vector<std::string> words = {program, keeperArgument};
        words.insert(words.end(), plan.pristine.begin(), plan.pristine.end());
        std::vector<char *> argv;
        for (std::string &word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        _exit(127);
    }
    ::close(ends[1]);
    ::setpgid(pid, pid);
    keeper.pid = pid;
    keeper.control = ends[0];
    return keeper;
}

int keeperMain(const KeeperPlan &plan) { return KeeperLoop(keeperControlFd, plan).run(); }

}  // namespace cli::children
