// Memory the host hands a module to read: its records (the command
// interface, an edit session, an element's record), the lists they point
// to, and its texts.
//
// A plain block lives on the heap, one address for host and module. A
// guarded block (Host::setGuardedMemory) is the system's own pages, where
// the platform allows: the module's view of them is read-only, so that a
// write into a record or text of the host faults where it is made, while
// the host writes through a view of its own onto the same pages. What lies
// past the part the module may read (the fields a record of an older release
// lacks, or nothing: the end of a text) is an inaccessible page, so that a
// read of it faults too. When a guarded block goes, the module's view stays
// reserved and inaccessible for as long as room is left for it (a few
// thousand blocks), so that a pointer kept from it faults rather than
// reaching whatever the address is given to next.
//
// hostMemoryAt tells an address apart among the guarded blocks, for the
// fault handler of a case's process.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sim {

class HostBlock {
public:
    enum class Tail : uint8_t {
        Inaccessible,  // what lies past the readable part: neither read nor written
        Writable,      // the module's own fields of a record of the host (the panel services' user data)
    };
    enum class Views : uint8_t {
        Twin,    // a view for the host to write in at any time (a record it rewrites)
        Sealed,  // written once, through host(), before seal(); then read-only to all (a text)
    };

    HostBlock() = default;
    // bytes for the host to fill, of which the module may read the first
    // readable (rounded up to align), the rest as tail says; what names the
    // block for hostMemoryAt (a constant text). Plain heap memory unless
    // guarded; a guarded block the system refuses is plain too.
    static HostBlock make(size_t bytes, size_t readable, size_t align, bool guarded, const char *what,
                          Tail tail = Tail::Inaccessible, Views views = Views::Twin);
    ~HostBlock();
    HostBlock(HostBlock &&other) noexcept;
    HostBlock &operator=(HostBlock &&other) noexcept;
    HostBlock(const HostBlock &) = delete;
    HostBlock &operator=(const HostBlock &) = delete;

    char *host() const { return host_; }            // where the host writes
    const char *module() const { return module_; }  // what the module is handed
    template <class T>
    T *hostAs() const
    {
        return reinterpret_cast<T *>(host_);
    }
    template <class T>
    T *moduleAs() const
    {
        return reinterpret_cast<T *>(const_cast<char *>(module_));
    }
    size_t size() const { return bytes_; }
    bool guarded() const { return mapping_ != nullptr; }
    explicit operator bool() const { return host_ != nullptr; }
    // A Sealed block, once written: from now on read-only to the host too.
    void seal();

private:
    void release();
    char *host_ = nullptr;
    const char *module_ = nullptr;
    size_t bytes_ = 0;
    // The guarded pages: the module's view and, for a twin, the host's.
    char *mapping_ = nullptr;
    char *hostMapping_ = nullptr;
    size_t mappingSize_ = 0;
    size_t readableEnd_ = 0;  // offset in the mapping where the readable part ends
    const char *what_ = nullptr;
    void *range_ = nullptr;  // its entry among the guarded blocks
};

// Where an address lies among the guarded blocks, alive or gone: None,
// Readable (a byte the module may read: a write there is one into host
// memory), Beyond (past the readable part of a record or text), Gone (in a
// block that has been given back). Reads fixed storage only and takes no
// lock, so that a signal handler can ask it.
enum class HostMemoryKind : uint8_t { None, Readable, Beyond, Gone };
struct HostMemoryPlace {
    HostMemoryKind kind = HostMemoryKind::None;
    const char *what = "";  // the block's name ("a host text", "EditSession", "PointInfo", ...)
    size_t offset = 0;      // from the start of its record or text
};
HostMemoryPlace hostMemoryAt(const void *address);

}  // namespace sim
