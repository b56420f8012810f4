// The HTTP server under wextools serve, in the test's own process with
// short time limits and a handler that echoes: slow and silent clients
// dropped while others are answered, the connections one client may hold,
// pipelined requests answered in order, chunked bodies, the head screened
// before the body is read, and stop() ending it whatever the clients do.
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "cli/serve/http_server.h"
#include "raw_client.h"
#include "tests/cli/cli_process.h"

namespace {

using cli::serve::HttpLimits;
using cli::serve::HttpRequest;
using cli::serve::HttpResponse;
using servetest::RawConnection;
using servetest::Reply;
using namespace std::chrono_literals;

HttpLimits testLimits()
{
    HttpLimits limits;
    limits.bodyBytes = 64;
    limits.idleTime = 400ms;
    limits.headTime = 300ms;
    limits.bodyTime = 300ms;
    limits.stallTime = 1000ms;
    limits.lingerTime = 200ms;
    limits.connectionsPerClient = 6;
    limits.connections = 12;
    limits.workers = 2;
    return limits;
}

HttpResponse textResponse(int status, std::string text)
{
    HttpResponse response;
    response.status = status;
    response.body = std::make_shared<const std::string>(std::move(text));
    return response;
}

// Answers "METHOD PATH BODY"; /slow?ms=N answers after N ms; the screen
// refuses /refused (403) before any body is read.
class EchoServer {
public:
    explicit EchoServer(const HttpLimits &limits)
    {
        cli::serve::Listening listening = cli::serve::listenOn("127.0.0.1", 0);
        port_ = listening.port;
        cli::serve::HttpHandlers handlers;
        handlers.screen = [](const HttpRequest &head) -> std::optional<HttpResponse> {
            if (head.path == "/refused") return textResponse(403, "refused");
            return std::nullopt;
        };
        handlers.answer = [](const HttpRequest &request) {
            if (request.path == "/slow")
                std::this_thread::sleep_for(
                    std::chrono::milliseconds(std::stoi(request.queryValue("ms").value_or("0"))));
            return textResponse(200, request.method + " " + request.path + " " + request.body);
        };
        handlers.refusal = [](int status, const std::string &what) { return textResponse(status, what); };
        handlers.commonHeaders = {{"X-Common", "1"}};
        server_ = std::make_unique<cli::serve::HttpServer>(std::move(listening.socket), limits, std::move(handlers));
        thread_ = std::thread([this] { server_->run(); });
    }

    ~EchoServer()
    {
        server_->stop();
        thread_.join();
    }

    uint16_t port() const { return port_; }
    cli::serve::HttpServer &server() { return *server_; }
    std::thread &thread() { return thread_; }

private:
    uint16_t port_ = 0;
    std::unique_ptr<cli::serve::HttpServer> server_;
    std::thread thread_;
};

std::string get(const std::string &path, const std::string &extra = "")
{
    return "GET " + path + " HTTP/1.1\r\nHost: h\r\n" + extra + "\r\n";
}

std::string post(const std::string &path, const std::string &body)
{
    return "POST " + path + " HTTP/1.1\r\nHost: h\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
           body;
}

// Clients that send a header line every 50 ms and never end their head
// hold no thread: requests of others are answered meanwhile, and each
// slow one is answered 408 once its head has taken longer than allowed.
TEST(ServeHttpServer, SlowClientsAreDroppedWhileOthersAreAnswered)
{
    HttpLimits limits = testLimits();
    limits.headTime = 3000ms;
    limits.connectionsPerClient = 32;
    limits.connections = 64;
    EchoServer server(limits);
    std::vector<std::unique_ptr<RawConnection>> slow;
    for (int i = 0; i < 12; ++i) {
        slow.push_back(std::make_unique<RawConnection>(server.port()));
        slow.back()->send("GET /slow HTTP/1.1\r\n");
    }
    for (int round = 0; round < 10; ++round) {
        for (auto &connection : slow) connection->send("X-Slow: 1\r\n");
        Reply answered = servetest::exchange(server.port(), get("/quick"));
        EXPECT_EQ(answered.status, 200);
        EXPECT_EQ(answered.body, "GET /quick ");
        std::this_thread::sleep_for(50ms);
    }
    // Still dripping, each is told and closed.
    std::vector<int> statuses(slow.size(), 0);
    auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::count(statuses.begin(), statuses.end(), 0) > 0 && std::chrono::steady_clock::now() < deadline) {
        for (size_t i = 0; i < slow.size(); ++i) {
            if (statuses[i] != 0) continue;
            Reply reply = slow[i]->receive(0ms);
            if (reply.status != 0) {
                statuses[i] = reply.status;
                EXPECT_NE(reply.body.find("header did not come within 3 s"), std::string::npos) << reply.body;
                EXPECT_EQ(reply.headers["connection"], "close");
                EXPECT_TRUE(slow[i]->closedWithin(5s));
            } else {
                slow[i]->send("X-Slow: 1\r\n");
            }
        }
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_EQ(statuses, std::vector<int>(slow.size(), 408));
}

// A connection that sends nothing is closed without a word; a body that
// stops coming is answered 408.
TEST(ServeHttpServer, SilentConnectionsAndStalledBodiesAreClosed)
{
    EchoServer server(testLimits());
    RawConnection silent(server.port());
    Reply nothing = silent.receive(10s);
    EXPECT_EQ(nothing.status, 0);
    EXPECT_TRUE(silent.closedWithin(0ms));

    RawConnection stalled(server.port());
    stalled.send("POST /s HTTP/1.1\r\nContent-Length: 10\r\n\r\nab");
    Reply late = stalled.receive(10s);
    EXPECT_EQ(late.status, 408);
    EXPECT_NE(late.body.find("body did not come within 300 ms"), std::string::npos) << late.body;
    EXPECT_TRUE(stalled.closedWithin(5s));
}

// Past its share of connections a client's oldest waiting one goes, never
// one whose request is being answered, and the new one is answered.
TEST(ServeHttpServer, AClientPastItsShareOfConnectionsLosesItsOldestWaitingOne)
{
    HttpLimits limits = testLimits();
    limits.idleTime = 20000ms;
    EchoServer server(limits);
    RawConnection answering(server.port());
    answering.send(get("/slow?ms=1500"));
    std::this_thread::sleep_for(200ms);  // the request is with a worker
    std::vector<std::unique_ptr<RawConnection>> idle;
    for (int i = 0; i < 5; ++i) {
        idle.push_back(std::make_unique<RawConnection>(server.port()));
        std::this_thread::sleep_for(20ms);  // so that they are in the order made
    }
    RawConnection newest(server.port());
    newest.send(get("/new"));
    EXPECT_EQ(newest.receive().body, "GET /new ");
    EXPECT_TRUE(idle[0]->closedWithin(5s));
    for (size_t i = 1; i < idle.size(); ++i) EXPECT_FALSE(idle[i]->closedWithin(0ms)) << i;
    EXPECT_EQ(answering.receive().body, "GET /slow ");
}

// Requests sent one after another without waiting are each answered, in
// the order sent, also when the first takes longest and one is refused.
TEST(ServeHttpServer, PipelinedRequestsAreAnsweredInOrder)
{
    EchoServer server(testLimits());
    RawConnection connection(server.port());
    connection.send(get("/slow?ms=300") + post("/second", "{}") + get("/refused") + get("/fourth") +
                    "HEAD /fifth HTTP/1.1\r\n\r\n" + get("/sixth", "Connection: close\r\n"));
    EXPECT_EQ(connection.receive().body, "GET /slow ");
    EXPECT_EQ(connection.receive().body, "POST /second {}");
    Reply refused = connection.receive();
    EXPECT_EQ(refused.status, 403);
    EXPECT_EQ(refused.headers.count("connection"), 0u);  // the connection goes on
    EXPECT_EQ(connection.receive().body, "GET /fourth ");
    Reply head = connection.receive(20s, true);
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.headers["content-length"], "12");  // of "HEAD /fifth ", which is not sent
    Reply last = connection.receive();
    EXPECT_EQ(last.body, "GET /sixth ");
    EXPECT_EQ(last.headers["connection"], "close");
    EXPECT_EQ(last.headers["x-common"], "1");
    EXPECT_TRUE(connection.closedWithin(5s));
}

TEST(ServeHttpServer, ChunkedBodiesAreJoinedAndHeldToTheLimit)
{
    EchoServer server(testLimits());
    Reply joined = servetest::exchange(
        server.port(), "POST /c HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n2;x=y\r\nde\r\n0\r\n\r\n");
    EXPECT_EQ(joined.body, "POST /c abcde");

    // Refused when the chunk that passes the limit is announced, before its bytes come.
    RawConnection large(server.port());
    large.send("POST /c HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n20\r\n" + std::string(32, 'x') + "\r\n21\r\n");
    Reply refused = large.receive();
    EXPECT_EQ(refused.status, 413);
    EXPECT_EQ(refused.body, "the body is larger than 64 bytes");
    EXPECT_TRUE(large.closedWithin(5s));
}

// The screen refuses a request on its head alone, without waiting for the
// body; a client that asks leave to send its body gets it first.
TEST(ServeHttpServer, TheHeadIsScreenedBeforeTheBodyIsRead)
{
    EchoServer server(testLimits());
    RawConnection refused(server.port());
    refused.send("POST /refused HTTP/1.1\r\nContent-Length: 60\r\n\r\n");
    Reply answer = refused.receive();
    EXPECT_EQ(answer.status, 403);
    EXPECT_EQ(answer.headers["connection"], "close");
    EXPECT_TRUE(refused.closedWithin(5s));

    RawConnection asking(server.port());
    asking.send("POST /e HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 2\r\n\r\n");
    EXPECT_EQ(asking.receive().status, 100);
    asking.send("ok");
    EXPECT_EQ(asking.receive().body, "POST /e ok");
}

TEST(ServeHttpServer, OldClientsAreAnsweredAndClosed)
{
    EchoServer server(testLimits());
    RawConnection connection(server.port());
    connection.send("GET /old HTTP/1.0\r\n\r\n");
    Reply reply = connection.receive();
    EXPECT_EQ(reply.body, "GET /old ");
    EXPECT_EQ(reply.headers["connection"], "close");
    EXPECT_TRUE(connection.closedWithin(5s));
}

// stop() ends run() while slow clients are mid-head and a request is with
// a worker; the answer being made is waited for when the server goes.
TEST(ServeHttpServer, StopEndsTheRunWhateverTheClientsDo)
{
    HttpLimits limits = testLimits();
    limits.headTime = 60000ms;
    limits.idleTime = 60000ms;
    auto server = std::make_unique<EchoServer>(limits);
    std::vector<std::unique_ptr<RawConnection>> slow;
    for (int i = 0; i < 5; ++i) {
        slow.push_back(std::make_unique<RawConnection>(server->port()));
        slow.back()->send("GET / HTTP/1.1\r\nX-Slow: 1\r\n");
    }
    RawConnection answering(server->port());
    answering.send(get("/slow?ms=300"));
    std::this_thread::sleep_for(100ms);
    server.reset();  // stop(), run() returns, the worker's answer is waited for
    for (auto &connection : slow) EXPECT_TRUE(connection->closedWithin(0ms));
}

// The bounds the reference and the page's API state are the server's own.
TEST(ServeHttpServer, TheDocsStateTheBoundsItKeeps)
{
    auto flat = [](const std::string &text) {
        std::string out;
        for (char c : text)
            if (!std::isspace(static_cast<unsigned char>(c)) || (!out.empty() && out.back() != ' '))
                out += std::isspace(static_cast<unsigned char>(c)) ? ' ' : c;
        return out;
    };
    const HttpLimits limits;
    auto seconds = [](HttpLimits::Duration duration) { return std::to_string(duration.count() / 1000) + " s"; };
    auto kib = [](size_t bytes) { return std::to_string(bytes >> 10) + " KiB"; };
    auto mib = [](size_t bytes) { return std::to_string(bytes >> 20) + " MiB"; };
    struct Said {
        const char *page;
        std::string phrase;
    };
    const Said said[] = {
        {"reference.md", "answers whole requests on " + std::to_string(limits.workers) + " worker threads"},
        {"reference.md", "header must come within " + seconds(limits.headTime) + " of its first byte"},
        {"reference.md", "its body within " + seconds(limits.bodyTime) + " of the header"},
        {"reference.md", "no request begun is closed after " + seconds(limits.idleTime)},
        {"reference.md", "takes nothing of after " + seconds(limits.stallTime)},
        {"reference.md", "may hold " + std::to_string(limits.connectionsPerClient) +
                             " connections and all clients together " + std::to_string(limits.connections)},
        {"reference.md", "A body may hold " + mib(limits.bodyBytes) + ", sent whole or in chunks (413"},
        {"reference.md",
         "the header " + kib(limits.headBytes) + " (431) and the request line " + kib(limits.lineBytes) + " (414)"},
        {"page.md", "a body over " + mib(limits.bodyBytes) + ", sent whole or in chunks; a request line over " +
                        kib(limits.lineBytes) + "; a header over " + kib(limits.headBytes) + " or of more than " +
                        std::to_string(limits.headerLines) + " lines"},
    };
    for (const Said &s : said) {
        std::string page = flat(clitest::readFile(std::string(WEXTOOLS_SOURCE_DIR) + "/docs/" + s.page));
        EXPECT_NE(page.find(s.phrase), std::string::npos) << s.page << " does not say: " << s.phrase;
    }
}

}  // namespace
