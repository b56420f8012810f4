#include "cli/serve/server.h"

#include <fcntl.h>
#include <httplib.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <thread>

#include "cli/failures.h"
#include "cli/serve/api_json.h"
#include "cli/serve/server_guard.h"
#include "cli/serve/session.h"
#include "cli/serve/web_assets.h"
#include "meshio/mesh.h"

extern char **environ;

namespace cli::serve {
namespace {

using Handled = httplib::Server::HandlerResponse;

// A request body larger than this is refused (413) before it is read.
constexpr size_t bodyLimit = size_t(16) << 20;
// Threads answering requests; a command runs on a thread of its own.
constexpr size_t requestThreads = 8;

// What the page may load and talk to: this server only.
constexpr const char *pagePolicy = "default-src 'self'; img-src 'self' data: blob:; style-src 'self' 'unsafe-inline'; "
                                   "worker-src 'self' blob:; connect-src 'self'; object-src 'none'; base-uri 'none'; "
                                   "form-action 'none'; frame-ancestors 'none'";

struct Route {
    const char *path;
    const char *method;
};

// Every path the server answers, and how it is asked for.
constexpr Route routes[] = {
    {"/", "GET"},
    {"/app.js", "GET"},
    {"/app.css", "GET"},
    {"/favicon.ico", "GET"},
    {"/api/meta", "GET"},
    {"/api/geometry", "GET"},
    {"/api/state", "GET"},
    {"/api/download", "GET"},
    {"/api/select", "POST"},
    {"/api/mode", "POST"},
    {"/api/layers", "POST"},
    {"/api/run", "POST"},
    {"/api/dialog", "POST"},
    {"/api/undo", "POST"},
    {"/api/redo", "POST"},
};

const Route *routeOf(const std::string &path)
{
    for (const Route &route : routes)
        if (path == route.path) return &route;
    return nullptr;
}

// The types of what the server sends. The server is on loopback, where
// compressing gains nothing and costs seconds on a script or a state of
// megabytes: the HTTP library compresses text/ types and the bare
// application/json and application/javascript, so the large answers carry
// a charset parameter, which it leaves as they are.
const char *const jsonType = "application/json; charset=utf-8";
const char *const scriptType = "application/javascript; charset=utf-8";

void sendError(httplib::Response &res, int status, const std::string &what)
{
    res.status = status;
    res.set_content(jsonText(Json{{"error", what}}), jsonType);
}

void sendJson(httplib::Response &res, const Json &json) { res.set_content(jsonText(json), jsonType); }

const char *statusText(int status)
{
    switch (status) {
    case 400: return "a request this server cannot read";
    case 404: return "no such page or route";
    case 405: return "this route is not asked for with that method";
    case 413: return "the request is larger than 16 MiB";
    case 414: return "the address is too long";
    case 429: return "too many requests; wait a moment";
    case 500: return "the server failed to answer";
    default: return "the request failed";
    }
}

// The checks every request passes before its route is looked at.
struct Guard {
    std::string token;
    std::string cookie;  // the cookie's name: one per port, as ports share cookies
    HostCheck hosts;
    RateLimit rate;
};

bool hasToken(const Guard &guard, const httplib::Request &req)
{
    auto matches = [&](const std::string &given) { return !given.empty() && sameToken(given, guard.token); };
    return matches(req.get_param_value("token")) || matches(req.get_header_value("X-Wextools-Token")) ||
           matches(cookieValue(req.get_header_value("Cookie"), guard.cookie));
}

Handled screen(Guard &guard, const httplib::Request &req, httplib::Response &res)
{
    if (!guard.rate.take()) {
        sendError(res, 429, statusText(429));
        return Handled::Handled;
    }
    std::string host = req.get_header_value("Host");
    if (!guard.hosts.allows(host)) {
        sendError(res, 403, "the Host header \"" + host + "\" is not this server's address");
        return Handled::Handled;
    }
    if (!hasToken(guard, req)) {
        sendError(res, 403, "wrong or missing access token: open the address wextools serve printed");
        return Handled::Handled;
    }
    const Route *route = routeOf(req.path);
    if (route == nullptr) {
        sendError(res, 404, statusText(404));
        return Handled::Handled;
    }
    bool get = std::strcmp(route->method, "GET") == 0;
    if (req.method != route->method && !(get && req.method == "HEAD")) {
        res.set_header("Allow", get ? "GET, HEAD" : route->method);
        sendError(res, 405, std::string(req.path) + " is asked for with " + route->method + ", not " + req.method);
        return Handled::Handled;
    }
    if (!get && req.has_header("Origin") && !guard.hosts.allowsOrigin(req.get_header_value("Origin"))) {
        sendError(res, 403, "the Origin header \"" + req.get_header_value("Origin") + "\" is not this server's page");
        return Handled::Handled;
    }
    // A form's body is read within a few kilobytes only, and is no JSON.
    std::string type = req.get_header_value("Content-Type");
    if (!get && (type.starts_with("application/x-www-form-urlencoded") || type.starts_with("multipart/"))) {
        sendError(res, 415, "the body is JSON: send it as application/json, not as \"" + type + "\"");
        return Handled::Handled;
    }
    return Handled::Unhandled;
}

// Runs a route's work, answering what it refuses with its status.
template <class Work>
void answer(httplib::Response &res, Work work)
{
    try {
        work();
    } catch (const Refusal &refusal) {
        sendError(res, refusal.kind() == Refusal::bad ? 400 : 409, refusal.what());
    } catch (const UsageError &error) {
        sendError(res, 400, error.what());
    } catch (const meshio::Error &error) {
        sendError(res, 400, error.what());
    }
}

// The file name a download is offered under: the mesh's, in plain characters.
std::string downloadName(const std::string &meshPath, const std::string &format)
{
    std::string stem = std::filesystem::path(meshPath).stem().string();
    for (char &c : stem)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_' && c != '.') c = '_';
    return (stem.empty() ? std::string("mesh") : stem) + "." + format;
}

void installPage(httplib::Server &server, const Guard &guard, const WebAssets &page)
{
    server.Get("/", [&](const httplib::Request &req, httplib::Response &res) {
        // The page's own requests (its script, its API calls) carry the token as a cookie.
        if (sameToken(req.get_param_value("token"), guard.token))
            res.set_header("Set-Cookie", guard.cookie + "=" + guard.token + "; Path=/; HttpOnly; SameSite=Strict");
        res.set_header("Content-Security-Policy", pagePolicy);
        res.set_content(page.html, "text/html; charset=utf-8");
    });
    server.Get("/app.js",
               [&](const httplib::Request &, httplib::Response &res) { res.set_content(page.script, scriptType); });
    server.Get("/app.css", [&](const httplib::Request &, httplib::Response &res) {
        if (page.style)
            res.set_content(*page.style, "text/css; charset=utf-8");
        else
            sendError(res, 404, "the page has no style sheet");
    });
    server.Get("/favicon.ico", [](const httplib::Request &, httplib::Response &res) { res.status = 204; });
}

void installReads(httplib::Server &server, Session &session, const std::string &geometry)
{
    server.Get("/api/meta", [&](const httplib::Request &, httplib::Response &res) {
        sendJson(res, session.withView([&](const SessionView &view) { return metaJson(session, view); }));
    });
    server.Get("/api/state", [&](const httplib::Request &, httplib::Response &res) {
        res.set_content(session.withView(stateText), jsonType);
    });
    server.Get("/api/geometry", [&](const httplib::Request &, httplib::Response &res) {
        res.set_content_provider(geometry.size(), "application/octet-stream",
                                 [&](size_t offset, size_t length, httplib::DataSink &sink) {
                                     sink.write(geometry.data() + offset, std::min<size_t>(length, size_t(1) << 20));
                                     return true;
                                 });
    });
    server.Get("/api/download", [&](const httplib::Request &req, httplib::Response &res) {
        answer(res, [&] {
            std::string format = req.get_param_value("format");
            if (format != "lwo" && format != "json")
                throw Refusal(Refusal::bad, "format: \"lwo\" or \"json\" (as in /api/download?format=json)");
            std::string name = downloadName(session.meshPath(), format);
            std::string bytes = session.download(name);
            res.set_header("Content-Disposition", "attachment; filename=\"" + name + "\"");
            res.set_content(bytes, format == "json" ? jsonType : "application/octet-stream");
        });
    });
}

void installChanges(httplib::Server &server, Session &session)
{
    auto state = [&session](httplib::Response &res) { res.set_content(session.withView(stateText), jsonType); };
    auto progress = [&session](httplib::Response &res, const CommandProgress &step) {
        res.set_content(session.withView([&](const SessionView &view) { return progressText(step, view); }), jsonType);
    };
    server.Post("/api/select", [=, &session](const httplib::Request &req, httplib::Response &res) {
        answer(res, [&] {
            SelectRequest request = parseSelect(parseBody(req.body));
            session.select(request.operation, request.points, request.polygons, request.edges);
            state(res);
        });
    });
    server.Post("/api/mode", [=, &session](const httplib::Request &req, httplib::Response &res) {
        answer(res, [&] {
            session.setMode(parseMode(parseBody(req.body)));
            state(res);
        });
    });
    server.Post("/api/layers", [=, &session](const httplib::Request &req, httplib::Response &res) {
        answer(res, [&] {
            session.setForeground(parseForeground(parseBody(req.body)));
            state(res);
        });
    });
    server.Post("/api/run", [=, &session](const httplib::Request &req, httplib::Response &res) {
        answer(res, [&] { progress(res, session.run(parseCommand(parseBody(req.body)))); });
    });
    server.Post("/api/dialog", [=, &session](const httplib::Request &req, httplib::Response &res) {
        answer(res, [&] {
            auto [id, reply] = parseDialogAnswer(parseBody(req.body));
            progress(res, session.answerDialog(id, reply));
        });
    });
    server.Post("/api/undo", [=, &session](const httplib::Request &, httplib::Response &res) {
        answer(res, [&] {
            session.undo();
            state(res);
        });
    });
    server.Post("/api/redo", [=, &session](const httplib::Request &, httplib::Response &res) {
        answer(res, [&] {
            session.redo();
            state(res);
        });
    });
}

void installErrors(httplib::Server &server)
{
    server.set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request &, httplib::Response &res) {
        if (!res.body.empty()) return Handled::Unhandled;
        sendError(res, res.status, statusText(res.status));
        return Handled::Handled;
    }));
    server.set_exception_handler([](const httplib::Request &, httplib::Response &res, std::exception_ptr thrown) {
        std::string what = "the server failed to answer";
        try {
            std::rethrow_exception(thrown);
        } catch (const std::exception &error) {
            what = error.what();
        } catch (...) {
        }
        sendError(res, 500, what);
    });
}

// The address as a URL writes it; every address, for one that listens on all.
std::string shownHost(const std::string &listen)
{
    if (isWildcardAddress(listen)) return "127.0.0.1";
    return listen.find(':') == std::string::npos ? listen : "[" + listen + "]";
}

// Starts the desktop's browser with the signals as a program starts with
// them, not as this one keeps them (blocked, or SIGPIPE ignored).
void openInBrowser(const std::string &url)
{
    pid_t child = 0;
    std::string program = "xdg-open", address = url;
    char *argv[] = {program.data(), address.data(), nullptr};
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int signal : {SIGINT, SIGTERM, SIGPIPE}) sigaddset(&defaults, signal);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    int error = posix_spawnp(&child, program.c_str(), nullptr, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) {
        std::cerr << "wextools serve: --open: cannot start xdg-open: " << std::strerror(error) << '\n';
        return;
    }
    std::thread([child] { waitpid(child, nullptr, 0); }).detach();
}

}  // namespace

void serve(const ServeOptions &options)
{
    Session session(options.run);
    const std::string geometry =
        session.withView([&](const SessionView &view) { return geometryBytes(view.mesh, session.edges()); });
    // Only the thread below takes the signals that end the server; the
    // threads started from here on inherit the mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // A client gone away makes a write fail, not the program end.
    std::signal(SIGPIPE, SIG_IGN);

    httplib::Server server;
    server.new_task_queue = [] { return new httplib::ThreadPool(requestThreads); };
    // A server started again on the same port binds at once, beside the
    // closed connections of this one; no other server can share the port.
    // The browser --open starts does not inherit the listening socket, which
    // would keep the port taken after the server has ended.
    server.set_socket_options([](auto sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        fcntl(sock, F_SETFD, FD_CLOEXEC);
    });
    server.set_payload_max_length(bodyLimit);
    server.set_keep_alive_max_count(1000);
    server.set_read_timeout(5);
    server.set_write_timeout(5);
    server.set_default_headers({{"Cache-Control", "no-store"},
                                {"X-Content-Type-Options", "nosniff"},
                                {"Referrer-Policy", "no-referrer"},
                                {"X-Frame-Options", "DENY"}});
    errno = 0;
    int port = options.port == 0 ? server.bind_to_any_port(options.listen)
                                 : (server.bind_to_port(options.listen, options.port) ? options.port : -1);
    if (port <= 0)
        throw Failure("cannot listen on " + shownHost(options.listen) + ":" + std::to_string(options.port) +
                      (errno != 0 ? std::string(": ") + std::strerror(errno) : std::string()));

    std::optional<WebAssets> found = findWebAssets();
    if (!found) std::cerr << missingPageLine() << '\n';
    const WebAssets page = found ? std::move(*found) : standInPage();

    Guard guard{makeToken(), "wextools-token-" + std::to_string(port),
                HostCheck(options.listen, static_cast<uint16_t>(port)), RateLimit(options.rate)};
    server.set_pre_routing_handler(
        [&guard](const httplib::Request &req, httplib::Response &res) { return screen(guard, req, res); });
    installPage(server, guard, page);
    installReads(server, session, geometry);
    installChanges(server, session);
    installErrors(server);

    const std::string url =
        "http://" + shownHost(options.listen) + ":" + std::to_string(port) + "/?token=" + guard.token;
    if (!isLoopbackAddress(options.listen))
        std::cerr << "wextools serve: warning: listening on " << options.listen
                  << ", so that other machines may reach the server; whoever has the address with its token may "
                     "use it\n";
    std::cout << "wextools serve: " << url << std::endl;
    if (options.open) openInBrowser(url);

    std::atomic<bool> ended{false}, signalled{false};
    std::thread waiter([&] {
        int signal = 0;
        sigwait(&stopSignals, &signal);
        if (ended) return;
        signalled = true;
        session.stop();
        // Until the server has started it cannot be stopped: ask again until it has ended.
        while (!ended) {
            server.stop();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    server.listen_after_bind();
    ended = true;
    if (!signalled) pthread_kill(waiter.native_handle(), SIGTERM);
    waiter.join();
    if (!signalled) throw Failure("the server stopped listening on " + url.substr(0, url.find('?')));
}

}  // namespace cli::serve
