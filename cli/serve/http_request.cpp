/*
 * Reads HTTP/1.x requests out of bytes that arrive in pieces of any size, and ends with a request
 * or a refusal and its status. The caller passes its input to read() repeatedly; what is used is
 * cut off its front, and unfinished lines wait in the reader between calls. stage_ steers: head
 * leads to body or done, body to done, and either to refused. readHead gathers the head, parseHead
 * fills request_ and settles how the body is measured, and readBody or readChunked appends the
 * body. After done or refused, reset() must come before the next request.
 */
#include "cli/serve/http_request.h"

#include <algorithm>
#include <charconv>

namespace cli::serve {
namespace {

// Takes an unsigned char so that a byte past ASCII reaches isalnum as 128 to 255; a negative char
// would be undefined behaviour there.
bool isTokenChar(unsigned char c)
{
    if (std::isalnum(c)) return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(char(c)) != std::string_view::npos;
}

bool isToken(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return isTokenChar(c); });
}

// A field value's bytes: visible characters, spaces, tabs and bytes past ASCII.
bool isFieldValue(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) {
        auto u = static_cast<unsigned char>(c);
        return u == '\t' || (u >= 0x20 && u != 0x7f);
    });
}

// Spaces, control characters and DEL fail, and so do bytes past ASCII, whether char is signed
// (they are negative) or not (they are above 0x7f).
bool isTargetChar(char c) { return c > 0x20 && c < 0x7f; }

// The result is a view into the caller's text, so it lives only as long as that text does.
std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

std::string lower(std::string_view text)
{
    std::string out(text);
    for (char &c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// "16 MiB", "64 KiB" or "100 bytes".
std::string sizeText(size_t bytes)
{
    // Only exact multiples get a larger unit, so the limit named is never rounded: 65536 gives "64
    // KiB", 1536 gives "1536 bytes".
    if (bytes >= (size_t(1) << 20) && bytes % (size_t(1) << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
    if (bytes >= 1024 && bytes % 1024 == 0) return std::to_string(bytes >> 10) + " KiB";
    return std::to_string(bytes) + " bytes";
}

// A header's value as the words of a message quote it: printable, and short.
std::string quoted(std::string_view value)
{
    std::string out = "\"";
    // A double quote becomes "?" too, so the closing quote of the message is unambiguous. Of a
    // 45-byte value, 40 characters and "..." are shown.
    for (char c : value.substr(0, 40)) out += (c >= 0x20 && c < 0x7f && c != '"') ? c : '?';
    return out + (value.size() > 40 ? "...\"" : "\"");
}

// Whether the comma-separated list of a header holds the token given (lower case).
bool listHolds(std::string_view list, std::string_view token)
{
    while (true) {
        size_t comma = list.find(',');
        // Case and the blanks around an item don't count: for "keep-alive, Close" and the token
        // "close", the second item matches. Without a comma, substr takes the whole rest.
        if (lower(trimmed(list.substr(0, comma))) == token) return true;
        if (comma == std::string_view::npos) return false;
        list.remove_prefix(comma + 1);
    }
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decodes a name or value of a query: "a%20b+c" gives "a b c". A "%" without two hexadecimal
// digits after it stays as it is, so decoding can't fail.
std::string percentDecoded(std::string_view text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() && hexDigit(text[i + 1]) >= 0 && hexDigit(text[i + 2]) >= 0) {
            out += char(hexDigit(text[i + 1]) * 16 + hexDigit(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The lines of a head, each without its line end.
std::vector<std::string_view> headLines(std::string_view head)
{
    std::vector<std::string_view> lines;
    while (!head.empty()) {
        size_t end = head.find('\n');
        std::string_view line = head.substr(0, end);
        // Only one carriage return is taken off, the one of the line end; parseHead refuses a line
        // that still holds another.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        head.remove_prefix(end + 1);
    }
    return lines;
}

}  // namespace

// Compares exactly, and parseHead stores names in lower case, so the name asked for must be lower
// case. The first match wins; the view points into headers.
std::optional<std::string_view> HttpRequest::header(std::string_view name) const
{
    for (const auto &[key, value] : headers)
        if (key == name) return std::string_view(value);
    return std::nullopt;
}

std::optional<std::string> HttpRequest::queryValue(std::string_view name) const
{
    std::string_view rest = query;
    while (!rest.empty()) {
        size_t amp = rest.find('&');
        std::string_view pair = rest.substr(0, amp);
        size_t equals = pair.find('=');
        // The pair is split at "=" before decoding, so an encoded "%3D" or "%26" stays part of its
        // name or value. A name without "=" gives an empty string, which differs from nullopt for
        // a name that is absent.
        if (percentDecoded(pair.substr(0, equals)) == name)
            return equals == std::string_view::npos ? std::string() : percentDecoded(pair.substr(equals + 1));
        if (amp == std::string_view::npos) break;
        rest.remove_prefix(amp + 1);
    }
    return std::nullopt;
}

// Clears what one request left behind, so that the next on the same connection starts from
// nothing. The caller's input isn't touched: bytes after the last request are still there to be
// read.
void RequestReader::reset()
{
    stage_ = Stage::head;
    begun_ = false;
    head_.clear();
    headScanned_ = 0;
    request_ = HttpRequest();
    refusal_ = HttpRefusal();
    chunked_ = false;
    bodyLeft_ = 0;
    chunk_ = Chunk::size;
    line_.clear();
    trailerBytes_ = 0;
}

void RequestReader::refuse(int status, std::string what)
{
    stage_ = Stage::refused;
    refusal_ = HttpRefusal{status, std::move(what)};
}

RequestReader::Stage RequestReader::read(std::string_view &input)
{
    if (stage_ == Stage::head) {
        readHead(input);
        // Returns even when body bytes are already in the input; they wait for the next call,
        // which finds the stage at body.
        if (stage_ != Stage::head) return stage_;  // the head has come: the server looks at it first
    }
    if (stage_ == Stage::body) readBody(input);
    return stage_;
}

void RequestReader::readHead(std::string_view &input)
{
    // Empty lines before a request are passed over.
    while (head_.empty() && !input.empty() && (input.front() == '\r' || input.front() == '\n')) input.remove_prefix(1);
    if (input.empty()) return;
    begun_ = true;
    size_t before = head_.size();
    // Takes at most one byte past the limit, enough to show that it was passed while bounding the
    // memory held. With a limit of 65536 and 65000 bytes held, up to 537 more are taken.
    head_.append(input.substr(0, limits_.headBytes + 1 - std::min(before, limits_.headBytes + 1)));
    for (size_t i = headScanned_; i < head_.size(); ++i) {
        if (head_[i] != '\n') continue;
        size_t end = 0;
        // The head ends at a line end followed by an empty line, and a bare "\n" counts as a line
        // end just as "\r\n" does.
        if (i + 1 < head_.size() && head_[i + 1] == '\n') end = i + 2;
        if (i + 2 < head_.size() && head_[i + 1] == '\r' && head_[i + 2] == '\n') end = i + 3;
        if (end == 0) continue;
        // end counts from the start of head_, but the first "before" bytes came from earlier calls
        // and have left the input already. What follows the head, a body or another request, stays
        // in the input.
        input.remove_prefix(end - before);
        head_.resize(end);
        parseHead();
        return;
    }
    input.remove_prefix(head_.size() - before);
    // The end sought is at most three bytes, "\n\r\n", so the next scan goes back two. A head cut
    // after "\n\r" is thus still recognised when the last "\n" comes, without scanning it all
    // again.
    headScanned_ = head_.size() >= 2 ? head_.size() - 2 : 0;
    // Tested before the size of the head, so that an endless first line is answered 414 and not
    // 431.
    if (head_.size() > limits_.lineBytes && head_.find('\n') == std::string::npos)
        refuse(414, "the address is longer than " + sizeText(limits_.lineBytes));
    else if (head_.size() > limits_.headBytes)
        refuse(431, "the request's header is larger than " + sizeText(limits_.headBytes));
}

void RequestReader::parseHead()
{
    std::vector<std::string_view> lines = headLines(head_);
    for (std::string_view line : lines)
        if (line.find('\r') != std::string_view::npos)
            return refuse(400, "a line of the request's header holds a carriage return");
    std::string_view line = lines.front();
    // Needed besides the test in readHead, which a long line escapes when its line end comes in
    // the same piece.
    if (line.size() > limits_.lineBytes)
        return refuse(414, "the address is longer than " + sizeText(limits_.lineBytes));
    // Without any space both are npos: first + 1 wraps to 0 and the second search finds nothing
    // either. Target and version are then empty, and the line is refused below.
    size_t first = line.find(' '), second = line.find(' ', first + 1);
    std::string_view method = line.substr(0, first);
    std::string_view target = first == std::string_view::npos ? "" : line.substr(first + 1, second - first - 1);
    // Everything after the second space, so a further space ends up in the version and makes it
    // fail.
    std::string_view version = second == std::string_view::npos ? "" : line.substr(second + 1);
    if (!isToken(method) || target.empty() || !std::all_of(target.begin(), target.end(), isTargetChar))
        return refuse(400, "the request line is not a method, a path and a version (GET /api/meta HTTP/1.1)");
    if (target.front() != '/')
        return refuse(400, "the request names " + quoted(target) + ", not a path of this server (/api/meta)");
    if (version != "HTTP/1.1" && version != "HTTP/1.0") {
        // A well-formed but other version, such as "HTTP/2.0", gets 505; "HTTP/2" has not the
        // eight characters and gets 400.
        bool http = version.size() == 8 && version.starts_with("HTTP/") && std::isdigit(version[5]) &&
                    version[6] == '.' && std::isdigit(version[7]);
        if (http) return refuse(505, quoted(version) + " is not spoken here: HTTP/1.1 or HTTP/1.0");
        return refuse(400, "the request line is not a method, a path and a version (GET /api/meta HTTP/1.1)");
    }
    request_.method = std::string(method);
    // The path is kept as sent, percent signs included; the query is decoded only when queryValue
    // is asked.
    size_t question = target.find('?');
    request_.path = std::string(target.substr(0, question));
    request_.query = question == std::string_view::npos ? "" : std::string(target.substr(question + 1));
    request_.minorVersion = version.back() - '0';

    // Header lines, up to the empty line that ends the head.
    for (size_t i = 1; i < lines.size() && !lines[i].empty(); ++i) {
        std::string_view header = lines[i];
        if (request_.headers.size() == limits_.headerLines)
            return refuse(431, "the request has more than " + std::to_string(limits_.headerLines) + " header lines");
        if (header.front() == ' ' || header.front() == '\t')
            return refuse(400, "a header line goes on from the line before it (folding), which HTTP/1.1 refuses");
        size_t colon = header.find(':');
        std::string_view name = header.substr(0, colon);
        // Since a space is no token character, "Host : x" is refused, as is a line that begins
        // with its colon.
        if (colon == std::string_view::npos || !isToken(name))
            return refuse(400, "the header line " + quoted(header) + " is not a name, a colon and a value");
        std::string_view value = trimmed(header.substr(colon + 1));
        if (!isFieldValue(value)) return refuse(400, "the header " + std::string(name) + " holds a control character");
        request_.headers.emplace_back(lower(name), std::string(value));
    }

    // header() gives the first match only, so a repeated header that decides the host or the
    // body's length must be refused before it is looked up.
    auto count = [&](std::string_view name) {
        return std::count_if(request_.headers.begin(), request_.headers.end(),
                             [&](const auto &header) { return header.first == name; });
    };
    if (count("host") > 1) return refuse(400, "the request has two Host headers; it names its host once");
    if (count("content-length") > 1) return refuse(400, "the request has two Content-Length headers");
    if (count("transfer-encoding") > 1) return refuse(400, "the request has two Transfer-Encoding headers");

    std::optional<std::string_view> length = request_.header("content-length");
    std::optional<std::string_view> coding = request_.header("transfer-encoding");
    if (length && coding)
        return refuse(400, "the request has both Content-Length and Transfer-Encoding; a body is sent one way");
    if (coding) {
        // The whole value is compared, so a list such as "gzip, chunked" is refused as well.
        if (lower(*coding) != "chunked")
            return refuse(501,
                          "Transfer-Encoding: " + quoted(*coding) + " is not read; send the body chunked or whole");
        chunked_ = true;
    }
    if (length) {
        // Checked by hand so that signs, blanks and lists like "5, 5" fail; from_chars alone would
        // stop at the comma and report success.
        bool digits = !length->empty() &&
                      std::all_of(length->begin(), length->end(), [](char c) { return c >= '0' && c <= '9'; });
        if (!digits) return refuse(400, "Content-Length: " + quoted(*length) + " is not a number of bytes");
        uint64_t bytes = 0;
        auto [end, error] = std::from_chars(length->data(), length->data() + length->size(), bytes);
        // After the digit check the only error left is overflow. It leaves bytes at 0, so the
        // error must be tested along with the value.
        if (error != std::errc() || bytes > limits_.bodyBytes)
            return refuse(413, "the body is larger than " + sizeText(limits_.bodyBytes));
        bodyLeft_ = bytes;
    }
    // HTTP/1.1 keeps the connection unless told "close"; HTTP/1.0 closes it unless told
    // "keep-alive".
    if (std::optional<std::string_view> connection = request_.header("connection"))
        request_.keepAlive =
            request_.minorVersion == 1 ? !listHolds(*connection, "close") : listHolds(*connection, "keep-alive");
    else
        request_.keepAlive = request_.minorVersion == 1;
    if (std::optional<std::string_view> expect = request_.header("expect")) {
        if (lower(*expect) != "100-continue")
            return refuse(417, "Expect: " + quoted(*expect) + " is not met here; only 100-continue is");
        request_.expectsContinue = true;
    }
    // A Content-Length of 0 is done at once, like no length at all. A chunked body always has at
    // least its last chunk to read.
    stage_ = chunked_ || bodyLeft_ > 0 ? Stage::body : Stage::done;
}

// Adds to line until its "\n" comes, and returns true once it has, with the line end removed. On
// false the caller keeps line and calls again with more input. At most limit + 1 bytes are held,
// so a caller sees an overlong line by its size.
bool RequestReader::takeLine(std::string_view &input, std::string &line, size_t limit)
{
    size_t end = input.find('\n');
    size_t take =
        std::min(end == std::string_view::npos ? input.size() : end, limit + 1 - std::min(line.size(), limit + 1));
    line.append(input.substr(0, take));
    input.remove_prefix(take);
    if (input.empty() || input.front() != '\n') return false;
    input.remove_prefix(1);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

void RequestReader::readBody(std::string_view &input)
{
    if (chunked_) return readChunked(input);
    // Never takes more than is left of the body, so bytes of a following request remain in the
    // input.
    size_t take = static_cast<size_t>(std::min<uint64_t>(bodyLeft_, input.size()));
    request_.body.append(input.substr(0, take));
    input.remove_prefix(take);
    bodyLeft_ -= take;
    if (bodyLeft_ == 0) stage_ = Stage::done;
}

// chunk: its size in hexadecimal (and extensions after ";"), a line end,
// the bytes, a line end; the last chunk has size 0, and trailer lines
// follow up to an empty line.
void RequestReader::readChunked(std::string_view &input)
{
    constexpr size_t sizeLineBytes = 1024;
    // Each pass handles one part of a chunk, and chunk_, line_ and bodyLeft_ hold the place when
    // the input runs out in the middle of one.
    while (stage_ == Stage::body && !input.empty()) {
        switch (chunk_) {
        case Chunk::size: {
            bool whole = takeLine(input, line_, sizeLineBytes);
            if (line_.size() > sizeLineBytes) return refuse(400, "a chunk's size line is longer than 1 KiB");
            if (!whole) return;
            std::string_view size = trimmed(std::string_view(line_).substr(0, line_.find(';')));
            uint64_t bytes = 0;
            auto [end, error] = std::from_chars(size.data(), size.data() + size.size(), bytes, 16);
            // The number must fill the whole text: "0x10" stops at the "x" and is refused.
            // Overflow is let through here, because its digits are valid and 413 is the fitting
            // answer.
            if (size.empty() || end != size.data() + size.size() ||
                (error != std::errc() && error != std::errc::result_out_of_range))
                return refuse(400, "a chunk's size " + quoted(size) + " is not a hexadecimal number");
            // The room left is compared instead of a sum, which could overflow. With 10 MiB of a
            // 16 MiB limit stored, a chunk of 7 MiB is refused before its bytes are read. The
            // subtraction can't wrap, as this test keeps the body within the limit.
            if (error == std::errc::result_out_of_range || bytes > limits_.bodyBytes - request_.body.size())
                return refuse(413, "the body is larger than " + sizeText(limits_.bodyBytes));
            line_.clear();
            bodyLeft_ = bytes;
            chunk_ = bytes == 0 ? Chunk::trailer : Chunk::data;
            break;
        }
        case Chunk::data: {
            size_t take = static_cast<size_t>(std::min<uint64_t>(bodyLeft_, input.size()));
            request_.body.append(input.substr(0, take));
            input.remove_prefix(take);
            bodyLeft_ -= take;
            if (bodyLeft_ == 0) chunk_ = Chunk::dataEnd;
            break;
        }
        case Chunk::dataEnd: {
            bool whole = takeLine(input, line_, 1);
            // A lone "\r" is let through because its "\n" may come only with the next input.
            if (!line_.empty() && line_ != "\r") return refuse(400, "a chunk is longer than its size says");
            if (!whole) return;
            chunk_ = Chunk::size;
            break;
        }
        case Chunk::trailer: {
            size_t before = input.size();
            bool whole = takeLine(input, line_, limits_.headBytes);
            // Counts what was used over all trailer lines, line ends included, so that many short
            // lines meet the limit as one long line does. The lines themselves are dropped.
            trailerBytes_ += before - input.size();
            if (trailerBytes_ > limits_.headBytes)
                return refuse(431, "the request's trailer is larger than " + sizeText(limits_.headBytes));
            if (!whole) return;
            // Read before line_ is cleared for the next trailer line; an empty line ends the body.
            bool last = line_.empty();
            line_.clear();
            if (last) stage_ = Stage::done;
            break;
        }
        }
    }
}

}  // namespace cli::serve
