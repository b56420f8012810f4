#include "cli/serve/http_server.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <thread>

namespace cli::serve {
namespace {

using Clock = std::chrono::steady_clock;

// What one read takes off a connection at most.
constexpr size_t readPiece = size_t(64) << 10;

std::string durationText(HttpLimits::Duration duration)
{
    auto ms = duration.count();
    return ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
}

bool hasNoBody(int status) { return status < 200 || status == 204 || status == 304; }

}  // namespace

HttpResponse &HttpResponse::header(std::string name, std::string value)
{
    headers.emplace_back(std::move(name), std::move(value));
    return *this;
}

const char *reasonOf(int status)
{
    switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 413: return "Content Too Large";
    case 414: return "URI Too Long";
    case 415: return "Unsupported Media Type";
    case 417: return "Expectation Failed";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 505: return "HTTP Version Not Supported";
    default: return "Unknown";
    }
}

// A few threads that take jobs in the order given. When it goes, each
// thread ends after the job it is on; the jobs not begun are dropped.
class HttpServer::Workers {
public:
    explicit Workers(size_t count)
    {
        for (size_t i = 0; i < std::max<size_t>(count, 1); ++i) threads_.emplace_back([this] { work(); });
    }

    ~Workers()
    {
        {
            std::lock_guard lock(mutex_);
            ending_ = true;
        }
        ready_.notify_all();
        for (std::thread &thread : threads_) thread.join();
    }

    void submit(std::function<void()> job)
    {
        {
            std::lock_guard lock(mutex_);
            jobs_.push_back(std::move(job));
        }
        ready_.notify_one();
    }

private:
    void work()
    {
        while (true) {
            std::function<void()> job;
            {
                std::unique_lock lock(mutex_);
                ready_.wait(lock, [&] { return ending_ || !jobs_.empty(); });
                if (ending_) return;
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            job();
        }
    }

    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> jobs_;
    bool ending_ = false;
    std::vector<std::thread> threads_;
};

struct HttpServer::Connection {
    enum class State {
        reading,    // a request is coming, or none has begun
        answering,  // the whole request is with a worker
        writing,    // the answer is going out
        lingering,  // the last answer is out; what the client still sends is dropped
    };

    Connection(uint64_t number, Accepted accepted, const HttpLimits &limits)
        : id(number), socket(std::move(accepted.socket)), peer(std::move(accepted.peer)), reader(limits)
    {
    }

    uint64_t id;
    Socket socket;
    std::string peer;
    State state = State::reading;
    bool gone = false;  // closed at the end of the round

    RequestReader reader;
    std::string input;   // received and not yet read
    size_t inputAt = 0;  // how much of input the reader has taken
    bool screened = false;
    bool headOnly = false;  // a HEAD request: the answer goes without its body
    bool keepAlive = true;
    int minorVersion = 1;

    Clock::time_point waitingSince;  // since it waits for the client: the oldest goes first when room is needed
    Clock::time_point deadline;

    std::deque<std::shared_ptr<const std::string>> output;  // to be sent, in order
    size_t outputAt = 0;                                    // how much of the first is sent
    bool closeAfter = false;

    bool waitsForClient() const { return !gone && (state == State::reading || state == State::lingering); }
};

HttpServer::HttpServer(Socket listening, const HttpLimits &limits, HttpHandlers handlers)
    : listening_(std::move(listening)), limits_(limits), handlers_(std::move(handlers)),
      workers_(std::make_unique<Workers>(limits.workers))
{
}

HttpServer::~HttpServer() { workers_.reset(); }

void HttpServer::stop()
{
    stopping_ = true;
    waker_.wake();
}

void HttpServer::run()
{
    std::vector<SocketWait> waits;
    while (!stopping_) {
        waits.clear();
        waits.push_back({&waker_.readable(), true, false});
        Clock::time_point now = Clock::now(), wake = now + std::chrono::seconds(60);
        bool accepting = now >= acceptPausedUntil_;
        if (!accepting) wake = acceptPausedUntil_;
        waits.push_back({&listening_, accepting, false});
        for (const auto &connection : connections_) {
            bool read =
                connection->state == Connection::State::reading || connection->state == Connection::State::lingering;
            waits.push_back({&connection->socket, read, !connection->output.empty()});
            if (connection->state != Connection::State::answering) wake = std::min(wake, connection->deadline);
        }
        waitForSockets(waits, std::chrono::ceil<std::chrono::milliseconds>(wake - now));
        if (stopping_) break;
        if (waits[0].readable) waker_.clear();
        size_t polled = waits.size() - 2;
        takeFinished();
        if (waits[1].readable) acceptWaiting();
        for (size_t i = 0; i < polled; ++i) {
            Connection &connection = *connections_[i];
            if (connection.gone) continue;
            if (waits[i + 2].readable) readFrom(connection);
            if (!connection.gone && !connection.output.empty()) writeTo(connection);
        }
        checkDeadlines();
        std::erase_if(connections_, [](const auto &connection) { return connection->gone; });
    }
    connections_.clear();
    listening_.close();
}

void HttpServer::acceptWaiting()
{
    for (int i = 0; i < 64; ++i) {
        bool exhausted = false;
        std::optional<Accepted> accepted = acceptConnection(listening_, exhausted);
        // With no descriptor left, the waiting connections wait a moment, so that the loop does not spin.
        if (exhausted) acceptPausedUntil_ = Clock::now() + std::chrono::milliseconds(100);
        if (!accepted) return;
        if (!makeRoomFor(accepted->peer)) continue;
        auto connection = std::make_unique<Connection>(nextId_++, std::move(*accepted), limits_);
        connection->waitingSince = Clock::now();
        connection->deadline = connection->waitingSince + limits_.idleTime;
        connections_.push_back(std::move(connection));
        // A client most often sends its request with the connection: what
        // has come of it is read at once, not after a wait of its own.
        readFrom(*connections_.back());
    }
}

// At most so many connections, and so many of one client: past either, the
// one that has waited longest for its client (one lingering first) goes. A
// connection whose request is being answered is never pushed out; when no
// other can go, the new one is refused.
bool HttpServer::makeRoomFor(const std::string &peer)
{
    auto pushOut = [&](bool samePeer) {
        Connection *oldest = nullptr;
        auto rank = [](const Connection &c) {
            return std::make_pair(c.state != Connection::State::lingering, c.waitingSince);
        };
        for (const auto &connection : connections_) {
            if (!connection->waitsForClient() || (samePeer && connection->peer != peer)) continue;
            if (oldest == nullptr || rank(*connection) < rank(*oldest)) oldest = connection.get();
        }
        if (oldest != nullptr) oldest->gone = true;
        return oldest != nullptr;
    };
    auto count = [&](bool samePeer) {
        return size_t(std::count_if(connections_.begin(), connections_.end(), [&](const auto &connection) {
            return !connection->gone && (!samePeer || connection->peer == peer);
        }));
    };
    if (count(true) >= limits_.connectionsPerClient && !pushOut(true)) return false;
    return count(false) < limits_.connections || pushOut(false);
}

void HttpServer::readFrom(Connection &connection)
{
    // Waiting for nothing from it, a connection is readable only when it has closed or failed.
    if (connection.state == Connection::State::answering) connection.gone = true;
    if (connection.state != Connection::State::reading && connection.state != Connection::State::lingering) return;
    char piece[readPiece];
    Transfer got = receiveSome(connection.socket, piece, sizeof piece);
    if (got.status == Transfer::wouldWait) return;
    if (got.status != Transfer::moved) {
        connection.gone = true;  // the client has gone, with or without a whole request
        return;
    }
    if (connection.state == Connection::State::lingering) return;
    connection.input.append(piece, got.bytes);
    goOn(connection);
}

// Reads what has come of the request, screens its head once it is there,
// and hands the whole request to a worker.
void HttpServer::goOn(Connection &connection)
{
    using Stage = RequestReader::Stage;
    while (connection.state == Connection::State::reading) {
        std::string_view rest = std::string_view(connection.input).substr(connection.inputAt);
        bool begun = connection.reader.begun();
        size_t before = rest.size();
        Stage stage = connection.reader.read(rest);
        connection.inputAt += before - rest.size();
        Clock::time_point now = Clock::now();
        if (!begun && connection.reader.begun()) connection.deadline = now + limits_.headTime;
        if (stage == Stage::refused) {
            connection.keepAlive = false;
            refuse(connection, connection.reader.refusal().status, connection.reader.refusal().what);
            break;
        }
        if (stage != Stage::head && !connection.screened) {
            HttpRequest &head = connection.reader.request();
            connection.screened = true;
            connection.deadline = now + limits_.bodyTime;
            connection.headOnly = head.method == "HEAD";
            connection.keepAlive = head.keepAlive;
            connection.minorVersion = head.minorVersion;
            if (std::optional<HttpResponse> refused = handlers_.screen(head)) {
                // The body, if any, is not read: the connection cannot go on.
                if (stage != Stage::done) refused->close = true;
                respond(connection, std::move(*refused));
                break;
            }
            if (stage == Stage::body && head.expectsContinue)
                connection.output.push_back(std::make_shared<const std::string>("HTTP/1.1 100 Continue\r\n\r\n"));
        }
        if (stage == Stage::done) {
            connection.state = Connection::State::answering;
            workers_->submit([this, id = connection.id, request = std::move(connection.reader.request())] {
                HttpResponse response;
                try {
                    response = handlers_.answer(request);
                } catch (const std::exception &error) {
                    response = handlers_.refusal(500, error.what());
                } catch (...) {
                    response = handlers_.refusal(500, "the server failed to answer");
                }
                {
                    std::lock_guard lock(finishedMutex_);
                    finished_.push_back({id, std::move(response)});
                }
                waker_.wake();
            });
            break;
        }
        if (rest.empty()) break;
    }
    if (connection.inputAt == connection.input.size()) {
        connection.input.clear();
        connection.inputAt = 0;
    } else if (connection.inputAt >= readPiece) {
        connection.input.erase(0, connection.inputAt);
        connection.inputAt = 0;
    }
}

void HttpServer::respond(Connection &connection, HttpResponse response)
{
    bool close = response.close || !connection.keepAlive || stopping_;
    std::string head = "HTTP/1.1 " + std::to_string(response.status) + " " + reasonOf(response.status) + "\r\n";
    auto add = [&](const std::string &name, const std::string &value) { head += name + ": " + value + "\r\n"; };
    for (const auto &[name, value] : handlers_.commonHeaders) add(name, value);
    for (const auto &[name, value] : response.headers) add(name, value);
    bool body = !hasNoBody(response.status);
    if (body) add("Content-Length", std::to_string(response.body ? response.body->size() : 0));
    if (close)
        add("Connection", "close");
    else if (connection.minorVersion == 0)
        add("Connection", "keep-alive");
    head += "\r\n";
    connection.output.push_back(std::make_shared<const std::string>(std::move(head)));
    if (body && !connection.headOnly && response.body && !response.body->empty())
        connection.output.push_back(std::move(response.body));
    connection.state = Connection::State::writing;
    connection.closeAfter = close;
    connection.deadline = Clock::now() + limits_.stallTime;
}

void HttpServer::refuse(Connection &connection, int status, const std::string &what)
{
    HttpResponse response = handlers_.refusal(status, what);
    response.close = true;
    respond(connection, std::move(response));
}

// Sends what the socket takes; when an answer is out, the connection ends
// or waits for its next request, which may be there already.
void HttpServer::writeTo(Connection &connection)
{
    while (!connection.output.empty()) {
        std::string_view pieces[4];
        size_t count = 0;
        for (const auto &piece : connection.output) {
            if (count == std::size(pieces)) break;
            pieces[count] = *piece;
            if (count == 0) pieces[0].remove_prefix(connection.outputAt);
            ++count;
        }
        Transfer sent = sendSome(connection.socket, std::span(pieces, count));
        if (sent.status == Transfer::wouldWait) return;
        if (sent.status != Transfer::moved) {
            connection.gone = true;
            return;
        }
        connection.deadline = Clock::now() + limits_.stallTime;
        size_t left = sent.bytes;
        while (left > 0) {
            size_t rest = connection.output.front()->size() - connection.outputAt;
            size_t take = std::min(left, rest);
            connection.outputAt += take;
            left -= take;
            if (connection.outputAt == connection.output.front()->size()) {
                connection.output.pop_front();
                connection.outputAt = 0;
            }
        }
        if (!connection.output.empty() || connection.state != Connection::State::writing) continue;
        Clock::time_point now = Clock::now();
        if (connection.closeAfter) {
            endSending(connection.socket);
            connection.state = Connection::State::lingering;
            connection.waitingSince = now;
            connection.deadline = now + limits_.lingerTime;
            connection.input.clear();
            connection.inputAt = 0;
            return;
        }
        connection.state = Connection::State::reading;
        connection.reader.reset();
        connection.screened = false;
        connection.waitingSince = now;
        connection.deadline = now + limits_.idleTime;
        goOn(connection);
    }
}

void HttpServer::takeFinished()
{
    std::vector<Finished> finished;
    {
        std::lock_guard lock(finishedMutex_);
        finished.swap(finished_);
    }
    for (Finished &done : finished)
        for (const auto &connection : connections_)
            if (connection->id == done.connection && !connection->gone &&
                connection->state == Connection::State::answering) {
                respond(*connection, std::move(done.response));
                writeTo(*connection);
            }
}

void HttpServer::checkDeadlines()
{
    Clock::time_point now = Clock::now();
    for (const auto &connection : connections_) {
        if (connection->gone || connection->state == Connection::State::answering || now < connection->deadline)
            continue;
        if (connection->state == Connection::State::reading && connection->reader.begun()) {
            bool head = connection->reader.stage() == RequestReader::Stage::head;
            refuse(*connection, 408,
                   head ? "the request's header did not come within " + durationText(limits_.headTime)
                        : "the request's body did not come within " + durationText(limits_.bodyTime));
            writeTo(*connection);
        } else {
            connection->gone = true;  // idle, an answer nobody takes, or the lingering done
        }
    }
}

}  // namespace cli::serve
