// The records a child process sends the program, and the program its child,
// framed so that nothing else written on the same descriptor (a module that
// writes on every descriptor it finds, or prints where the records go)
// passes for a record by accident. A record is
//
//   KEY  KIND  LENGTH  PAYLOAD  KEY
//
// KEY the run's key (16 random bytes, the same at both ends), KIND one byte,
// LENGTH the payload's length in 4 bytes, least significant first. Bytes
// outside records are handed out as they are, never read as records: on a
// child's channel they are what the module wrote there. A deliberately
// malicious module can read the key from its process's memory and forge
// records; nothing else can.
//
// Plain C++ without the system's calls: the Windows build of the validating
// host writes these records too.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace cli::children {

constexpr size_t keySize = 16;
// The header before a payload: key, kind and length.
constexpr size_t headerSize = keySize + 1 + 4;

struct ChannelKey {
    std::array<unsigned char, keySize> bytes{};

    // As 32 lowercase hexadecimal digits, for a child given it on its command line.
    std::string hex() const;
    static std::optional<ChannelKey> fromHex(std::string_view text);
};

// The whole record, ready to be written in one go.
std::string frame(const ChannelKey &key, uint8_t kind, std::string_view payload);

// The same into a buffer of the caller's, without the heap (for a fault
// handler); the record's length, or 0 when it does not fit.
size_t frameInto(char *buffer, size_t capacity, const ChannelKey &key, uint8_t kind, const char *payload,
                 size_t length);

struct Record {
    uint8_t kind = 0;
    std::string payload;
};

// Takes the bytes read from a channel as they come and hands out the whole
// records among them, and apart the bytes that are no record. A record
// whose closing key is not where its length says (bytes of another writer
// inside it) is no record: its bytes are handed out as other bytes, and
// reading goes on at the next key.
class RecordReader {
public:
    explicit RecordReader(const ChannelKey &key, size_t largestPayload = size_t{1} << 30);

    void feed(std::string_view bytes);
    // The next whole record, if one has come.
    std::optional<Record> next();
    // The bytes found to be no record since the last call; with end, also
    // those held back in case a record starts there (the channel has closed).
    std::string takeOther(bool end = false);

private:
    ChannelKey key_;
    size_t largest_;
    std::string buffer_;
    size_t start_ = 0;  // where the bytes not yet handed out begin
    std::string other_;

    std::string_view keyView() const;
};

}  // namespace cli::children
