#include "cli/serve/server_guard.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
// After windows.h, whose types it uses.
#include <bcrypt.h>
#else
#include <arpa/inet.h>
#include <sys/random.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace cli::serve {
namespace {

std::string lower(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

// "127.0.0.1" or "[::1]": an address written as numbers.
bool isNumericHost(const std::string &name)
{
    unsigned char address[16];
    if (name.size() > 2 && name.front() == '[' && name.back() == ']')
        return inet_pton(AF_INET6, name.substr(1, name.size() - 2).c_str(), address) == 1;
    return inet_pton(AF_INET, name.c_str(), address) == 1;
}

// An address as the Host header writes it: IPv6 in brackets.
std::string hostForm(const std::string &address)
{
    unsigned char bytes[16];
    std::string form = lower(address);
    if (inet_pton(AF_INET6, address.c_str(), bytes) == 1) form = std::string(1, '[').append(form).append(1, ']');
    return form;
}

}  // namespace

std::string makeToken()
{
    unsigned char bytes[16];
#ifdef _WIN32
    if (BCryptGenRandom(nullptr, bytes, sizeof bytes, BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0)
        throw std::runtime_error("no random source for the access token");
#else
    size_t got = 0;
    while (got < sizeof bytes) {
        ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0)
            throw std::runtime_error(std::string("no random source for the access token: ") + std::strerror(errno));
        got += size_t(n);
    }
#endif
    static const char digits[] = "0123456789abcdef";
    std::string token;
    for (unsigned char byte : bytes) {
        token += digits[byte >> 4];
        token += digits[byte & 15];
    }
    return token;
}

bool sameToken(std::string_view given, std::string_view token)
{
    unsigned char differ = given.size() == token.size() ? 0 : 1;
    for (size_t i = 0; i < token.size(); ++i)
        differ |= static_cast<unsigned char>((i < given.size() ? given[i] : 0) ^ token[i]);
    return differ == 0;
}

std::string cookieValue(std::string_view cookies, std::string_view name)
{
    while (!cookies.empty()) {
        size_t end = cookies.find(';');
        std::string_view pair = cookies.substr(0, end);
        while (!pair.empty() && pair.front() == ' ') pair.remove_prefix(1);
        size_t equals = pair.find('=');
        if (equals != std::string_view::npos && pair.substr(0, equals) == name)
            return std::string(pair.substr(equals + 1));
        if (end == std::string_view::npos) break;
        cookies.remove_prefix(end + 1);
    }
    return "";
}

bool isLoopbackAddress(const std::string &address)
{
    in_addr v4{};
    if (inet_pton(AF_INET, address.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    return inet_pton(AF_INET6, address.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

bool isWildcardAddress(const std::string &address)
{
    in_addr v4{};
    if (inet_pton(AF_INET, address.c_str(), &v4) == 1) return v4.s_addr == INADDR_ANY;
    in6_addr v6{};
    return inet_pton(AF_INET6, address.c_str(), &v6) == 1 && IN6_IS_ADDR_UNSPECIFIED(&v6);
}

HostCheck::HostCheck(const std::string &listenAddress, uint16_t port) : port_(std::to_string(port))
{
    names_ = {"127.0.0.1", "localhost", "[::1]", hostForm(listenAddress)};
    anyAddress_ = isWildcardAddress(listenAddress);
    if (anyAddress_) {
        char name[256] = {};
        if (gethostname(name, sizeof name - 1) == 0 && name[0] != '\0') names_.push_back(lower(name));
    }
}

bool HostCheck::allows(std::string_view host) const
{
    size_t colon = host.rfind(':');
    if (colon == std::string_view::npos || host.substr(colon + 1) != port_) return false;
    std::string name = lower(host.substr(0, colon));
    if (std::find(names_.begin(), names_.end(), name) != names_.end()) return true;
    return anyAddress_ && isNumericHost(name);
}

bool HostCheck::allowsOrigin(std::string_view origin) const
{
    constexpr std::string_view scheme = "http://";
    return origin.starts_with(scheme) && allows(origin.substr(scheme.size()));
}

RateLimit::RateLimit(double perSecond, std::function<Clock::time_point()> now)
    : now_(std::move(now)), perSecond_(perSecond), tokens_(perSecond), last_(now_())
{
}

bool RateLimit::take()
{
    std::lock_guard lock(mutex_);
    Clock::time_point now = now_();
    tokens_ = std::min(perSecond_, tokens_ + perSecond_ * std::chrono::duration<double>(now - last_).count());
    last_ = now;
    if (tokens_ < 1) return false;
    tokens_ -= 1;
    return true;
}

}  // namespace cli::serve
