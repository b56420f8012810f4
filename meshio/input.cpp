#include "meshio/input.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "meshio/build.h"
#include "sysdeps/files.h"

namespace meshio::detail {
namespace {

// The byte one past the limit is where the input goes past it.
[[noreturn]] void pastInputLimit(const std::string &name, const Limits &limits)
{
    throw LimitError(name + ": byte " + std::to_string(limits[Limits::Input]) + ": " + pastLimit(limits, Limits::Input),
                     Limits::Input);
}

}  // namespace

Input::Input(std::string_view bytes, const std::string &name, const ReadOptions &options)
    : name_(name), options_(options), size_(bytes.size())
{
    if (bytes.size() > options.limits[Limits::Input]) pastInputLimit(name, options.limits);
    p = start_ = bytes.data();
    end = bytes.data() + bytes.size();
}

Input::Input(int descriptor, std::optional<uint64_t> size, const std::string &name, const ReadOptions &options)
    : name_(name), options_(options), descriptor_(descriptor), size_(size), buffer_(new char[blockSize])
{
    if (size && *size > options.limits[Limits::Input]) {
        throw LimitError(name + ": the file is " + std::to_string(*size) + " bytes, more than " +
                             std::to_string(options.limits[Limits::Input]) + ", the limit on input",
                         Limits::Input);
    }
    p = end = start_ = buffer_.get();
}

Input::Input(std::string_view bytes, size_t piece, const std::string &name, const ReadOptions &options)
    : name_(name), options_(options), pieces_(bytes), piece_(std::max<size_t>(piece, 1)), buffer_(new char[blockSize])
{
    p = end = start_ = buffer_.get();
}

Input::~Input() = default;

size_t Input::readSome(char *into, size_t room)
{
    if (descriptor_ < 0) {
        size_t got = std::min({room, piece_, pieces_.size()});
        std::memcpy(into, pieces_.data(), got);
        pieces_.remove_prefix(got);
        return got;
    }
    std::ptrdiff_t got = sysdeps::readSome(descriptor_, into, room);
    if (got < 0) {
        throw Error(name_ + ": byte " + std::to_string(offset(end)) +
                    ": cannot read the file: " + std::strerror(errno));
    }
    return static_cast<size_t>(got);
}

bool Input::more()
{
    if (!buffer_) return false;  // bytes in memory, all at hand from the start
    size_t kept = static_cast<size_t>(end - p);
    base_ = offset(p);
    std::memmove(buffer_.get(), p, kept);
    p = start_ = buffer_.get();
    end = p + kept;
    const uint64_t limit = limits()[Limits::Input];
    // One byte past the limit is enough to know that the input goes past it;
    // at the largest limit there is no byte past it to ask for.
    uint64_t left = limit - std::min(limit, taken_);
    uint64_t wanted = left == UINT64_MAX ? left : left + 1;
    size_t room = static_cast<size_t>(std::min<uint64_t>(blockSize - kept, wanted));
    size_t got = room == 0 ? 0 : readSome(buffer_.get() + kept, room);
    taken_ += got;
    if (taken_ > limit) pastInputLimit(name_, limits());
    end += got;
    reportProgress();
    return got > 0;
}

bool Input::haveSlow(size_t n)
{
    while (static_cast<size_t>(end - p) < n)
        if (!more()) return false;
    return true;
}

void Input::reportProgress() const
{
    if (options_.progress && size_ && *size_ > 0)
        options_.progress(std::min(1.0, static_cast<double>(taken_) / static_cast<double>(*size_)));
}

void Input::finish() const
{
    if (options_.progress) options_.progress(1.0);
}

namespace {

// The encoding of text that starts with these bytes, when it is UTF-16 or
// UTF-32; nullptr for anything else.
const char *wideEncoding(std::string_view start)
{
    auto at = [&](size_t i) { return i < start.size() ? static_cast<int>(static_cast<uint8_t>(start[i])) : -1; };
    bool four = start.size() >= 4;
    if (four && at(0) == 0 && at(1) == 0 && at(2) == 0xFE && at(3) == 0xFF)
        return "UTF-32 (big-endian, by its byte order mark)";
    if (four && at(0) == 0xFF && at(1) == 0xFE && at(2) == 0 && at(3) == 0)
        return "UTF-32 (little-endian, by its byte order mark)";
    if (at(0) == 0xFE && at(1) == 0xFF) return "UTF-16 (big-endian, by its byte order mark)";
    if (at(0) == 0xFF && at(1) == 0xFE) return "UTF-16 (little-endian, by its byte order mark)";
    if (four && at(0) == 0 && at(1) == 0 && at(2) == 0 && at(3) > 0) return "UTF-32 (big-endian)";
    if (four && at(0) > 0 && at(1) == 0 && at(2) == 0 && at(3) == 0) return "UTF-32 (little-endian)";
    if (four && at(0) == 0 && at(1) > 0 && at(2) == 0 && at(3) > 0) return "UTF-16 (big-endian)";
    if (four && at(0) > 0 && at(1) == 0 && at(2) > 0 && at(3) == 0) return "UTF-16 (little-endian)";
    return nullptr;
}

}  // namespace

void Input::refuseWideText()
{
    if (offset() != 0) return;
    have(4);
    if (const char *encoding = wideEncoding(std::string_view(p, std::min<size_t>(4, static_cast<size_t>(end - p))))) {
        throw Error(name_ + ": the file is text in " + encoding +
                    "; only UTF-8 (or ASCII) text is read: save it as UTF-8");
    }
}

Mesh readInPieces(std::string_view bytes, Format format, size_t piece, const std::string &name,
                  const ReadOptions &options)
{
    Input in(bytes, piece, name, options);
    switch (format) {
    case Format::Lwo: return readLwo(in);
    case Format::Json: return readJson(in);
    case Format::Obj: break;
    }
    return readObj(in);
}

}  // namespace meshio::detail
