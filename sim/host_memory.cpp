// Host memory, on the heap or in guarded pages.
#include "sim/host_memory.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <new>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace sim {

namespace {

// The guarded blocks, alive and gone, for hostMemoryAt: a fixed table, so
// that a signal handler reads it without allocating. A block that finds no
// slot free is plain heap memory instead.
struct GuardedRange {
    std::atomic<uintptr_t> start{0};        // first byte of the module's view; 0: free slot
    std::atomic<uintptr_t> end{0};          // one past its last byte
    std::atomic<uintptr_t> recordStart{0};  // first byte of the record or text
    std::atomic<uintptr_t> readableEnd{0};  // one past the last byte the module may read
    std::atomic<const char *> what{nullptr};
    // Set while start stays filled in, so a gone block's addresses are still found by hostMemoryAt
    // and told apart from live ones.
    std::atomic<bool> gone{false};
};
constexpr size_t maxRanges = 16384;
GuardedRange ranges[maxRanges];

// The views of gone blocks kept reserved, oldest first: a ring, the oldest
// given back to the system when a new one needs its place.
constexpr size_t maxGone = 4096;
// A null range marks a place of the ring that has not been used yet.
struct GoneView {
    GuardedRange *range = nullptr;
    char *address = nullptr;
    size_t size = 0;
};
GoneView goneViews[maxGone];
// The place to fill next, which is also that of the oldest view once the ring has gone round.
size_t goneNext = 0;
std::mutex rangesLock;  // taken by the host's own calls only, never by hostMemoryAt

// A free slot, looked for from where the last was found. A slot is
// claimed with a start of 1 until it is filled in.
GuardedRange *claimRange()
{
    // A starting point for the search and nothing more: a stale value costs a longer walk, not a
    // wrong slot, so relaxed order is enough.
    static std::atomic<size_t> hint{0};
    const size_t from = hint.load(std::memory_order_relaxed);
    for (size_t i = 0; i < maxRanges; ++i) {
        GuardedRange &range = ranges[(from + i) % maxRanges];
        uintptr_t expected = 0;
        // The plain load passes over taken slots cheaply. The exchange settles a race: of two
        // callers that both saw 0, one stores the 1 and the other walks on.
        if (range.start.load(std::memory_order_relaxed) == 0 &&
            range.start.compare_exchange_strong(expected, 1, std::memory_order_acq_rel)) {
            hint.store((from + i + 1) % maxRanges, std::memory_order_relaxed);
            return &range;
        }
    }
    return nullptr;
}

// The step must not be 0. With a step of 4096, 4097 becomes 8192, 4096 stays as it is and 0 stays
// 0.
size_t roundUp(size_t value, size_t step) { return (value + step - 1) / step * step; }

#ifdef _WIN32
size_t pageSize()
{
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwPageSize;
}
size_t reserveGranularity()
{
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwAllocationGranularity;
}

// The module's view and, for a twin, the host's, of the same fresh pages.
bool mapViews(size_t size, bool twin, char *&moduleView, char *&hostView)
{
    // With no file behind it, the section is backed by the paging file and starts zeroed. The size
    // is passed as two 32-bit halves, high half first.
    HANDLE section =
        CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE,
                           static_cast<DWORD>(static_cast<uint64_t>(size) >> 32), static_cast<DWORD>(size), nullptr);
    if (section == nullptr) return false;
    moduleView = static_cast<char *>(MapViewOfFile(section, FILE_MAP_WRITE, 0, 0, size));
    hostView = moduleView != nullptr && twin ? static_cast<char *>(MapViewOfFile(section, FILE_MAP_WRITE, 0, 0, size))
                                             : moduleView;
    // The views keep the section alive, so the handle is not needed beyond this point.
    CloseHandle(section);
    if (moduleView != nullptr && hostView != nullptr) return true;
    // Reached with a module view when the second mapping failed; it is undone here so that a
    // failure leaves nothing mapped.
    if (moduleView != nullptr) UnmapViewOfFile(moduleView);
    return false;
}
void protect(char *pages, size_t bytes, bool readable, bool writable)
{
    if (bytes == 0) return;
    // VirtualProtect fails when it is given no place for the old protection, so the value is taken
    // although nothing reads it.
    DWORD before = 0;
    VirtualProtect(pages, bytes, writable ? PAGE_READWRITE : readable ? PAGE_READONLY : PAGE_NOACCESS, &before);
}
void unmapView(char *view, size_t) { UnmapViewOfFile(view); }
// Keeps the address of a view that has gone from being given out again.
bool reserveInPlace(char *view, size_t size)
{
    // A range that is still mapped cannot be reserved, so the view has to go first.
    UnmapViewOfFile(view);
    return VirtualAlloc(view, roundUp(size, reserveGranularity()), MEM_RESERVE, PAGE_NOACCESS) == view;
}
// MEM_RELEASE requires a size of 0 and the base address of the reservation; it frees the whole of
// it.
void releaseReserved(char *view, size_t) { VirtualFree(view, 0, MEM_RELEASE); }
#else
size_t pageSize() { return static_cast<size_t>(sysconf(_SC_PAGESIZE)); }

bool mapViews(size_t size, bool twin, char *&moduleView, char *&hostView)
{
    // A sealed block is written and read through one view, so private anonymous pages do and no
    // descriptor is opened.
    if (!twin) {
        void *pages = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (pages == MAP_FAILED) return false;
        moduleView = hostView = static_cast<char *>(pages);
        return true;
    }
    // Two shared mappings of one memory file show the same pages, which is how the host's writes
    // reach the module's read-only view.
    int memory = memfd_create("wextools host memory", MFD_CLOEXEC);
    if (memory < 0) return false;
    bool mapped = false;
    if (ftruncate(memory, static_cast<off_t>(size)) == 0) {
        void *module = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, memory, 0);
        void *host =
            module == MAP_FAILED ? MAP_FAILED : mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, memory, 0);
        if (host != MAP_FAILED) {
            moduleView = static_cast<char *>(module);
            hostView = static_cast<char *>(host);
            mapped = true;
        } else if (module != MAP_FAILED) {
            munmap(module, size);
        }
    }
    // The mappings hold the memory file open by themselves; the descriptor is closed on success
    // and failure alike.
    close(memory);
    return mapped;
}
void protect(char *pages, size_t bytes, bool readable, bool writable)
{
    if (bytes == 0) return;
    mprotect(pages, bytes, writable ? PROT_READ | PROT_WRITE : readable ? PROT_READ : PROT_NONE);
}
void unmapView(char *view, size_t size) { munmap(view, size); }
bool reserveInPlace(char *view, size_t size)
{
    // MAP_FIXED replaces the old mapping in a single step, so there is no moment at which the
    // address could be handed to another mapping.
    return mmap(view, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED | MAP_NORESERVE, -1, 0) == view;
}
void releaseReserved(char *view, size_t size) { munmap(view, size); }
#endif

// Keeps a gone view reserved, in the place of the oldest kept when the ring is full.
void keepGone(GuardedRange *range, char *view, size_t size)
{
    std::lock_guard<std::mutex> lock(rangesLock);
    GoneView &slot = goneViews[goneNext];
    goneNext = (goneNext + 1) % maxGone;
    // Until its place in the ring is needed, a gone block holds both its address space and its
    // slot in ranges. Both are given up here, and claimRange can hand the slot out again.
    if (slot.range != nullptr) {
        releaseReserved(slot.address, slot.size);
        slot.range->start.store(0, std::memory_order_release);
    }
    slot = {range, view, size};
}

}  // namespace

HostBlock HostBlock::make(size_t bytes, size_t readable, size_t align, bool guarded, const char *what, Tail tail,
                          Views views)
{
    HostBlock block;
    block.bytes_ = bytes;
    block.what_ = what;
    // The record is laid so that its readable part ends on a page boundary. Rounding that part up
    // to align keeps the record's start aligned as well, for an align that divides the page size.
    const size_t readableBytes = roundUp(readable, align);
    GuardedRange *range = guarded ? claimRange() : nullptr;
    if (range != nullptr) {
        const size_t page = pageSize();
        // Take pages of 4096, bytes 5000, readable 4100 and align 8. The readable part becomes
        // 4104, head 8192, beyond 4096 and size 12288. The record then starts at offset 4088, and
        // its readable part ends exactly at 8192, where the next page begins.
        const size_t head = roundUp(readableBytes, page);
        const size_t beyond = roundUp(bytes > readableBytes ? bytes - readableBytes : 0, page);
        // At least one page follows the readable part even when the record has nothing more, so
        // that a read past the end has a page to fault on.
        const size_t size = head + (beyond > 0 ? beyond : page);
        char *moduleView = nullptr, *hostView = nullptr;
        if (mapViews(size, views == Views::Twin, moduleView, hostView)) {
            const size_t offset = head - readableBytes;
            block.mapping_ = moduleView;
            block.hostMapping_ = hostView;
            block.mappingSize_ = size;
            block.readableEnd_ = head;
            block.range_ = range;
            block.host_ = hostView + offset;
            block.module_ = moduleView + offset;
            // A sealed block stays writable until seal(), since the host fills it through the very
            // view the module gets.
            if (views == Views::Twin) {
                protect(moduleView, head, true, false);
                protect(moduleView + head, size - head, tail == Tail::Writable, tail == Tail::Writable);
            }
            range->end.store(reinterpret_cast<uintptr_t>(moduleView + size), std::memory_order_relaxed);
            range->recordStart.store(reinterpret_cast<uintptr_t>(block.module_), std::memory_order_relaxed);
            range->readableEnd.store(reinterpret_cast<uintptr_t>(moduleView + head), std::memory_order_relaxed);
            range->what.store(what, std::memory_order_relaxed);
            range->gone.store(false, std::memory_order_relaxed);
            // Stored last, with release, and loaded first, with acquire, by hostMemoryAt: whoever
            // sees this start also sees the fields stored above.
            range->start.store(reinterpret_cast<uintptr_t>(moduleView), std::memory_order_release);
            return block;
        }
        // The system refused the pages: the claimed slot is given back, and the block is made on
        // the heap below.
        range->start.store(0, std::memory_order_release);
    }
    // A request for 0 bytes still gets an allocation, because a null host_ stands for an empty
    // block. The bytes are cleared to match the zeroed pages of a guarded block.
    const size_t plain = roundUp(bytes > 0 ? bytes : 1, alignof(std::max_align_t));
    block.host_ = static_cast<char *>(::operator new(plain, std::align_val_t{alignof(std::max_align_t)}));
    std::memset(block.host_, 0, plain);
    block.module_ = block.host_;
    return block;
}

void HostBlock::seal()
{
    // A plain block has no pages to protect and stays writable.
    if (mapping_ == nullptr) return;
    protect(mapping_, readableEnd_, true, false);
    protect(mapping_ + readableEnd_, mappingSize_ - readableEnd_, false, false);
}

void HostBlock::release()
{
    // Empty, moved from or released already: this is what makes a second call harmless.
    if (host_ == nullptr) return;
    if (mapping_ != nullptr) {
        auto *found = static_cast<GuardedRange *>(range_);
        // The host's own view of a twin is dropped outright; the module's is the one kept
        // reserved. A sealed block has a single view, which must not be unmapped here.
        if (hostMapping_ != mapping_) unmapView(hostMapping_, mappingSize_);
        if (found != nullptr && reserveInPlace(mapping_, mappingSize_)) {
            found->gone.store(true, std::memory_order_release);
            keepGone(found, mapping_, mappingSize_);
        } else {
            unmapView(mapping_, mappingSize_);
            // The address could not be kept, so the slot is freed at once and hostMemoryAt no
            // longer knows the block.
            if (found != nullptr) found->start.store(0, std::memory_order_release);
        }
    } else {
        ::operator delete(host_, std::align_val_t{alignof(std::max_align_t)});
    }
    host_ = mapping_ = hostMapping_ = nullptr;
    module_ = nullptr;
}

HostBlock::~HostBlock() { release(); }

// The member initialisers have already made this block empty, so the release() inside the
// assignment finds nothing to free.
HostBlock::HostBlock(HostBlock &&other) noexcept { *this = std::move(other); }

HostBlock &HostBlock::operator=(HostBlock &&other) noexcept
{
    if (this != &other) {
        release();
        host_ = other.host_;
        module_ = other.module_;
        bytes_ = other.bytes_;
        mapping_ = other.mapping_;
        hostMapping_ = other.hostMapping_;
        mappingSize_ = other.mappingSize_;
        readableEnd_ = other.readableEnd_;
        what_ = other.what_;
        range_ = other.range_;
        // Leaves the source empty, so that its destructor does not free what this block now owns.
        other.host_ = other.mapping_ = other.hostMapping_ = nullptr;
        other.module_ = nullptr;
    }
    return *this;
}

HostMemoryPlace hostMemoryAt(const void *address)
{
    auto at = reinterpret_cast<uintptr_t>(address);
    for (const GuardedRange &range : ranges) {
        uintptr_t start = range.start.load(std::memory_order_acquire);
        // Skips free slots (0) and those claimed but not yet filled in (1), whose other fields may
        // be left over from an earlier block.
        if (start <= 1 || at < start || at >= range.end.load(std::memory_order_relaxed)) continue;
        HostMemoryPlace place;
        place.what = range.what.load(std::memory_order_relaxed);
        uintptr_t recordStart = range.recordStart.load(std::memory_order_relaxed);
        // An address in the padding before the record gets offset 0. In the example in make, the
        // byte at 8192 of the mapping has offset 4104 and, while the block lives, is Beyond.
        place.offset = at >= recordStart ? at - recordStart : 0;
        if (range.gone.load(std::memory_order_relaxed))
            place.kind = HostMemoryKind::Gone;
        else if (at >= recordStart && at < range.readableEnd.load(std::memory_order_relaxed))
            place.kind = HostMemoryKind::Readable;
        else
            place.kind = HostMemoryKind::Beyond;
        return place;
    }
    return {};
}

}  // namespace sim
