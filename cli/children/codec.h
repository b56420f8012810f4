// The payload of a record: numbers, texts and arrays of them, one after
// another, numbers least significant byte first. The reading side trusts
// nothing of what it reads: a count is checked against the bytes left
// before anything is allocated for it, and reading past the end throws.
//
// Plain C++: the Windows build of the validating host writes payloads too.
#pragma once

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace cli::children {

// A payload that does not hold what its kind says it holds.
class PayloadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Encoder {
public:
    template <typename Number>
        requires std::is_arithmetic_v<Number>
    Encoder &put(Number value)
    {
        char raw[sizeof(Number)];
        std::memcpy(raw, &value, sizeof(Number));
        bytes_.append(raw, sizeof(Number));
        return *this;
    }
    Encoder &put(std::string_view text)
    {
        put(static_cast<uint64_t>(text.size()));
        bytes_.append(text);
        return *this;
    }
    Encoder &put(const std::string &text) { return put(std::string_view(text)); }
    Encoder &put(const char *text) { return put(std::string_view(text)); }
    template <typename Number>
        requires std::is_arithmetic_v<Number>
    Encoder &put(const std::vector<Number> &values)
    {
        put(static_cast<uint64_t>(values.size()));
        bytes_.append(reinterpret_cast<const char *>(values.data()), values.size() * sizeof(Number));
        return *this;
    }
    Encoder &put(const std::vector<std::string> &texts)
    {
        put(static_cast<uint64_t>(texts.size()));
        for (const std::string &text : texts) put(text);
        return *this;
    }
    // Records of plain bytes (a mesh's points and polygons), as they lie in memory.
    template <typename Plain>
        requires(std::is_trivially_copyable_v<Plain> && !std::is_arithmetic_v<Plain>)
    Encoder &putPlain(const std::vector<Plain> &values)
    {
        put(static_cast<uint64_t>(values.size()));
        bytes_.append(reinterpret_cast<const char *>(values.data()), values.size() * sizeof(Plain));
        return *this;
    }
    Encoder &put(const std::vector<std::pair<uint32_t, uint32_t>> &pairs)
    {
        put(static_cast<uint64_t>(pairs.size()));
        for (const auto &[first, second] : pairs) put(first).put(second);
        return *this;
    }

    const std::string &bytes() const { return bytes_; }
    std::string take() { return std::move(bytes_); }

private:
    std::string bytes_;
};

class Decoder {
public:
    explicit Decoder(std::string_view bytes) : bytes_(bytes) {}

    template <typename Number>
        requires std::is_arithmetic_v<Number>
    Number get()
    {
        Number value;
        std::memcpy(&value, take(sizeof(Number)).data(), sizeof(Number));
        return value;
    }
    std::string text() { return std::string(take(count(1))); }
    template <typename Number>
        requires std::is_arithmetic_v<Number>
    std::vector<Number> numbers()
    {
        size_t n = count(sizeof(Number));
        std::vector<Number> values(n);
        std::string_view raw = take(n * sizeof(Number));
        if (n > 0) std::memcpy(values.data(), raw.data(), raw.size());
        return values;
    }
    template <typename Plain>
        requires(std::is_trivially_copyable_v<Plain> && !std::is_arithmetic_v<Plain>)
    std::vector<Plain> plains()
    {
        size_t n = count(sizeof(Plain));
        std::vector<Plain> values(n);
        std::string_view raw = take(n * sizeof(Plain));
        if (n > 0) std::memcpy(static_cast<void *>(values.data()), raw.data(), raw.size());
        return values;
    }
    std::vector<std::string> texts()
    {
        size_t n = count(sizeof(uint64_t));
        std::vector<std::string> values;
        values.reserve(n);
        for (size_t i = 0; i < n; ++i) values.push_back(text());
        return values;
    }
    std::vector<std::pair<uint32_t, uint32_t>> pairs()
    {
        size_t n = count(2 * sizeof(uint32_t));
        std::vector<std::pair<uint32_t, uint32_t>> values(n);
        for (auto &[first, second] : values) {
            first = get<uint32_t>();
            second = get<uint32_t>();
        }
        return values;
    }
    // A count of elements of at least elementSize bytes each, which the bytes left can hold.
    size_t count(size_t elementSize)
    {
        auto n = get<uint64_t>();
        if (elementSize > 0 && n > bytes_.size() / elementSize) throw PayloadError("a count past the payload's end");
        return static_cast<size_t>(n);
    }
    bool atEnd() const { return bytes_.empty(); }

private:
    std::string_view bytes_;

    std::string_view take(size_t size)
    {
        if (size > bytes_.size()) throw PayloadError("the payload ends too soon");
        std::string_view taken = bytes_.substr(0, size);
        bytes_.remove_prefix(size);
        return taken;
    }
};

}  // namespace cli::children
