#include "server_process.h"

#include "tests/cli/cli_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <regex>
#include <stdexcept>
#include <thread>

namespace servetest {
namespace {

// Reads a line from the pipe within the time given; "" when none came.
std::string readLine(int fd, std::chrono::milliseconds patience)
{
    std::string line;
    auto deadline = std::chrono::steady_clock::now() + patience;
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd ready{fd, POLLIN, 0};
        int left = int(
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count());
        if (poll(&ready, 1, std::max(left, 1)) <= 0) continue;
        char c = 0;
        if (read(fd, &c, 1) != 1) break;
        if (c == '\n') return line;
        line += c;
    }
    return "";
}

std::string lower(std::string text)
{
    for (char &c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The signal that asks the program to stop as the one given asks the Linux program.
int stopSignalFor(clitest::Program program, int signal)
{
    return program == clitest::Program::Windows && signal == SIGTERM ? SIGINT : signal;
}

// A run of the serve tests against wextools.exe where it cannot run: every test skipped, saying why.
class WindowsProgramPresent : public testing::Environment {
public:
    void SetUp() override
    {
        if (std::string why = clitest::withoutWindowsProgram(); !why.empty()) GTEST_SKIP() << why;
    }
};

[[maybe_unused]] const bool windowsChecked = testedProgram() == clitest::Program::Windows &&
                                             testing::AddGlobalTestEnvironment(new WindowsProgramPresent) != nullptr;

}  // namespace

clitest::Program testedProgram()
{
    const char *chosen = std::getenv("WEXTOOLS_TEST_PROGRAM");
    return chosen != nullptr && std::string(chosen) == "windows" ? clitest::Program::Windows : clitest::Program::Linux;
}

ServerProcess::ServerProcess(const std::vector<std::string> &args, const std::vector<std::string> &environment,
                             clitest::Program program)
    : program_(program)
{
    errorsPath_ = folder_.path("stderr");
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("no pipe");
    child_ = fork();
    if (child_ == 0) {
        int null = open("/dev/null", O_RDONLY);
        int err = open(errorsPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(null, STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        close(out[0]);
        for (const std::string &variable : environment) {
            size_t equals = variable.find('=');
            setenv(variable.substr(0, equals).c_str(), variable.substr(equals + 1).c_str(), 1);
        }
        if (program == clitest::Program::Windows) setenv("WINEDEBUG", "-all", 0);
        std::vector<std::string> words = clitest::programWords(program);
        words.push_back("serve");
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char *> argv;
        for (std::string &word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(out[1]);
    std::string line = readLine(out[0], std::chrono::seconds(20));
    close(out[0]);
    std::smatch match;
    static const std::regex shape("wextools serve: (http://127\\.0\\.0\\.1:([0-9]+)/\\?token=([0-9a-f]{32}))");
    if (!std::regex_match(line, match, shape))
        throw std::runtime_error("wextools serve printed \"" + line + "\"; standard error: " + errors());
    address_ = match[1];
    port_ = static_cast<uint16_t>(std::stoi(match[2]));
    token_ = match[3];
}

// A server the test did not stop is stopped as a user would, and must end
// well: what a sanitizer found in it shows up here.
ServerProcess::~ServerProcess()
{
    if (child_ > 0) {
        kill(child_, stopSignalFor(program_, SIGTERM));
        int status = 0;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (waitpid(child_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(child_, SIGKILL);
                waitpid(child_, &status, 0);
                ADD_FAILURE() << "wextools serve did not end on SIGTERM";
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            ADD_FAILURE() << "wextools serve ended with status " << status << ": " << errors();
    }
}

std::string ServerProcess::errors() const { return clitest::readFile(errorsPath_); }

int ServerProcess::stop(int signal, std::chrono::seconds patience)
{
    kill(child_, stopSignalFor(program_, signal));
    int status = 0;
    auto deadline = std::chrono::steady_clock::now() + patience;
    bool ended = true;
    while (waitpid(child_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child_, SIGKILL);
            waitpid(child_, &status, 0);
            ended = false;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    child_ = -1;
    if (!ended) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

Reply ServerProcess::raw(const std::string &bytes) const { return exchange(port_, bytes); }

Reply ServerProcess::request(const std::string &method, const std::string &path, const std::string &body,
                             const std::vector<std::string> &headers) const
{
    std::string text = method + " " + path + " HTTP/1.1\r\n";
    bool host = false, token = false;
    for (const std::string &header : headers) {
        host = host || lower(header).rfind("host:", 0) == 0;
        token = token || lower(header).rfind("x-wextools-token:", 0) == 0;
        text += header + "\r\n";
    }
    if (!host) text += "Host: 127.0.0.1:" + std::to_string(port_) + "\r\n";
    if (!token) text += "X-Wextools-Token: " + token_ + "\r\n";
    if (method == "POST") text += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    text += "Connection: close\r\n\r\n" + body;
    return raw(text);
}

Reply ServerProcess::get(const std::string &path, const std::vector<std::string> &headers) const
{
    return request("GET", path, "", headers);
}

Reply ServerProcess::post(const std::string &path, const std::string &body,
                          const std::vector<std::string> &headers) const
{
    return request("POST", path, body, headers);
}

std::vector<uint32_t> expandRanges(const Json &ranges)
{
    std::vector<uint32_t> indices;
    for (const Json &range : ranges)
        for (uint32_t i = range[0].get<uint32_t>(); i <= range[1].get<uint32_t>(); ++i) indices.push_back(i);
    return indices;
}

}  // namespace servetest
