#include "cli/serve/server.h"

#ifdef _WIN32
#include "sysdeps/console_control.h"
#else
#include <pthread.h>
#include <signal.h>
#endif

#include <atomic>
#include <csignal>
#include <iostream>
#include <optional>
#include <thread>
#include <utility>

#include "cli/failures.h"
#include "cli/serve/api_json.h"
#include "cli/serve/http_server.h"
#include "cli/serve/open_browser.h"
#include "cli/serve/routes.h"
#include "cli/serve/server_guard.h"
#include "cli/serve/session.h"
#include "cli/serve/sockets.h"
#include "cli/serve/web_assets.h"

namespace cli::serve {
namespace {

// The checks every request passes, as soon as its head has come.
struct Guard {
    std::string token;
    std::string cookie;  // the cookie's name: one per port, as ports share cookies
    HostCheck hosts;
    RateLimit rate;
};

bool hasToken(const Guard &guard, const HttpRequest &request)
{
    auto matches = [&](std::string_view given) { return !given.empty() && sameToken(given, guard.token); };
    return matches(request.queryValue("token").value_or("")) ||
           matches(request.header("x-wextools-token").value_or("")) ||
           matches(cookieValue(request.header("cookie").value_or(""), guard.cookie));
}

// The Host, the token, then the rate, which counts only the requests that
// came through both: a client without the token spends none of it.
std::optional<HttpResponse> screen(Guard &guard, const HttpRequest &request)
{
    std::string host(request.header("host").value_or(""));
    if (!guard.hosts.allows(host))
        return errorAnswer(403, "the Host header \"" + host + "\" is not this server's address");
    if (!hasToken(guard, request))
        return errorAnswer(403, "wrong or missing access token: open the address wextools serve printed");
    if (!guard.rate.take()) return errorAnswer(429, "too many requests; wait a moment");
    const Route *route = routeOf(request.path);
    if (route == nullptr) return errorAnswer(404, "no such page or route");
    if (!takesMethod(*route, request.method))
        return errorAnswer(405, request.path + " is asked for with " + std::string(route->method) + ", not " +
                                    request.method)
            .header("Allow", allowedMethods(*route));
    bool get = route->method == "GET";
    std::optional<std::string_view> origin = request.header("origin");
    if (!get && origin && !guard.hosts.allowsOrigin(*origin))
        return errorAnswer(403, "the Origin header \"" + std::string(*origin) + "\" is not this server's page");
    // A form's body is read within a few kilobytes only, and is no JSON.
    std::string type(request.header("content-type").value_or(""));
    if (!get && (type.starts_with("application/x-www-form-urlencoded") || type.starts_with("multipart/")))
        return errorAnswer(415, "the body is JSON: send it as application/json, not as \"" + type + "\"");
    return std::nullopt;
}

// The address as a URL writes it; every address, for one that listens on all.
std::string shownHost(const std::string &listen)
{
    if (isWildcardAddress(listen)) return "127.0.0.1";
    return listen.find(':') == std::string::npos ? listen : "[" + listen + "]";
}

std::shared_ptr<const std::string> shared(std::string text)
{
    return std::make_shared<const std::string>(std::move(text));
}

#ifdef _WIN32
// The console's Ctrl-C and Ctrl-Break (sysdeps/console_control.h), held
// from construction on: the first ends the server as SIGINT and SIGTERM
// end it on Linux, a second the program at once. A thread looks for it
// while the server runs.
class StopWatch {
public:
    template <typename OnStop>
    void start(OnStop onStop)
    {
        watcher_ = std::thread([this, onStop = std::move(onStop)] {
            while (!ended_ && events_.caught() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (ended_) return;
            signalled_ = true;
            onStop();
        });
    }
    // After the server ended: whether a stop signal ended it.
    bool end()
    {
        ended_ = true;
        watcher_.join();
        return signalled_;
    }

private:
    sysdeps::EventsHeld events_;
    std::atomic<bool> ended_{false}, signalled_{false};
    std::thread watcher_;
};
#else
// SIGINT and SIGTERM, taken by one thread only: blocked from construction
// on, so that the threads started after inherit the mask.
class StopWatch {
public:
    StopWatch()
    {
        sigemptyset(&stopSignals_);
        sigaddset(&stopSignals_, SIGINT);
        sigaddset(&stopSignals_, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &stopSignals_, nullptr);
    }
    template <typename OnStop>
    void start(OnStop onStop)
    {
        watcher_ = std::thread([this, onStop = std::move(onStop)] {
            int signal = 0;
            sigwait(&stopSignals_, &signal);
            if (ended_) return;
            signalled_ = true;
            onStop();
        });
    }
    // After the server ended: whether a stop signal ended it.
    bool end()
    {
        ended_ = true;
        if (!signalled_) pthread_kill(watcher_.native_handle(), SIGTERM);
        watcher_.join();
        return signalled_;
    }

private:
    sigset_t stopSignals_{};
    std::atomic<bool> ended_{false}, signalled_{false};
    std::thread watcher_;
};
#endif

}  // namespace

void serve(const ServeOptions &options)
{
    Session session(options.run);
    const PolygonTables tables = session.withView([](const SessionView &view) { return polygonTables(view.mesh); });
    auto geometry = shared(
        session.withView([&](const SessionView &view) { return geometryBytes(view.mesh, session.edges(), tables); }));
    // Only the watcher's thread takes the signals that end the server; the
    // threads started from here on inherit the mask.
    StopWatch stopWatch;
#ifndef _WIN32
    // A client gone away makes a write fail, not the program end.
    std::signal(SIGPIPE, SIG_IGN);
#endif

    Listening listening;
    try {
        listening = listenOn(options.listen, options.port);
    } catch (const SocketError &error) {
        throw Failure("cannot listen on " + shownHost(options.listen) + ":" + std::to_string(options.port) + ": " +
                      error.what());
    }
    const uint16_t port = listening.port;

    std::optional<WebAssets> found = findWebAssets();
    if (!found) std::cerr << missingPageLine() << '\n';
    WebAssets page = found ? std::move(*found) : standInPage();

    Guard guard{makeToken(), "wextools-token-" + std::to_string(port), HostCheck(options.listen, port),
                RateLimit(options.rate)};
    ServeContext context{session,
                         tables,
                         geometry,
                         shared(std::move(page.html)),
                         shared(std::move(page.script)),
                         page.style ? shared(std::move(*page.style)) : nullptr,
                         guard.token,
                         guard.cookie};
    HttpHandlers handlers;
    handlers.screen = [&guard](const HttpRequest &head) { return screen(guard, head); };
    handlers.answer = [&context](const HttpRequest &request) {
        const Route *route = routeOf(request.path);
        return route ? answerRoute(context, *route, request) : errorAnswer(404, "no such page or route");
    };
    handlers.refusal = errorAnswer;
    handlers.commonHeaders = {{"Cache-Control", "no-store"},
                              {"X-Content-Type-Options", "nosniff"},
                              {"Referrer-Policy", "no-referrer"},
                              {"X-Frame-Options", "DENY"}};
    HttpServer server(std::move(listening.socket), HttpLimits(), std::move(handlers));

    const std::string url =
        "http://" + shownHost(options.listen) + ":" + std::to_string(port) + "/?token=" + guard.token;
    if (!isLoopbackAddress(options.listen))
        std::cerr << "wextools serve: warning: listening on " << options.listen
                  << ", so that other machines may reach the server; whoever has the address with its token may "
                     "use it\n";
    std::cout << "wextools serve: " << url << std::endl;
    std::optional<ForwardingPage> forwarding;
    if (options.open) {
        try {
            forwarding.emplace(url);
            openInBrowser(forwarding->path());
        } catch (const Failure &error) {
            std::cerr << "wextools serve: " << error.what() << '\n';
        }
    }

    auto stop = [&] {
        session.stop();
        server.stop();
    };
    stopWatch.start(stop);
    std::exception_ptr failure;
    try {
        server.run();
    } catch (...) {
        failure = std::current_exception();
    }
    stopWatch.end();
    if (failure) std::rethrow_exception(failure);
}

}  // namespace cli::serve
