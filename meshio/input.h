// The bytes of a mesh file as a reader takes them: from memory all at once,
// or from a file, device or pipe one block at a time, so that a file of any
// size takes one block of memory. Past the input limit reading stops with a
// LimitError; progress is reported as blocks come in.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "meshio/meshio.h"

namespace meshio::detail {

class Input {
public:
    static constexpr size_t blockSize = size_t{1} << 20;

    // Bytes in memory; throws LimitError when they are more than the limit.
    Input(std::string_view bytes, const std::string &name, const ReadOptions &options);
    // An open file descriptor, read from where it stands; size is the
    // file's size when known (a regular file), for progress and for an
    // early refusal of a file past the limit.
    Input(int descriptor, std::optional<uint64_t> size, const std::string &name, const ReadOptions &options);
    // Bytes in memory as a pipe would give them, at most piece bytes at a
    // time and their size unknown: for tests of reading across blocks.
    Input(std::string_view bytes, size_t piece, const std::string &name, const ReadOptions &options);
    ~Input();
    Input(const Input &) = delete;
    Input &operator=(const Input &) = delete;

    // The bytes at hand not read yet: p is the next one, end past the last.
    // A reader moves p forward up to end.
    const char *p = nullptr;
    const char *end = nullptr;

    // Keeps the bytes at hand [p, end) and reads more after them; false
    // when the input has no more. Throws Error for a read error, LimitError
    // past the input limit.
    bool more();
    // At least n bytes at hand (n at most blockSize / 2), unless the input
    // ends first.
    bool have(size_t n) { return static_cast<size_t>(end - p) >= n || haveSlow(n); }
    // No byte left, at hand or to come.
    bool atEnd() { return p == end && !more(); }
    // Passes over n bytes, reading more as needed; false when the input
    // ends first.
    bool skip(uint64_t n)
    {
        while (n > 0) {
            if (p == end && !more()) return false;
            size_t step = static_cast<size_t>(std::min<uint64_t>(n, static_cast<uint64_t>(end - p)));
            p += step;
            n -= step;
        }
        return true;
    }

    // The UTF-8 byte order mark a text file may begin with: at the start of
    // the input, it is passed over. True when there was one. Text in UTF-16
    // or UTF-32 is refused first (refuseWideText).
    static constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";
    bool skipByteOrderMark()
    {
        refuseWideText();
        if (offset() != 0 || !have(byteOrderMark.size()) || std::string_view(p, byteOrderMark.size()) != byteOrderMark)
            return false;
        p += byteOrderMark.size();
        return true;
    }

    // At the start of the input, text in UTF-16 or UTF-32 is refused with
    // an Error that says which: by its byte order mark, or, without one, by
    // the zero bytes around a first character of ASCII (as JSON's own
    // first texts told the encodings apart).
    void refuseWideText();

    // The offset in the input of a byte at hand (or of end).
    uint64_t offset(const char *at) const { return base_ + static_cast<uint64_t>(at - start_); }
    uint64_t offset() const { return offset(p); }

    // The size of the input when known beforehand (bytes in memory, a
    // regular file).
    std::optional<uint64_t> size() const { return size_; }
    const std::string &name() const { return name_; }
    const Limits &limits() const { return options_.limits; }
    // Reports the read as done (progress 1).
    void finish() const;

private:
    bool haveSlow(size_t n);
    size_t readSome(char *into, size_t room);
    void reportProgress() const;

    const std::string &name_;
    const ReadOptions &options_;
    int descriptor_ = -1;
    std::string_view pieces_;  // what is left of bytes given in pieces
    size_t piece_ = 0;
    std::optional<uint64_t> size_;
    std::unique_ptr<char[]> buffer_;
    const char *start_ = nullptr;  // the byte at offset base_
    uint64_t base_ = 0;
    uint64_t taken_ = 0;  // bytes read from the descriptor so far
};

// The readers of each format, on bytes from their start.
Mesh readLwo(Input &in);  // LWO2, or LWOB handed to readLwob
Mesh readLwob(Input &in);
Mesh readObj(Input &in);
Mesh readJson(Input &in);

// Bytes of a format read as a pipe would give them, in pieces of at most
// piece bytes: the same mesh or the same refusal as read at once, but for a
// FORM that claims more bytes than there are, which only the end of the
// bytes shows.
Mesh readInPieces(std::string_view bytes, Format format, size_t piece, const std::string &name,
                  const ReadOptions &options = {});

}  // namespace meshio::detail
