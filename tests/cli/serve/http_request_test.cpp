// How the server reads a request off a connection: what it takes, what it
// refuses with which status, and that the same bytes read the same whether
// they come whole or one at a time, with what follows a request left for
// the next.
#include <gtest/gtest.h>

#include "cli/serve/http_request.h"

namespace {

using cli::serve::HttpLimits;
using cli::serve::HttpRequest;
using cli::serve::RequestReader;
using Stage = RequestReader::Stage;

// Small bounds, so that a test reaches each with a few bytes.
HttpLimits smallLimits()
{
    // Bounds not set here keep their defaults. The tables below are sized to these numbers, so
    // changing one means going through the rows again: a body of 32 bytes passes and one of 33 is
    // refused, and five header lines are one too many.
    HttpLimits limits;
    // This bounds the request line, not each header line: the LargeHead row has a header line far
    // over 64 bytes and still expects the refusal for the whole head.
    limits.lineBytes = 64;
    limits.headBytes = 256;
    limits.headerLines = 4;
    limits.bodyBytes = 32;
    return limits;
}

// What one run of the reader came to, copied out of it because the reader ends with readRequest.
// The status and text are the reader's refusal and matter when the stage is refused; the request
// matters when it is done.
struct Outcome {
    Stage stage = Stage::head;
    HttpRequest request;
    int status = 0;
    std::string what;
    std::string left;  // of the bytes, what the reader did not take
};

// Feeds the bytes in pieces of the size given (0: whole) until the request
// is read or refused, as the server does: reading again after the head.
Outcome readRequest(const std::string &bytes, size_t piece, const HttpLimits &limits)
{
    RequestReader reader(limits);
    Outcome outcome;
    size_t at = 0;
    while (true) {
        // The last piece may be shorter than the rest: 16 bytes in pieces of 7 go in as 7, 7 and
        // 2.
        size_t size = piece == 0 ? bytes.size() - at : std::min(piece, bytes.size() - at);
        std::string_view input(bytes.data() + at, size);
        Stage stage = reader.read(input);
        // read() moves the front of the view past what it took, so the size before less the size
        // after is the number of bytes used. Whatever it left is offered again in the next round,
        // starting at the new position.
        at += size - input.size();
        if (stage == Stage::done || stage == Stage::refused) {
            outcome.stage = stage;
            break;
        }
        // The bytes have run out before the request was complete, and the stage reached is the
        // result. It follows that a request without a body has to come back as done from the very
        // read that takes the last byte of its head, as there is nothing left to feed for a second
        // call.
        if (input.empty() && at == bytes.size()) {
            outcome.stage = stage;
            break;
        }
        // Bytes left over are expected once the head is complete, because the reader stops there
        // before it turns to the body. While it still reads the head it should take all it is
        // given.
        if (!input.empty() && stage == Stage::head) {
            ADD_FAILURE() << "the reader left bytes while it still reads the head";
            break;
        }
    }
    outcome.request = reader.request();
    outcome.status = reader.refusal().status;
    outcome.what = reader.refusal().what;
    outcome.left = bytes.substr(at);
    return outcome;
}

struct ReadCase {
    const char *name;
    std::string bytes;
    std::string method, path, query, body;
    bool keepAlive;
    std::string left;
};

// Each row must end as done. The query stays undecoded here, and chunk extensions and trailers
// leave no trace in the body. Chunk sizes are hexadecimal, so 1F announces 31 bytes, just under
// the limit of 32. HTTP/1.1 keeps the connection unless Connection lists close, in whatever case;
// HTTP/1.0 closes it unless keep-alive is asked for.
const ReadCase readCases[] = {
    {"Get", "GET /api/meta HTTP/1.1\r\nHost: h:1\r\n\r\n", "GET", "/api/meta", "", "", true, ""},
    {"Query", "GET /?token=ab%20c+d&x HTTP/1.1\r\n\r\n", "GET", "/", "token=ab%20c+d&x", "", true, ""},
    {"BareLineEnds", "GET /a HTTP/1.1\nHost: h\n\n", "GET", "/a", "", "", true, ""},
    {"EmptyLinesBefore", "\r\n\r\nGET /a HTTP/1.1\r\n\r\n", "GET", "/a", "", "", true, ""},
    {"ContentLength", "POST /s HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello", "POST", "/s", "", "hello", true, ""},
    {"ZeroLength", "POST /s HTTP/1.1\r\nContent-Length: 0\r\n\r\n", "POST", "/s", "", "", true, ""},
    {"Chunked", "POST /s HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n1;ext=1\r\n!\r\n0\r\n\r\n", "POST",
     "/s", "", "hello!", true, ""},
    {"ChunkedWithTrailer",
     "POST /s HTTP/1.1\r\nTransfer-Encoding: Chunked\r\n\r\nA\r\n0123456789\r\n0\r\nX-T: 1\r\n\r\n", "POST", "/s", "",
     "0123456789", true, ""},
    {"ChunkSizeInCapitals",
     "POST /s HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n1F\r\n" + std::string(31, 'x') + "\r\n0\r\n\r\n", "POST",
     "/s", "", std::string(31, 'x'), true, ""},
    {"BodyAtTheLimit", "POST /s HTTP/1.1\r\nContent-Length: 32\r\n\r\n" + std::string(32, 'b'), "POST", "/s", "",
     std::string(32, 'b'), true, ""},
    {"ConnectionClose", "GET / HTTP/1.1\r\nConnection: keep-alive, Close\r\n\r\n", "GET", "/", "", "", false, ""},
    {"OldVersionCloses", "GET / HTTP/1.0\r\n\r\n", "GET", "/", "", "", false, ""},
    {"OldVersionKeptAlive", "GET / HTTP/1.0\r\nConnection: keep-alive\r\n\r\n", "GET", "/", "", "", true, ""},
    {"Pipelined", "GET /1 HTTP/1.1\r\n\r\nGET /2 HTTP/1.1\r\n\r\n", "GET", "/1", "", "", true,
     "GET /2 HTTP/1.1\r\n\r\n"},
    {"PipelinedAfterABody", "POST /1 HTTP/1.1\r\nContent-Length: 2\r\n\r\n{}GET /2 HTTP/1.1\r\n\r\n", "POST", "/1", "",
     "{}", true, "GET /2 HTTP/1.1\r\n\r\n"},
    {"PipelinedAfterChunks", "POST /1 HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\nGET /2 HTTP/1.1\r\n\r\n",
     "POST", "/1", "", "", true, "GET /2 HTTP/1.1\r\n\r\n"},
};

TEST(ServeHttpRequest, ReadsEachRequestTheSameWholeOrByteByByte)
{
    for (const ReadCase &c : readCases) {
        // Single bytes put a break at every possible place, within line ends and chunk sizes too.
        // Pieces of 7 can also straddle the end of a request, so that the reader has to leave part
        // of a piece.
        for (size_t piece : {size_t(0), size_t(1), size_t(7)}) {
            SCOPED_TRACE(std::string(c.name) + " in pieces of " + std::to_string(piece));
            Outcome outcome = readRequest(c.bytes, piece, smallLimits());
            // A row that is not done ends the whole test here, since its other fields would mean
            // little; the refusal text tells why.
            ASSERT_EQ(outcome.stage, Stage::done) << outcome.what;
            EXPECT_EQ(outcome.request.method, c.method);
            EXPECT_EQ(outcome.request.path, c.path);
            EXPECT_EQ(outcome.request.query, c.query);
            EXPECT_EQ(outcome.request.body, c.body);
            EXPECT_EQ(outcome.request.keepAlive, c.keepAlive);
            EXPECT_EQ(outcome.left, c.left);
        }
    }
}

struct RefusalCase {
    const char *name;
    std::string bytes;
    int status;
    const char *says;  // a part of what it says
};

// Sizes are judged when announced, before the bytes come: hexadecimal 10 and 11 are 16 and 17,
// together 33, so the second size line is already refused. Numbers too long for any integer type
// must give 413 like other large ones, not wrap round to a small size. Rows without a final line
// end check that an unfinished line is refused once it is too long, not waited for. The literal in
// ControlInValue is split because b would otherwise be read as another digit of the \x escape.
const RefusalCase refusalCases[] = {
    {"NotHttp", "\x01\x02 nonsense \xff\r\n\r\n", 400, "request line"},
    {"NoVersion", "GET /\r\n\r\n", 400, "request line"},
    {"TwoSpaces", "GET  / HTTP/1.1\r\n\r\n", 400, "request line"},
    {"WholeAddress", "GET http://h/ HTTP/1.1\r\n\r\n", 400, "not a path"},
    {"OtherVersion", "GET / HTTP/2.0\r\n\r\n", 505, "HTTP/1.1 or HTTP/1.0"},
    {"LongLine", "GET /" + std::string(70, 'a') + " HTTP/1.1\r\n\r\n", 414, "longer than 64 bytes"},
    {"LongLineWithoutItsEnd", "GET /" + std::string(70, 'a'), 414, "longer than 64 bytes"},
    {"LargeHead", "GET / HTTP/1.1\r\nX: " + std::string(260, 'v') + "\r\n\r\n", 431, "larger than 256 bytes"},
    {"ManyLines", "GET / HTTP/1.1\r\nA: 1\r\nB: 1\r\nC: 1\r\nD: 1\r\nE: 1\r\n\r\n", 431, "more than 4 header lines"},
    {"TwoHosts", "GET / HTTP/1.1\r\nHost: 127.0.0.1:1\r\nHost: evil.example\r\n\r\n", 400, "two Host headers"},
    {"TwoHostsInCapitals", "GET / HTTP/1.1\r\nHost: a\r\nHOST: a\r\n\r\n", 400, "two Host headers"},
    {"Folded", "GET / HTTP/1.1\r\nX: a\r\n b\r\n\r\n", 400, "folding"},
    {"SpaceBeforeColon", "GET / HTTP/1.1\r\nHost : h\r\n\r\n", 400, "not a name, a colon and a value"},
    {"NoColon", "GET / HTTP/1.1\r\nHost\r\n\r\n", 400, "not a name, a colon and a value"},
    {"ControlInValue",
     "GET / HTTP/1.1\r\nX: a\x01"
     "b\r\n\r\n",
     400, "control character"},
    {"LoneCarriageReturn", "GET / HTTP/1.1\r\nX: a\rb\r\n\r\n", 400, "carriage return"},
    {"LengthNotANumber", "POST / HTTP/1.1\r\nContent-Length: 1e3\r\n\r\n", 400, "\"1e3\" is not a number of bytes"},
    {"LengthNegative", "POST / HTTP/1.1\r\nContent-Length: -1\r\n\r\n", 400, "not a number of bytes"},
    {"LengthSigned", "POST / HTTP/1.1\r\nContent-Length: +5\r\n\r\n", 400, "not a number of bytes"},
    {"LengthEmpty", "POST / HTTP/1.1\r\nContent-Length:\r\n\r\n", 400, "not a number of bytes"},
    {"LengthsTwo", "POST / HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 1\r\n\r\nx", 400, "two Content-Length"},
    {"LengthPastTheLimit", "POST / HTTP/1.1\r\nContent-Length: 33\r\n\r\n", 413, "larger than 32 bytes"},
    {"LengthPastAnyNumber", "POST / HTTP/1.1\r\nContent-Length: 99999999999999999999999\r\n\r\n", 413,
     "larger than 32 bytes"},
    {"LengthAndChunks", "POST / HTTP/1.1\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n", 400,
     "sent one way"},
    {"OtherCoding", "POST / HTTP/1.1\r\nTransfer-Encoding: gzip, chunked\r\n\r\n", 501, "is not read"},
    {"ChunksPastTheLimit",
     "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n10\r\n" + std::string(16, 'x') + "\r\n11\r\n", 413,
     "larger than 32 bytes"},
    {"ChunkPastAnyNumber", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nFFFFFFFFFFFFFFFFFFFFFF\r\n", 413,
     "larger than 32 bytes"},
    {"ChunkSizeNotHex", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", 400, "not a hexadecimal"},
    {"ChunkSizeSigned", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n-1\r\n", 400, "not a hexadecimal"},
    {"ChunkSizeEmpty", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n\r\n", 400, "not a hexadecimal"},
    {"ChunkLongerThanItsSize", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nabc\r\n", 400,
     "longer than its size"},
    {"ChunkSizeLineEndless", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n1;" + std::string(1100, 'e'), 400,
     "size line"},
    {"TrailerEndless", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\nX: " + std::string(300, 't'), 431,
     "trailer"},
    {"ExpectOther", "POST / HTTP/1.1\r\nExpect: something\r\nContent-Length: 1\r\n\r\n", 417, "100-continue"},
};

TEST(ServeHttpRequest, RefusesWhatItCannotReadWithItsStatusWholeOrByteByByte)
{
    for (const RefusalCase &c : refusalCases) {
        for (size_t piece : {size_t(0), size_t(1)}) {
            SCOPED_TRACE(std::string(c.name) + " in pieces of " + std::to_string(piece));
            // What is left over is not compared here, so these rows do not fix how many bytes the
            // reader takes before it refuses.
            Outcome outcome = readRequest(c.bytes, piece, smallLimits());
            ASSERT_EQ(outcome.stage, Stage::refused);
            EXPECT_EQ(outcome.status, c.status) << outcome.what;
            EXPECT_NE(outcome.what.find(c.says), std::string::npos) << outcome.what;
        }
    }
}

// The head is handed over before the body has come, once: the server
// looks at it first, and a client that waits for leave (Expect:
// 100-continue) is told so.
TEST(ServeHttpRequest, StopsAtTheEndOfTheHeadBeforeTheBody)
{
    HttpLimits limits = smallLimits();
    RequestReader reader(limits);
    std::string_view head = "POST /s HTTP/1.1\r\nExpect: 100-Continue\r\nContent-Length: 4\r\n\r\nbo";
    EXPECT_FALSE(reader.begun());
    // The call returns at the blank line although two body bytes are already there; they stay in
    // the view, which the next call passes in again.
    EXPECT_EQ(reader.read(head), Stage::body);
    EXPECT_TRUE(reader.begun());
    EXPECT_EQ(head, "bo");
    EXPECT_TRUE(reader.request().expectsContinue);
    // Header names are found regardless of case, and the value comes back as text.
    EXPECT_EQ(reader.request().header("content-length"), "4");
    // Two of the four announced bytes are in, so the body is still open.
    EXPECT_EQ(reader.read(head), Stage::body);
    std::string_view rest = "dyGET";
    // Only the two missing bytes are taken; GET belongs to the next request.
    EXPECT_EQ(reader.read(rest), Stage::done);
    EXPECT_EQ(reader.request().body, "body");
    EXPECT_EQ(rest, "GET");
    // One reader serves request after request on a connection, and reset() makes it ready for the
    // next.
    reader.reset();
    EXPECT_FALSE(reader.begun());
    std::string_view empty = "\r\n";
    EXPECT_EQ(reader.read(empty), Stage::head);
    EXPECT_FALSE(reader.begun());  // empty lines before a request begin none
}

TEST(ServeHttpRequest, QueryValuesAreDecoded)
{
    HttpRequest request;
    // Names are decoded as well as values: %66 is f, so the fifth name reads format2. A percent
    // sign without two hexadecimal digits after it stays as written.
    request.query = "token=ab%20c+d&format=json&empty=&bare&%66ormat2=x&bad=%zz%4";
    EXPECT_EQ(request.queryValue("token"), "ab c d");
    EXPECT_EQ(request.queryValue("format"), "json");
    EXPECT_EQ(request.queryValue("empty"), "");
    EXPECT_EQ(request.queryValue("bare"), "");
    EXPECT_EQ(request.queryValue("format2"), "x");
    EXPECT_EQ(request.queryValue("bad"), "%zz%4");
    // A name that is absent gives nullopt, unlike a bare or empty one, which gives an empty
    // string.
    EXPECT_EQ(request.queryValue("missing"), std::nullopt);
}

}  // namespace
