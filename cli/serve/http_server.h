// The HTTP/1.1 server under wextools serve: one thread waits on every
// connection at once and reads each request as it comes, within the
// bounds of HttpLimits, so that a slow or silent client holds nothing but
// its own connection; whole requests are answered on a few worker threads.
// The requests of one connection are answered one at a time, in the order
// they came; a kept-alive connection is as quick as a new one.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli/serve/http_limits.h"
#include "cli/serve/http_request.h"
#include "cli/serve/sockets.h"

namespace cli::serve {

struct HttpResponse {
    int status = 200;
    // Beside Content-Length and Connection, which the server writes.
    std::vector<std::pair<std::string, std::string>> headers;
    std::shared_ptr<const std::string> body;  // null: none
    bool close = false;                       // the connection ends after it

    HttpResponse &header(std::string name, std::string value);
};

// "OK", "Not Found": the reason the status line gives for a status.
const char *reasonOf(int status);

struct HttpHandlers {
    // On the server's thread, as soon as a request's head has come and
    // before its body is read: an answer refuses the request (and the body
    // is not read). Quick, and never waits.
    std::function<std::optional<HttpResponse>(const HttpRequest &head)> screen;
    // On a worker thread, with the whole request.
    std::function<HttpResponse(const HttpRequest &request)> answer;
    // The answer to a request the server refuses itself: its status and what is wrong.
    std::function<HttpResponse(int status, const std::string &what)> refusal;
    // Headers every answer carries.
    std::vector<std::pair<std::string, std::string>> commonHeaders;
};

class HttpServer {
public:
    HttpServer(Socket listening, const HttpLimits &limits, HttpHandlers handlers);
    ~HttpServer();  // waits for the answers being made
    HttpServer(const HttpServer &) = delete;
    HttpServer &operator=(const HttpServer &) = delete;

    // Serves until stop(); then closes every connection and returns.
    void run();
    // From any thread: run() returns at once, whatever the clients do.
    void stop();

private:
    struct Connection;
    struct Finished {
        uint64_t connection;
        HttpResponse response;
    };
    class Workers;

    void acceptWaiting();
    bool makeRoomFor(const std::string &peer);
    void readFrom(Connection &connection);
    void goOn(Connection &connection);
    void writeTo(Connection &connection);
    void respond(Connection &connection, HttpResponse response);
    void refuse(Connection &connection, int status, const std::string &what);
    void takeFinished();
    void checkDeadlines();

    Socket listening_;
    const HttpLimits limits_;
    HttpHandlers handlers_;
    Waker waker_;
    std::atomic<bool> stopping_{false};
    std::chrono::steady_clock::time_point acceptPausedUntil_;
    std::vector<std::unique_ptr<Connection>> connections_;
    uint64_t nextId_ = 0;
    std::mutex finishedMutex_;
    std::vector<Finished> finished_;    // answers the workers have made, for the server's thread to send
    std::unique_ptr<Workers> workers_;  // last: ends before what its jobs use
};

}  // namespace cli::serve
