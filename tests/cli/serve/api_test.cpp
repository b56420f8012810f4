// wextools serve's API without a browser: what it refuses and with which
// status, that it goes on answering after every refusal and every client
// that goes away or sends garbage, how it reads and changes the selection,
// its dialog, and how it ends.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>

#include "server_process.h"
#include "tests/cli/cli_process.h"

namespace {

using servetest::Json;
using servetest::Reply;
using servetest::ServerProcess;

const std::string sample = std::string(WEXTOOLS_SOURCE_DIR) + "/examples/grid_selection.json";

// The server answers its state as it was when it started.
void expectUntouched(const ServerProcess &server)
{
    Reply state = server.get("/api/state");
    ASSERT_EQ(state.status, 200) << state.body;
    EXPECT_EQ(state.json()["step"], 0);
    EXPECT_EQ(state.json()["steps"], 1);
}

struct RefusalCase {
    const char *name;
    std::string method, path;
    std::vector<std::string> headers;
    std::string body;
    int status;
    const char *says;      // a part of the error's text
    bool asGiven = false;  // the headers as given, with no Content-Length added
};

std::vector<RefusalCase> refusalCases(uint16_t port, const std::string &token)
{
    std::string here = "127.0.0.1:" + std::to_string(port);
    std::string chunkPastTheLimit = "1000001\r\n[[[";  // refused as it is announced: 16 MiB and a byte
    return {
        {"WrongToken", "GET", "/api/state", {"X-Wextools-Token: 0123456789abcdef0123456789abcdef"}, "", 403, "token"},
        {"TokenInTheQueryWrong", "GET", "/api/meta?token=00", {"X-Wextools-Token: "}, "", 403, "token"},
        {"HostOfAnotherName", "GET", "/api/state", {"Host: rebound.example:" + std::to_string(port)}, "", 403, "Host"},
        {"HostWithAnotherPort", "GET", "/api/state", {"Host: 127.0.0.1:1"}, "", 403, "Host"},
        {"NoHost", "GET", "/api/state", {"Host: "}, "", 403, "Host"},
        {"OriginOfAnotherPage", "POST", "/api/undo", {"Origin: http://rebound.example"}, "", 403, "Origin"},
        {"UnknownPath", "GET", "/index.php", {}, "", 404, "no such"},
        {"PathOfAFile", "GET", "/../../etc/passwd", {}, "", 404, "no such"},
        {"GetOfAChange", "GET", "/api/run", {}, "", 405, "POST"},
        {"PostOfARead", "POST", "/api/state", {}, "{}", 405, "GET"},
        {"PutOfAChange", "PUT", "/api/select", {"Content-Length: 2"}, "{}", 405, "POST"},
        {"BodyOfAForm",
         "POST",
         "/api/select",
         {"Content-Type: application/x-www-form-urlencoded"},
         "op=set",
         415,
         "application/json"},
        {"BadJson", "POST", "/api/select", {}, "{\"op\": \"set\", ", 400, "not JSON: it ends in the middle"},
        {"NumberWithoutItsDigits",
         "POST",
         "/api/select",
         {},
         R"({"op": "set", "points": [1.]})",
         400,
         "the body is not JSON at byte 28, near: points\": [1.]}"},
        {"NumberWithAZeroBefore", "POST", "/api/mode", {}, R"({"mode": 01})", 400, "not JSON at byte 11"},
        {"NotAnObject", "POST", "/api/select", {}, "[1, 2]", 400, "not a JSON object"},
        {"UnknownField", "POST", "/api/select", {}, R"({"op": "set", "faces": [1]})", 400, "\"faces\""},
        {"UnknownOperation",
         "POST",
         "/api/select",
         {},
         R"({"op": "toggle"})",
         400,
         "op: \"toggle\" is not \"set\", \"add\", \"remove\", \"all\", \"none\" or \"invert\""},
        {"NegativeIndex", "POST", "/api/select", {}, R"({"op": "set", "points": [-1]})", 400, "points[0]"},
        {"IndexPastTheEnd",
         "POST",
         "/api/select",
         {},
         R"({"op": "add", "polygons": [2, 24]})",
         400,
         "polygon 24 does not exist"},
        {"EdgeNoPolygonHas", "POST", "/api/select", {}, R"({"op": "set", "edges": [[0, 2]]})", 400, "edge 0-2"},
        {"UnknownCommand", "POST", "/api/run", {}, R"({"command": "TrovaTutto"})", 400, "unknown command"},
        {"CommandNotAText", "POST", "/api/run", {}, R"({"command": 7})", 400, "command"},
        {"UnknownMode",
         "POST",
         "/api/mode",
         {},
         R"({"mode": "faces"})",
         400,
         "mode: \"faces\" is not \"points\", \"polygons\", \"volume\" or \"edges\""},
        {"LayerTheMeshLacks", "POST", "/api/layers", {}, R"({"foreground": [3]})", 400, "no layer 3"},
        {"NoLayer", "POST", "/api/layers", {}, R"({"foreground": []})", 400, "at least one"},
        {"DownloadOfAnotherFormat",
         "GET",
         "/api/download?format=obj",
         {},
         "",
         400,
         "format: \"obj\" is not \"lwo\" or \"json\""},
        {"AllWithoutAKind", "POST", "/api/select", {}, R"({"op": "all"})", 400, "kind"},
        {"InvertOfFaces", "POST", "/api/select", {}, R"({"op": "invert", "kind": "faces"})", 400, "kind"},
        {"AllWithAList", "POST", "/api/select", {}, R"({"op": "all", "kind": "points", "points": [1]})", 400, "kind"},
        {"KindOfAList", "POST", "/api/select", {}, R"({"op": "add", "kind": "points"})", 400, "kind"},
        {"UnknownTool", "POST", "/api/select", {}, R"({"op": "add", "points": [1], "tool": "wand"})", 400, "tool"},
        {"GroupSet",
         "POST",
         "/api/select",
         {},
         R"({"op": "set", "group": {"by": "surface", "indices": [0]}})",
         400,
         "group"},
        {"GroupOfAnotherAttribute",
         "POST",
         "/api/select",
         {},
         R"({"op": "add", "group": {"by": "layer", "indices": [0]}})",
         400,
         "group.by"},
        {"GroupPastItsTable",
         "POST",
         "/api/select",
         {},
         R"({"op": "add", "group": {"by": "part", "indices": [1]}})",
         400,
         "part table"},
        {"StepPastTheHistory", "POST", "/api/step", {}, R"({"step": 1})", 400, "steps 0 to 0"},
        {"NothingToUndo", "POST", "/api/undo", {}, "", 409, "nothing to undo"},
        {"NothingToRedo", "POST", "/api/redo", {}, "", 409, "nothing to redo"},
        {"NoDialogOpen", "POST", "/api/dialog", {}, R"({"id": 1, "answer": "ok"})", 409, "no dialog"},
        {"TooLarge", "POST", "/api/select", {}, std::string(17000000, ' '), 413, "larger than 16 MiB"},
        {"ChunkedTooLarge",
         "POST",
         "/api/select",
         {"Transfer-Encoding: chunked"},
         chunkPastTheLimit,
         413,
         "larger than 16 MiB",
         true},
        {"LengthNotANumber", "POST", "/api/select", {"Content-Length: 12abc"}, "", 400, "not a number of bytes", true},
        {"TwoHostHeaders", "GET", "/api/state", {"Host: " + here, "Host: rebound.example"}, "", 400, "two Host"},
        {"CookieOfAnotherPort",
         "GET",
         "/api/meta",
         {"X-Wextools-Token: ", "Cookie: wextools-token-" + std::to_string(port + 1) + "=" + token},
         "",
         403,
         "token"},
        {"NumberPastADouble",
         "POST",
         "/api/select",
         {},
         R"({"op": "set", "points": [1e400]})",
         400,
         "the body holds a number out of range: 1e400"},
        {"NegativeNumberPastADouble", "POST", "/api/mode", {}, R"({"mode": -1e999})", 400, "out of range: -1e999"},
        {"ValuePastTheSignedRange",
         "POST",
         "/api/dialog",
         {},
         R"({"id": 1, "answer": "ok", "values": {"0": 18446744073709551615}})",
         400,
         "the value of control 0 is not a whole number"},
        {"IdAFraction", "POST", "/api/dialog", {}, R"({"id": 1.5, "answer": "ok"})", 400, "id"},
        {"KeyPastItsRange", "POST", "/api/dialog", {}, R"({"id": 1, "answer": "key", "key": 1e10})", 400, "key"},
        {"UnknownAnswer",
         "POST",
         "/api/dialog",
         {},
         R"({"id": 1, "answer": "yes"})",
         400,
         "answer: \"yes\" is not \"ok\", \"cancel\", \"type\" or \"key\""},
        {"LayerNamedTwice",
         "POST",
         "/api/layers",
         {},
         R"({"foreground": [0, 0]})",
         400,
         "foreground: [0,0] names layer 0 twice; name each layer once"},
        {"DownloadWithoutAFormat", "GET", "/api/download", {}, "", 400, "format: missing"},
    };
}

// Each refusal has its status and a one-line error in JSON; the server goes
// on answering, with nothing changed.
TEST(ServeApi, RefusesEachBadRequestWithItsStatusAndGoesOn)
{
    ServerProcess server({sample});
    for (const RefusalCase &c : refusalCases(server.port(), server.token())) {
        SCOPED_TRACE(c.name);
        Reply reply;
        if (c.method == "PUT" || c.asGiven) {
            std::string text = c.method + " " + c.path +
                               " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port()) +
                               "\r\nX-Wextools-Token: " + server.token() + "\r\n";
            for (const std::string &header : c.headers) text += header + "\r\n";
            reply = server.raw(text + "Connection: close\r\n\r\n" + c.body);
        } else if (c.method == "GET") {
            reply = server.get(c.path, c.headers);
        } else {
            reply = server.post(c.path, c.body, c.headers);
        }
        EXPECT_EQ(reply.status, c.status) << reply.body;
        EXPECT_EQ(reply.headers["content-type"], "application/json; charset=utf-8");
        Json error = reply.json();
        ASSERT_TRUE(error.is_object() && error["error"].is_string()) << reply.body;
        std::string text = error["error"];
        EXPECT_NE(text.find(c.says), std::string::npos) << text;
        EXPECT_EQ(text.find('\n'), std::string::npos) << text;
        expectUntouched(server);
    }
}

// Half a request, a connection dropped at once, bytes that are no HTTP, a
// body cut short: none of them stops the server.
TEST(ServeApi, ClientsThatGoAwayOrSendGarbageDoNotStopIt)
{
    ServerProcess server({sample});
    auto connectAndSend = [&](const std::string &bytes) {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(server.port());
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof to), 0);
        if (!bytes.empty()) send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        close(fd);
    };
    std::string head = "POST /api/select HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port()) +
                       "\r\nX-Wextools-Token: " + server.token() + "\r\n";
    connectAndSend("");
    connectAndSend("GET /api/sta");
    connectAndSend(head + "Content-Length: 100000\r\n\r\n{\"op\": \"set\", \"points\": [");
    connectAndSend(std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11));  // a TLS greeting
    Reply garbage = server.raw("\x01\x02 nonsense \xff\r\n\r\n");
    EXPECT_EQ(garbage.status, 400);
    // A reply the client does not stay to read: the geometry, many times over.
    for (int i = 0; i < 20; ++i)
        connectAndSend("GET /api/geometry HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port()) +
                       "\r\nX-Wextools-Token: " + server.token() + "\r\n\r\n");
    expectUntouched(server);
    EXPECT_EQ(server.stop(SIGINT), 0);
}

// The rate counts the requests that pass the Host and token checks only:
// a flood without the token (as a page on another port can send) spends
// none of it, and the holder of the token is answered.
TEST(ServeApi, TooManyRequestsASecondAreRefusedForAMomentButOnlyWithTheToken)
{
    ServerProcess server({sample, "--rate", "5"});
    for (int i = 0; i < 30; ++i) {
        EXPECT_EQ(server.get("/api/meta", {"X-Wextools-Token: 0123456789abcdef0123456789abcdef"}).status, 403);
        EXPECT_EQ(server.get("/api/meta", {"Host: rebound.example:" + std::to_string(server.port())}).status, 403);
    }
    std::vector<int> statuses;
    for (int i = 0; i < 20; ++i) statuses.push_back(server.get("/api/meta").status);
    EXPECT_EQ(std::vector<int>(statuses.begin(), statuses.begin() + 5), std::vector<int>(5, 200));
    EXPECT_GE(std::count(statuses.begin(), statuses.end(), 429), 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    EXPECT_EQ(server.get("/api/meta").status, 200);
}

// Sixteen clients that send a header line every few hundred milliseconds
// and never end their head hold nothing the others need: the holder of
// the token is answered meanwhile, and SIGTERM ends the server at once
// with them attached.
TEST(ServeApi, SlowClientsNeitherStopOthersNorHoldTheServerOpen)
{
    ServerProcess server({sample});
    std::vector<std::unique_ptr<servetest::RawConnection>> slow;
    for (int i = 0; i < 16; ++i) {
        slow.push_back(std::make_unique<servetest::RawConnection>(server.port()));
        slow.back()->send("GET /api/meta HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port()) + "\r\n");
    }
    for (int round = 0; round < 5; ++round) {
        for (auto &connection : slow) connection->send("X-Slow: " + std::to_string(round) + "\r\n");
        EXPECT_EQ(server.get("/api/meta").status, 200) << "round " << round;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    for (auto &connection : slow) EXPECT_FALSE(connection->closedWithin(std::chrono::milliseconds(0)));
    EXPECT_EQ(server.stop(SIGTERM, std::chrono::seconds(5)), 0) << server.errors();
}

// A body sent in chunks, requests on one kept-alive connection, and
// requests sent one after another without waiting: each answered, in order.
TEST(ServeApi, ChunkedKeptAliveAndPipelinedRequestsAreAnswered)
{
    ServerProcess server({sample});
    std::string head =
        "Host: 127.0.0.1:" + std::to_string(server.port()) + "\r\nX-Wextools-Token: " + server.token() + "\r\n";
    std::string chunked = "POST /api/select HTTP/1.1\r\n" + head + "Transfer-Encoding: chunked\r\n\r\n";
    for (std::string piece : {R"({"op": ")", R"(set", "polygons": )", "[1, 4]", "}"}) {
        char size[16];
        std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
        chunked += size + piece + "\r\n";
    }
    chunked += "0\r\n\r\n";
    servetest::RawConnection connection(server.port());
    connection.send(chunked);
    Reply selected = connection.receive();
    ASSERT_EQ(selected.status, 200) << selected.body;
    EXPECT_EQ(selected.json()["selection"]["polygons"], Json::parse("[[1, 1], [4, 4]]"));
    connection.send("GET /api/state HTTP/1.1\r\n" + head + "\r\n");
    EXPECT_EQ(connection.receive().json()["step"], 1);
    connection.send("POST /api/undo HTTP/1.1\r\n" + head + "\r\nGET /api/nothing HTTP/1.1\r\n" + head +
                    "\r\nPOST /api/redo HTTP/1.1\r\n" + head + "\r\nGET /api/state HTTP/1.1\r\n" + head +
                    "Connection: close\r\n\r\n");
    EXPECT_EQ(connection.receive().json()["step"], 0);
    EXPECT_EQ(connection.receive().status, 404);
    EXPECT_EQ(connection.receive().json()["step"], 1);
    Reply last = connection.receive();
    EXPECT_EQ(last.json()["step"], 1);
    EXPECT_EQ(last.headers["connection"], "close");
}

// The page and the token: the address's token opens the page and sets the
// cookie its own requests carry; nothing without it.
TEST(ServeApi, TheAddressOpensThePageAndItsCookieCarriesTheToken)
{
    ServerProcess server({sample});
    std::string cookie = "wextools-token-" + std::to_string(server.port());
    Reply page = server.get("/?token=" + server.token(), {"X-Wextools-Token: "});
    ASSERT_EQ(page.status, 200);
    EXPECT_EQ(page.headers["content-type"], "text/html; charset=utf-8");
    EXPECT_EQ(page.headers["set-cookie"], cookie + "=" + server.token() + "; Path=/; HttpOnly; SameSite=Strict");
    EXPECT_NE(page.headers["content-security-policy"].find("default-src 'self'"), std::string::npos);
    EXPECT_EQ(
        server.get("/api/meta", {"X-Wextools-Token: ", "Cookie: theme=dark; " + cookie + "=" + server.token()}).status,
        200);
    EXPECT_EQ(server.get("/api/meta", {"X-Wextools-Token: ", "Cookie: " + cookie + "=" + server.token() + "0"}).status,
              403);
    EXPECT_EQ(server.get("/", {"X-Wextools-Token: "}).status, 403);
    Reply localhost = server.get("/api/meta", {"Host: localhost:" + std::to_string(server.port())});
    EXPECT_EQ(localhost.status, 200);
}

// Loopback gains nothing by compressing, and the script and a large state
// would cost seconds: what a browser accepts compressed comes plain.
TEST(ServeApi, AnswersComeUncompressedWhateverTheBrowserAccepts)
{
    ServerProcess server({sample});
    for (const char *path : {"/app.js", "/api/state", "/api/meta"}) {
        Reply reply = server.get(path, {"Accept-Encoding: gzip, deflate, br"});
        EXPECT_EQ(reply.status, 200) << path;
        EXPECT_EQ(reply.headers.count("content-encoding"), 0u) << path;
    }
}

// The records of a small mesh of two layers, word for word.
TEST(ServeApi, MetaAndGeometryDescribeTheMesh)
{
    clitest::ScratchDir scratch;
    std::string mesh = scratch.write("two.json", R"({
      "points": [[0,0,0], [1,0,0], [0,1,0], [5,0,0], [6,0,0], [5,1,0], [6,1,0]],
      "point_layers": [0, 0, 0, 1, 1, 1, 1],
      "layers": [{"number": 2, "name": "front"}, {"number": 7, "name": null}],
      "polygons": [{"vertices": [0, 1, 2], "surface": "B", "color": "Gree"},
                   {"vertices": [3, 4, 6, 5], "layer": 1, "type": "PATCH", "surface": "A", "part": "x", "color": "Pink"}]
    })");
    ServerProcess server({mesh, "--layers", "all", "--host-build", "2000", "--host-major", "9"});
    Json meta = server.get("/api/meta").json();
    EXPECT_EQ(meta["file"], "two.json");
    EXPECT_EQ(meta["points"], 7);
    EXPECT_EQ(meta["polygons"], 2);
    EXPECT_EQ(meta["edges"], 7);
    EXPECT_EQ(meta["layers"], Json::parse(R"([{"number": 2, "name": "front", "points": 3, "polygons": 1},
                                             {"number": 7, "name": null, "points": 4, "polygons": 1}])"));
    EXPECT_EQ(meta["commands"][0], "TrovaSurf");
    EXPECT_EQ(meta["commands"].size(), 9u);
    EXPECT_EQ(meta["modes"], Json::parse(R"(["points", "polygons", "volume", "edges"])"));
    EXPECT_EQ(meta["host"], Json::parse(R"({"build": 2000, "major": 9})"));
    EXPECT_EQ(meta["legend"][2], Json::parse(R"({"mark": "after", "text": "selected after the run",
                                                 "color": "#ff8c00"})"));
    EXPECT_EQ(meta["types"],
              Json::parse(R"([{"code": "FACE", "kind": "face"}, {"code": "PTCH", "kind": "subpatch"}])"));
    EXPECT_EQ(meta["surfaces"], Json::parse(R"(["A", "B"])"));
    EXPECT_EQ(meta["parts"], Json::parse(R"(["x", null])"));
    EXPECT_EQ(meta["colors"], Json::parse(R"([{"name": "Gree", "sketch": 8}, {"name": "Pink", "sketch": null}])"));
    ASSERT_EQ(meta["sketchColors"].size(), 13u);
    EXPECT_EQ(meta["sketchColors"][9], Json::parse(R"({"name": "Red", "code": "Red", "color": "#ff2a2a"})"));
    EXPECT_EQ(server.get("/api/state").json()["foreground"], Json::parse("[2, 7]"));

    Reply geometry = server.get("/api/geometry");
    ASSERT_EQ(geometry.status, 200);
    EXPECT_EQ(geometry.headers["content-type"], "application/octet-stream");
    ASSERT_EQ(geometry.body.size() % 4, 0u);
    std::vector<uint32_t> words(geometry.body.size() / 4);
    std::memcpy(words.data(), geometry.body.data(), geometry.body.size());
    ASSERT_EQ(geometry.body.substr(0, 4), "WXG1");
    const std::vector<uint32_t> counts = {7, 2, 7};
    EXPECT_EQ(std::vector<uint32_t>(words.begin() + 1, words.begin() + 4), counts);
    float x5;
    std::memcpy(&x5, &words[4 + 3 * 3], sizeof x5);
    EXPECT_EQ(x5, 5.0f);
    const std::vector<uint32_t> rest = {
        0, 3, 7,                                         // polygon starts
        0, 1, 2, 3, 4, 6, 5,                             // vertices
        0, 0, 0, 1, 1, 1, 1,                             // point layers
        0, 1,                                            // polygon layers
        7,                                               // edges
        0, 1, 1, 2, 0, 2, 3, 4, 4, 6, 5, 6, 3, 5, 0, 1,  // types: FACE, PTCH
        1, 0,                                            // surfaces: B, A
        1, 0,                                            // parts: none, x
        0, 1,                                            // colours: Gree, Pink
    };
    EXPECT_EQ(std::vector<uint32_t>(words.begin() + 4 + 21, words.end()), rest);
}

// What the page's tools and keys ask for: a list of elements, every
// element of a kind in the foreground (all, none, invert), a legend's
// group; each step labelled with its tool and what it changed, and a jump
// to a step as undo and redo go.
TEST(ServeApi, SelectsByToolKindAndGroupWithinTheForeground)
{
    const std::string layers = std::string(WEXTOOLS_SOURCE_DIR) + "/examples/layers.json";
    ServerProcess server({layers, "--layers", "0"});  // polygons 0 to 2, points 0 to 7; layer 1 behind
    struct Step {
        Json request;
        std::vector<uint32_t> points, polygons;
        const char *label;
    };
    const Step steps[] = {
        {{{"op", "set"}, {"polygons", {0, 1}}}, {}, {0, 1}, "select +2"},
        {{{"op", "remove"}, {"polygons", {1}}, {"tool", "box"}}, {}, {0}, "box −1"},
        {{{"op", "set"}, {"polygons", {2}}, {"tool", "lasso"}}, {}, {2}, "lasso +1 −1"},
        {{{"op", "invert"}, {"kind", "polygons"}}, {}, {0, 1}, "invert +2 −1"},
        {{{"op", "all"}, {"kind", "points"}}, {0, 1, 2, 3, 4, 5, 6, 7}, {0, 1}, "all +8"},
        {{{"op", "none"}, {"kind", "polygons"}}, {0, 1, 2, 3, 4, 5, 6, 7}, {}, "none −2"},
        {{{"op", "add"}, {"group", {{"by", "surface"}, {"indices", {0}}}}},
         {0, 1, 2, 3, 4, 5, 6, 7},
         {0, 1, 2},
         "surface +3"},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.request.dump());
        Reply reply = server.postJson("/api/select", step.request);
        ASSERT_EQ(reply.status, 200) << reply.body;
        Json state = reply.json();
        EXPECT_EQ(servetest::expandRanges(state["selection"]["points"]), step.points);
        EXPECT_EQ(servetest::expandRanges(state["selection"]["polygons"]), step.polygons);
        EXPECT_EQ(state["history"].back()["label"], step.label);
    }
    // Nothing more to take: no step.
    EXPECT_EQ(server.postJson("/api/select", {{"op", "all"}, {"kind", "points"}}).json()["steps"], 8);

    Reply jumped = server.postJson("/api/step", {{"step", 2}});
    ASSERT_EQ(jumped.status, 200) << jumped.body;
    EXPECT_EQ(jumped.json()["step"], 2);
    EXPECT_EQ(servetest::expandRanges(jumped.json()["selection"]["polygons"]), std::vector<uint32_t>{0});
    EXPECT_EQ(server.postJson("/api/step", {{"step", 7}}).json()["step"], 7);
    EXPECT_EQ(server.postJson("/api/step", {{"step", 0}}).json()["step"], 0);
    Reply changed = server.postJson("/api/select", {{"op", "add"}, {"points", {8}}});
    EXPECT_EQ(changed.json()["steps"], 2) << "the steps ahead are dropped";
}

// A legend's group selects what the command selects from one polygon of
// it: each surface TrovaSurf's, each part TrovaPart's, each sketch colour
// (and the uncoloured) TrovaColor's, face and subpatch TrovaFace's and
// TrovaSubP's.
TEST(ServeApi, AGroupSelectsWhatItsCommandSelectsFromOnePolygonOfIt)
{
    struct Case {
        const char *file, *by, *table, *command;
        size_t attribute;  // the geometry's tables from its end: type, surface, part, colour
    };
    const Case cases[] = {
        {"surfaces_parts.json", "surface", "surfaces", "TrovaSurf", 1},
        {"surfaces_parts.json", "part", "parts", "TrovaPart", 2},
        {"sketch_colors.json", "color", "colors", "TrovaColor", 3},
        {"faces_patches.json", "type", "types", "TrovaFace", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.by);
        ServerProcess server({std::string(WEXTOOLS_SOURCE_DIR) + "/examples/" + c.file});
        Json meta = server.get("/api/meta").json();
        Reply geometry = server.get("/api/geometry");
        std::vector<uint32_t> words(geometry.body.size() / 4);
        std::memcpy(words.data(), geometry.body.data(), geometry.body.size());
        const size_t polygons = meta["polygons"];
        const uint32_t *of = words.data() + words.size() - (4 - c.attribute) * polygons;
        const Json &table = meta[c.table];
        for (uint32_t group = 0; group < table.size(); ++group) {
            // A colour's group is every text of its sketch colour.
            std::vector<uint32_t> indices;
            for (uint32_t i = 0; i < table.size(); ++i)
                if (i == group || (std::string(c.by) == "color" && !table[i]["sketch"].is_null() &&
                                   table[i]["sketch"] == table[group]["sketch"]))
                    indices.push_back(i);
            uint32_t first = uint32_t(std::find(of, of + polygons, group) - of);
            if (first == polygons) continue;
            std::string command =
                std::string(c.by) == "type" && meta["types"][group]["kind"] == "subpatch" ? "TrovaSubP" : c.command;
            ASSERT_EQ(server.postJson("/api/select", {{"op", "set"}, {"polygons", {first}}}).status, 200);
            Json byCommand = server.postJson("/api/run", {{"command", command}}).json()["state"]["selection"];
            ASSERT_EQ(server.postJson("/api/select", {{"op", "set"}, {"polygons", Json::array()}}).status, 200);
            Reply byGroup =
                server.postJson("/api/select", {{"op", "add"}, {"group", {{"by", c.by}, {"indices", indices}}}});
            ASSERT_EQ(byGroup.status, 200) << byGroup.body;
            EXPECT_EQ(byGroup.json()["selection"]["polygons"], byCommand["polygons"]) << "group " << group;
        }
    }
}

// While RandomDeSel's dialog is open the module waits: the page sees the
// dialog as the module made it, what it types is clamped by the module's
// own handler, every other change waits, and a stale answer is refused.
TEST(ServeApi, TheModuleWaitsAtItsDialogForThePage)
{
    ServerProcess server({sample});
    Reply run = server.postJson("/api/run", {{"command", "RandomDeSel"}});
    ASSERT_EQ(run.status, 200) << run.body;
    Json dialog = run.json()["dialog"];
    EXPECT_EQ(run.json()["status"], "dialog");
    EXPECT_EQ(dialog["title"], "Random Polygon");
    EXPECT_EQ(dialog["controls"], Json::parse(R"json([
        {"id": "0", "type": "NumControl", "kind": "integer", "label": "Changing to", "value": 8},
        {"id": "1", "type": "TextControl", "kind": "text", "label": "(Max:       24)", "lines": []}])json"));
    EXPECT_EQ(dialog["buttons"], Json::parse(R"(["OK", "Cancel"])"));

    Json state = server.get("/api/state").json();
    EXPECT_EQ(state["dialog"], dialog);
    EXPECT_EQ(state["busy"], true);
    EXPECT_EQ(server.postJson("/api/select", {{"op", "set"}, {"polygons", {1}}}).status, 409);
    EXPECT_EQ(server.postJson("/api/run", {{"command", "TrovaFace"}}).status, 409);
    EXPECT_EQ(server.post("/api/undo", "").status, 409);
    EXPECT_EQ(server.postJson("/api/dialog", {{"id", 99}, {"answer", "ok"}}).status, 409);
    EXPECT_EQ(server.postJson("/api/dialog", {{"id", dialog["id"]}, {"answer", "ok"}, {"values", {{"1", 3}}}}).status,
              400);

    Reply typed = server.postJson("/api/dialog", {{"id", dialog["id"]}, {"answer", "type"}, {"values", {{"0", 1000}}}});
    ASSERT_EQ(typed.json()["status"], "dialog") << typed.body;
    Json again = typed.json()["dialog"];
    EXPECT_NE(again["id"], dialog["id"]);
    EXPECT_EQ(again["controls"][0]["value"], 23);
    EXPECT_EQ(server.postJson("/api/dialog", {{"id", dialog["id"]}, {"answer", "ok"}}).status, 409);

    Reply done = server.postJson("/api/dialog", {{"id", again["id"]}, {"answer", "key"}, {"key", 13}});
    ASSERT_EQ(done.status, 200) << done.body;
    EXPECT_EQ(done.json()["status"], "done");
    EXPECT_EQ(done.json()["result"]["dialog"]["answered"], 23);
    EXPECT_EQ(done.json()["state"]["history"][1]["counts"]["polygons"], 23);
    EXPECT_EQ(done.json()["state"]["busy"], false);
}

// Cancel: the module gets 0 from openPanel and changes nothing; no step.
TEST(ServeApi, CancelChangesNothing)
{
    ServerProcess server({sample, "--mode", "points"});
    Json before = server.get("/api/state").json();
    Json dialog = server.postJson("/api/run", {{"command", "RandomDeSel"}}).json()["dialog"];
    EXPECT_EQ(dialog["title"], "Random Point");
    Reply cancelled =
        server.postJson("/api/dialog", {{"id", dialog["id"]}, {"answer", "cancel"}, {"values", {{"0", 3}}}});
    ASSERT_EQ(cancelled.status, 200);
    Json after = cancelled.json()["state"];
    EXPECT_EQ(cancelled.json()["result"]["dialog"]["accepted"], false);
    for (const char *key : {"step", "steps", "selection", "history", "mode"}) EXPECT_EQ(after[key], before[key]) << key;
    EXPECT_EQ(after["before"], before["selection"]);
}

// A command that breaks the host's rules: the breach comes back named.
TEST(ServeApi, ABreachOfTheHostsRulesIsReportedWithItsRule)
{
    if (servetest::testedProgram() == clitest::Program::Windows)
        GTEST_SKIP() << "the breaching module is built for Linux only";
    ServerProcess server({sample, "--module", WEXTOOLS_BREACHING_MODULE_PATH});
    Reply run = server.postJson("/api/run", {{"command", "LeaveSessionOpen"}});
    ASSERT_EQ(run.status, 200) << run.body;
    Json breaches = run.json()["result"]["breaches"];
    ASSERT_EQ(breaches.size(), 1u) << run.body;
    EXPECT_EQ(breaches[0]["rule"], "activation");
    EXPECT_EQ(breaches[0]["text"], "activation: edit session not finished");
}

// Ctrl-C and SIGTERM end the server with status 0 and free its port, also
// while the module waits at its dialog: a server started again on the port
// answers.
TEST(ServeApi, SignalsEndItCleanlyAndFreeThePort)
{
    for (int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        std::string port;
        {
            ServerProcess server({sample});
            port = std::to_string(server.port());
            ASSERT_EQ(server.postJson("/api/run", {{"command", "RandomDeSel"}}).json()["status"], "dialog");
            EXPECT_EQ(server.stop(signal), 0) << server.errors();
        }
        ServerProcess again({sample, "--port", port});
        EXPECT_EQ(again.get("/api/meta").status, 200);
    }
}

Reply selectPolygons(const ServerProcess &server, const Json &polygons)
{
    return server.postJson("/api/select", {{"op", "set"}, {"polygons", polygons}});
}

std::vector<std::string> labels(const Json &state)
{
    std::vector<std::string> out;
    for (const Json &step : state["history"]) out.push_back(step["label"]);
    return out;
}

// A change after an undo drops the steps ahead of it: redo has nothing to
// give, and undo goes back to the step before the change.
TEST(ServeApi, AChangeAfterAnUndoDropsTheStepsAhead)
{
    ServerProcess server({sample});
    ASSERT_EQ(selectPolygons(server, {1}).status, 200);
    ASSERT_EQ(selectPolygons(server, {2}).status, 200);
    ASSERT_EQ(server.post("/api/undo", "").status, 200);
    Json changed = selectPolygons(server, {3}).json();
    EXPECT_EQ(changed["step"], 2);
    EXPECT_EQ(changed["steps"], 3);
    EXPECT_EQ(labels(changed), (std::vector<std::string>{"file", "select \u22127", "select +1 \u22121"}));
    EXPECT_EQ(changed["selection"]["polygons"], Json::parse("[[3, 3]]"));
    EXPECT_EQ(server.post("/api/redo", "").status, 409);
    Reply undone = server.post("/api/undo", "");
    EXPECT_EQ(undone.json()["selection"]["polygons"], Json::parse("[[1, 1]]"));
}

// The history holds its last thousand steps: the file's own until the
// thousandth, and from the next change on, the oldest goes.
TEST(ServeApi, TheHistoryKeepsItsLastThousandSteps)
{
    ServerProcess server({sample, "--rate", "100000"});
    Json state = server.get("/api/state").json();
    for (uint32_t i = 0; state["steps"] < 1000 && i < 1100; ++i) state = selectPolygons(server, {i % 2}).json();
    ASSERT_EQ(state["steps"], 1000);
    EXPECT_EQ(state["step"], 999);
    EXPECT_EQ(state["history"][0]["label"], "file");
    Json after = selectPolygons(server, {5}).json();
    EXPECT_EQ(after["steps"], 1000);
    EXPECT_EQ(after["step"], 999);
    EXPECT_EQ(after["history"][0]["label"], "select \u22127");
    EXPECT_EQ(after["selection"]["polygons"], Json::parse("[[5, 5]]"));
}

// A download is of the step shown now (after an undo, not the newest),
// each format with its type, under the mesh's name in plain characters.
TEST(ServeApi, ADownloadIsOfTheStepShownNow)
{
    clitest::ScratchDir scratch;
    // A Windows name has no double quotes: a quote of its own for wextools.exe.
    bool windows = servetest::testedProgram() == clitest::Program::Windows;
    std::string mesh = scratch.write(windows ? "grid 'sel';x.json" : "grid \"sel\";x.json", clitest::readFile(sample));
    ServerProcess server({mesh});
    ASSERT_EQ(selectPolygons(server, {1}).status, 200);
    ASSERT_EQ(selectPolygons(server, {2}).status, 200);
    ASSERT_EQ(server.post("/api/undo", "").status, 200);
    struct Format {
        const char *name, *type;
    };
    for (Format format :
         {Format{"json", "application/json; charset=utf-8"}, Format{"lwo", "application/octet-stream"}}) {
        SCOPED_TRACE(format.name);
        Reply download = server.get(std::string("/api/download?format=") + format.name);
        ASSERT_EQ(download.status, 200) << download.body;
        EXPECT_EQ(download.headers["content-type"], format.type);
        EXPECT_EQ(download.headers["content-disposition"],
                  std::string("attachment; filename=\"grid__sel__x.") + format.name + "\"");
    }
    Json saved = server.get("/api/download?format=json").json();
    EXPECT_EQ(saved["selection"]["polygons"], Json::parse("[1]"));
}

// --open hands the browser a file of the user's own that sends it on to
// the address, so that the token is on no command line; the file goes
// with the server.
TEST(ServeApi, OpenGivesTheBrowserAPrivateFileNotTheAddress)
{
    // wextools.exe has the shell open the file: under Wine, its browser is
    // xdg-open too, given the file's URL. (The access list of its folder
    // is Windows' to keep, not Wine's.)
    const bool windows = servetest::testedProgram() == clitest::Program::Windows;
    clitest::ScratchDir scratch;
    std::string seen = scratch.path("seen");
    std::string opener = scratch.write("xdg-open", "#!/bin/sh\n"
                                                   "printf '%s\\n' \"$@\" > '" +
                                                       seen +
                                                       ".args'\n"
                                                       "page=${1#file://}\n"
                                                       "stat -c %a \"$page\" \"$(dirname \"$page\")\" > '" +
                                                       seen +
                                                       ".modes'\n"
                                                       "cp \"$page\" '" +
                                                       seen + ".page'\n");
    ASSERT_EQ(chmod(opener.c_str(), 0755), 0);
    std::string runtime = scratch.path("runtime");
    ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
    ServerProcess server({sample, "--open"},
                         {"PATH=" + scratch.path() + ":" + std::getenv("PATH"), "XDG_RUNTIME_DIR=" + runtime});
    for (int i = 0; i < 2000 && !std::filesystem::exists(seen + ".page"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::string args = clitest::readFile(seen + ".args");
    ASSERT_FALSE(args.empty()) << server.errors();
    EXPECT_EQ(args.find(server.token()), std::string::npos) << args;
    std::string page = args.substr(0, args.find('\n'));
    if (windows) {
        ASSERT_EQ(page.rfind("file://", 0), 0u) << page;
        page.erase(0, 7);
        EXPECT_NE(page.find("/wextools-serve-"), std::string::npos) << page;
    } else {
        EXPECT_EQ(page.rfind(runtime + "/wextools-serve-", 0), 0u) << page;
        EXPECT_EQ(clitest::readFile(seen + ".modes"), "600\n700\n");
    }
    std::string forwarding = clitest::readFile(seen + ".page");
    EXPECT_NE(forwarding.find("<meta http-equiv=\"refresh\" content=\"0;url=" + server.address() + "\">"),
              std::string::npos)
        << forwarding;
    EXPECT_TRUE(std::filesystem::exists(page));
    EXPECT_EQ(server.stop(SIGTERM), 0) << server.errors();
    EXPECT_FALSE(std::filesystem::exists(page));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(page).parent_path()));
    EXPECT_TRUE(std::filesystem::is_empty(runtime));
}

}  // namespace
