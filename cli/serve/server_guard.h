// What wextools serve checks before it answers a request: the access
// token, the Host and Origin headers (so that a web page elsewhere cannot
// reach the server through a name it points at this machine), and how many
// requests a second it takes.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace cli::serve {

// A new access token: 32 hexadecimal digits from the system's random
// source. Throws std::runtime_error when there is none.
std::string makeToken();

// Compares in a time that does not depend on where the texts differ.
bool sameToken(std::string_view given, std::string_view token);

// The token a Cookie header carries under name, or "".
std::string cookieValue(std::string_view cookies, std::string_view name);

bool isLoopbackAddress(const std::string &address);
bool isWildcardAddress(const std::string &address);

// The Host header values the server answers to: the loopback names
// (127.0.0.1, localhost, [::1]) and the address it listens on, with its
// port; when it listens on every address, also any address written as
// numbers and the machine's own name. A name that is not this machine's,
// as a rebinding attack uses, never passes.
class HostCheck {
public:
    HostCheck(const std::string &listenAddress, uint16_t port);
    bool allows(std::string_view host) const;
    // An Origin header of a page of this server: http:// and an allowed host.
    bool allowsOrigin(std::string_view origin) const;

private:
    std::vector<std::string> names_;  // lower case, IPv6 in brackets
    std::string port_;
    bool anyAddress_ = false;
};

// A token bucket: at most perSecond requests a second, as a burst or
// spread; an idle time saves up one second's worth at most. now is the
// clock it goes by.
class RateLimit {
public:
    using Clock = std::chrono::steady_clock;
    explicit RateLimit(double perSecond, std::function<Clock::time_point()> now = Clock::now);
    bool take();

private:
    std::function<Clock::time_point()> now_;
    std::mutex mutex_;
    double perSecond_, tokens_;
    Clock::time_point last_;
};

}  // namespace cli::serve
