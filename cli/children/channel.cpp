/*
 * Builds framed records and picks them out again from a byte stream that other writers may share.
 * The writing side lays out key, kind, length, payload and key in one buffer. The reading side
 * gathers bytes through feed, and next then searches them for the key and sorts them into records
 * and other bytes. Call next until it returns nothing before takeOther with end set, which hands
 * out whatever is still buffered, whole records included.
 */
#include "cli/children/channel.h"

#include <cstring>

namespace cli::children {

namespace {

void putLength(char *to, uint32_t length)
{
    // Shifts make the order independent of the machine's: 258 is written as 2, 1, 0, 0.
    for (int i = 0; i < 4; ++i) to[i] = static_cast<char>((length >> (8 * i)) & 0xFF);
}

uint32_t lengthAt(const char *from)
{
    uint32_t length = 0;
    // Without the cast to unsigned char, a byte from 0x80 up could extend its sign over the higher
    // bits.
    for (int i = 0; i < 4; ++i) length |= static_cast<uint32_t>(static_cast<unsigned char>(from[i])) << (8 * i);
    return length;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    // Uppercase digits are refused too; hex() writes none.
    return -1;
}

}  // namespace

std::string ChannelKey::hex() const
{
    std::string text;
    for (unsigned char byte : bytes) {
        text += "0123456789abcdef"[byte >> 4];
        text += "0123456789abcdef"[byte & 0xF];
    }
    return text;
}

std::optional<ChannelKey> ChannelKey::fromHex(std::string_view text)
{
    if (text.size() != 2 * keySize) return std::nullopt;
    ChannelKey key;
    for (size_t i = 0; i < keySize; ++i) {
        int high = hexDigit(text[2 * i]), low = hexDigit(text[2 * i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        key.bytes[i] = static_cast<unsigned char>(high << 4 | low);
    }
    return key;
}

std::string frame(const ChannelKey &key, uint8_t kind, std::string_view payload)
{
    std::string record(headerSize + payload.size() + keySize, '\0');
    frameInto(record.data(), record.size(), key, kind, payload.data(), payload.size());
    return record;
}

size_t frameInto(char *buffer, size_t capacity, const ChannelKey &key, uint8_t kind, const char *payload, size_t length)
{
    size_t total = headerSize + length + keySize;
    // A payload of 5 bytes needs 21 + 5 + 16 = 42. Nothing is written unless all of it fits.
    if (length > UINT32_MAX || total > capacity) return 0;
    std::memcpy(buffer, key.bytes.data(), keySize);
    buffer[keySize] = static_cast<char>(kind);
    putLength(buffer + keySize + 1, static_cast<uint32_t>(length));
    // An empty payload may come with a null pointer, which memcpy must not be given.
    if (length > 0) std::memcpy(buffer + headerSize, payload, length);
    std::memcpy(buffer + headerSize + length, key.bytes.data(), keySize);
    return total;
}

RecordReader::RecordReader(const ChannelKey &key, size_t largestPayload) : key_(key), largest_(largestPayload) {}

std::string_view RecordReader::keyView() const { return {reinterpret_cast<const char *>(key_.bytes.data()), keySize}; }

void RecordReader::feed(std::string_view bytes)
{
    // What was handed out goes before more comes, once it is much of the buffer.
    if (start_ > 0 && start_ >= buffer_.size() / 2) {
        buffer_.erase(0, start_);
        start_ = 0;
    }
    buffer_.append(bytes);
}

std::optional<Record> RecordReader::next()
{
    for (;;) {
        std::string_view left = std::string_view(buffer_).substr(start_);
        size_t at = left.find(keyView());
        if (at == std::string_view::npos) {
            // The last bytes may be the start of a key still coming.
            size_t keep = std::min(left.size(), keySize - 1);
            // Of 40 bytes without a key, 25 go out and 15 stay, one short of a whole key.
            other_.append(left.substr(0, left.size() - keep));
            start_ += left.size() - keep;
            return std::nullopt;
        }
        other_.append(left.substr(0, at));
        start_ += at;
        left = left.substr(at);
        if (left.size() < headerSize) return std::nullopt;
        uint32_t length = lengthAt(left.data() + keySize + 1);
        size_t total = headerSize + size_t{length} + keySize;
        // Checked before waiting for the rest, or a false length would hold up the records behind
        // it. Only one byte is given up, so a key starting within the skipped record is still
        // found.
        if (length > largest_) {
            other_ += left[0];
            ++start_;
            continue;
        }
        if (left.size() < total) return std::nullopt;
        if (left.substr(headerSize + length, keySize) != keyView()) {
            other_ += left[0];
            ++start_;
            continue;
        }
        Record record{static_cast<uint8_t>(left[keySize]), std::string(left.substr(headerSize, length))};
        // Passes the closing key too, so that it is not taken for the next record's opening one.
        start_ += total;
        return record;
    }
}

std::string RecordReader::takeOther(bool end)
{
    if (end) {
        other_.append(std::string_view(buffer_).substr(start_));
        buffer_.clear();
        start_ = 0;
    }
    std::string taken;
    taken.swap(other_);
    return taken;
}

}  // namespace cli::children
