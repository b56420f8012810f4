#include "meshio/json_lexer.h"

#include <algorithm>

#include "meshio/text.h"

namespace meshio::detail {

JsonLexer::JsonLexer(Input &in, uint64_t nameBytes, NameFailure failName)
    : in_(in), nameBytes_(nameBytes), failName_(std::move(failName))
{
}

void JsonLexer::start()
{
    if (in_.skipByteOrderMark()) lineStart_ = Input::byteOrderMark.size();
}

std::string JsonLexer::lineAndColumn() const
{
    return "line " + std::to_string(line_) + ", column " + std::to_string(in_.offset() - lineStart_ + 1);
}

void JsonLexer::failSyntax(const std::string &what) const
{
    throw Error(in_.name() + ": " + lineAndColumn() + ": " + what);
}

void JsonLexer::failExpected(const std::string &what)
{
    const bool atEnd = in_.p == in_.end && !in_.more();
    failSyntax("expected " + what + ", found " + (atEnd ? "the end of the text" : quoted(std::string_view(in_.p, 1))));
}

size_t JsonLexer::literalLength()
{
    for (std::string_view word : {"true", "false", "null"}) {
        if (*in_.p != word[0]) continue;
        if (!in_.have(word.size()) || std::string_view(in_.p, word.size()) != word)
            failSyntax("not a JSON value (true, false or null?)");
        return word.size();
    }
    failExpected("a value");
}

JsonNumber JsonLexer::otherNumber()
{
    size_t length = 0;
    while (true) {
        const char *at = in_.p + length;
        while (at < in_.end && isNumberByte(*at)) ++at;
        length = static_cast<size_t>(at - in_.p);
        if (at < in_.end || length > longestNumber || !in_.more()) break;
    }
    const std::string_view text(in_.p, length);
    if (length > longestNumber) failSyntax("a number of more than " + std::to_string(longestNumber) + " characters");
    if (!isJsonNumber(text)) failSyntax(quoted(text) + " is not a JSON number");
    in_.p += length;
    JsonNumber number;
    number.text = text;
    if (std::optional<uint64_t> value = toWhole(text)) {
        number.digits = *value;
        number.form = JsonNumber::Whole;
    }
    return number;
}

void JsonLexer::skipMemberName()
{
    if (peek() != '"') failExpected("a member name in double quotes");
    string(StringUse::Skip);
    if (peek() != ':') failExpected("':' after the member name");
    ++in_.p;
}

void JsonLexer::skipValue()
{
    std::vector<bool> &open = open_;
    open.clear();
    while (true) {
        const JsonValue value = valueAhead();
        if (value == JsonValue::Object || value == JsonValue::Array) {
            const bool object = value == JsonValue::Object;
            ++in_.p;
            open.push_back(object);
            if (peek() != (object ? '}' : ']')) {
                if (object) skipMemberName();
                continue;
            }
            ++in_.p;
            open.pop_back();
        } else if (value == JsonValue::String) {
            string(StringUse::Skip);
        } else if (value == JsonValue::Number) {
            number();
        } else if (value == JsonValue::Literal) {
            literal();
        } else {
            failExpected("a value");
        }
        // After a value: the next one of its container, or the end of one
        // or more of them.
        while (true) {
            if (open.empty()) return;
            const int c = peek();
            const char close = open.back() ? '}' : ']';
            if (c != ',' && c != close)
                failExpected(open.back() ? "',' or '}' after a member" : "',' or ']' after an element");
            ++in_.p;
            if (c == ',') {
                if (open.back()) skipMemberName();
                break;
            }
            open.pop_back();
        }
    }
}

uint32_t JsonLexer::hex4()
{
    if (!in_.have(4)) failSyntax("a \\u escape runs past the end of the text");
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        const char c = *in_.p;
        const uint32_t digit = c >= '0' && c <= '9'   ? static_cast<uint32_t>(c - '0')
                               : c >= 'a' && c <= 'f' ? static_cast<uint32_t>(c - 'a' + 10)
                               : c >= 'A' && c <= 'F' ? static_cast<uint32_t>(c - 'A' + 10)
                                                      : 16;
        if (digit == 16) failSyntax("a \\u escape needs four hex digits");
        value = value * 16 + digit;
        ++in_.p;
    }
    return value;
}

uint32_t JsonLexer::escape()
{
    if (!in_.have(1)) failSyntax("the text ends inside a string");
    const char c = *in_.p++;
    switch (c) {
    case '"': return '"';
    case '\\': return '\\';
    case '/': return '/';
    case 'b': return '\b';
    case 'f': return '\f';
    case 'n': return '\n';
    case 'r': return '\r';
    case 't': return '\t';
    case 'u': break;
    default: in_.p -= 2; failSyntax("the escape " + quoted(std::string("\\") + c) + " is not one of JSON's");
    }
    const uint32_t unit = hex4();
    if (unit >= 0xDC00 && unit <= 0xDFFF) failSyntax("a \\u escape of a low surrogate with no high one before it");
    if (unit < 0xD800 || unit > 0xDBFF) return unit;
    if (!in_.have(2) || in_.p[0] != '\\' || in_.p[1] != 'u')
        failSyntax("a \\u escape of a high surrogate with no low one after it");
    in_.p += 2;
    const uint32_t low = hex4();
    if (low < 0xDC00 || low > 0xDFFF) failSyntax("a \\u escape of a high surrogate with no low one after it");
    return 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
}

namespace {

void appendUtf8(std::string &out, uint32_t code)
{
    auto byte = [&](uint32_t b) { out += static_cast<char>(b); };
    if (code < 0x80) {
        byte(code);
    } else if (code < 0x800) {
        byte(0xC0 | (code >> 6));
        byte(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        byte(0xE0 | (code >> 12));
        byte(0x80 | ((code >> 6) & 0x3F));
        byte(0x80 | (code & 0x3F));
    } else {
        byte(0xF0 | (code >> 18));
        byte(0x80 | ((code >> 12) & 0x3F));
        byte(0x80 | ((code >> 6) & 0x3F));
        byte(0x80 | (code & 0x3F));
    }
}

}  // namespace

void JsonLexer::keep(StringUse use, std::string_view bytes)
{
    if (use == StringUse::Name) {
        kept_.append(bytes);
        if (kept_.size() > nameBytes_) failName_(NameFault::PastLimit);
    } else if (use == StringUse::Short) {
        const size_t room = keptText - std::min(keptText, kept_.size());
        whole_ = whole_ && bytes.size() <= room;
        kept_.append(bytes.substr(0, room));
    }
}

JsonText JsonLexer::escapedString(StringUse use)
{
    kept_.clear();
    whole_ = true;
    ++in_.p;  // '"'
    while (true) {
        const char *run = in_.p;
        while (in_.p < in_.end && isPlain(*in_.p)) ++in_.p;
        keep(use, std::string_view(run, static_cast<size_t>(in_.p - run)));
        if (in_.p == in_.end) {
            if (!in_.more()) failSyntax("the text ends inside a string");
            continue;
        }
        const char c = *in_.p;
        if (c == '"') {
            ++in_.p;
            return {kept_, whole_};
        }
        if (c == '\\') {
            ++in_.p;
            const uint32_t code = escape();
            if (code == 0 && use == StringUse::Name) failName_(NameFault::HoldsNul);
            std::string bytes;
            appendUtf8(bytes, code);
            keep(use, bytes);
        } else if (static_cast<unsigned char>(c) < 0x20) {
            failSyntax("a control character (" + quoted(std::string_view(&c, 1)) +
                       ") inside a string; JSON writes it as an escape");
        } else {
            in_.have(4);
            const size_t length = utf8Length(std::string_view(in_.p, static_cast<size_t>(in_.end - in_.p)), 0);
            if (length == 0)
                failSyntax("the string is not valid UTF-8 (byte " + quoted(std::string_view(in_.p, 1)) + ")");
            keep(use, std::string_view(in_.p, length));
            in_.p += length;
        }
    }
}

}  // namespace meshio::detail
