/*
 * Moves bytes between processes over pipes and starts processes with chosen handles. A PipeReader
 * has a thread that blocks in ReadFile, gathers bytes in a Shared and tells the common condition,
 * so that the owner can collect them with take without blocking on the pipe. Messages carry a
 * length of four bytes in front, written by writeMessage and undone by readMessage or, from bytes
 * already gathered, by MessageSplitter. startSuspended passes on just the handles it is given,
 * which handleWord can name to the new process in text.
 */
#include "cli/children/windows_io.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "cli/children/waits.h"
#include "sysdeps/names.h"

namespace cli::children::windows {

// ---- a pipe read by a thread of its own

struct PipeReader::Shared {
    HANDLE handle = nullptr;
    std::mutex mutex;
    std::string bytes;
    bool ended = false;
    int owners = 2;  // the thread and the reader

    // Gives up one share; whoever gives up the last closes the handle and frees the object, so
    // neither side may touch it afterwards. The lock is let go before the delete, as it lives in
    // the object being deleted.
    void release()
    {
        bool last = false;
        {
            std::lock_guard lock(mutex);
            last = --owners == 0;
        }
        if (last) {
            CloseHandle(handle);
            delete this;
        }
    }
};

namespace {

DWORD WINAPI readPipe(void *given)
{
    auto *shared = static_cast<PipeReader::Shared *>(given);
    char buffer[1 << 16];
    for (;;) {
        DWORD got = 0;
        BOOL read = ReadFile(shared->handle, buffer, sizeof buffer, &got, nullptr);
        // A read of nothing is the pipe's end where every writer has gone
        // (a writer may write nothing too, which ends nothing).
        bool ended = !read || (got == 0 && !PeekNamedPipe(shared->handle, nullptr, 0, nullptr, nullptr, nullptr));
        {
            std::lock_guard lock(shared->mutex);
            if (got > 0) shared->bytes.append(buffer, got);
            shared->ended = ended;
        }
        // Told after the bytes are stored and the lock is released, so that whoever wakes finds
        // them there.
        tellNews();
        if (ended) break;
    }
    shared->release();
    return 0;
}

}  // namespace

PipeReader::~PipeReader() { stop(); }

// Takes over the handle, even on failure: release closes it in both cases. A reader already
// running is stopped first.
bool PipeReader::start(HANDLE handle)
{
    stop();
    shared_ = new Shared;
    shared_->handle = handle;
    // Without flags this size is only the stack committed at first; the reserve is the program's
    // default and has to hold readPipe's buffer of 64 KiB too.
    thread_ = CreateThread(nullptr, 64 * 1024, readPipe, shared_, 0, nullptr);
    if (thread_ == nullptr) {
        shared_->owners = 1;
        shared_->release();
        shared_ = nullptr;
        return false;
    }
    return true;
}

// Hands over what has gathered and leaves the buffer empty. ended is read under the same lock as
// the bytes, so when it is true no more will follow these.
std::string PipeReader::take(bool &ended)
{
    ended = false;
    if (shared_ == nullptr) {
        ended = true;
        return {};
    }
    std::lock_guard lock(shared_->mutex);
    std::string bytes;
    bytes.swap(shared_->bytes);
    ended = shared_->ended;
    return bytes;
}

bool PipeReader::awaitEnd(DWORD milliseconds)
{
    return thread_ == nullptr || WaitForSingleObject(thread_, milliseconds) == WAIT_OBJECT_0;
}

void PipeReader::stop()
{
    if (thread_ != nullptr) {
        // A writer that outlives its task (a handle the module gave away)
        // would hold the read for ever: it is cancelled.
        if (WaitForSingleObject(thread_, 0) != WAIT_OBJECT_0) CancelSynchronousIo(thread_);
        // The wait is bounded. Should the thread still run after it, its own share keeps Shared
        // alive until it releases it.
        WaitForSingleObject(thread_, 2000);
        CloseHandle(thread_);
        thread_ = nullptr;
    }
    if (shared_ != nullptr) {
        shared_->release();
        shared_ = nullptr;
    }
}

// ---- messages

bool writeMessage(HANDLE pipe, std::string_view message)
{
    std::string framed(4, '\0');
    auto length = static_cast<uint32_t>(message.size());
    // Lowest byte first: a length of 300 (0x12C) goes out as 2C 01 00 00.
    for (int i = 0; i < 4; ++i) framed[i] = static_cast<char>((length >> (8 * i)) & 0xFF);
    framed.append(message);
    size_t done = 0;
    while (done < framed.size()) {
        DWORD written = 0;
        DWORD chunk = static_cast<DWORD>(std::min<size_t>(framed.size() - done, 1 << 20));
        if (!WriteFile(pipe, framed.data() + done, chunk, &written, nullptr) || written == 0) return false;
        done += written;
    }
    return true;
}

// Takes one whole message off the front of the buffer; until its last byte is there, nothing is
// removed and the result is nullopt.
std::optional<std::string> MessageSplitter::next()
{
    if (buffer_.size() < 4) return std::nullopt;
    uint32_t length = 0;
    // Through unsigned char first: where char is signed, a byte of 0xC8 would otherwise widen to
    // 0xFFFFFFC8 and spoil the higher bytes.
    for (int i = 0; i < 4; ++i) length |= static_cast<uint32_t>(static_cast<unsigned char>(buffer_[i])) << (8 * i);
    if (buffer_.size() - 4 < length) return std::nullopt;
    std::string message = buffer_.substr(4, length);
    buffer_.erase(0, 4 + size_t{length});
    return message;
}

// Blocks until a whole message is read. A pipe that ends in the middle of one gives nullopt, just
// as one that ends between messages.
std::optional<std::string> readMessage(HANDLE pipe)
{
    auto readExactly = [&](char *into, size_t size) {
        size_t done = 0;
        while (done < size) {
            DWORD got = 0;
            if (!ReadFile(pipe, into + done, static_cast<DWORD>(size - done), &got, nullptr) || got == 0) return false;
            done += got;
        }
        return true;
    };
    unsigned char header[4];
    if (!readExactly(reinterpret_cast<char *>(header), 4)) return std::nullopt;
    uint32_t length = header[0] | header[1] << 8 | header[2] << 16 | static_cast<uint32_t>(header[3]) << 24;
    std::string message(length, '\0');
    if (!readExactly(message.data(), length)) return std::nullopt;
    return message;
}

// ---- handles, command lines, processes

std::string handleWord(HANDLE handle)
{
    char text[24];
    std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(handle)));
    return text;
}

// Reads back what handleWord wrote. An empty word or one with anything after the digits gives
// null, and so does "0", which stands for no handle.
HANDLE handleOfWord(const std::string &word)
{
    char *end = nullptr;
    unsigned long long value = std::strtoull(word.c_str(), &end, 16);
    if (word.empty() || *end != '\0') return nullptr;
    return reinterpret_cast<HANDLE>(static_cast<uintptr_t>(value));
}

// Quotes each word so that the C run-time of the started program splits the line into the same
// words; an empty word survives as "". A word a\"b has one backslash before its quote, so three
// are written and then the quote.
std::wstring commandLine(const std::vector<std::string> &words)
{
    std::wstring line;
    for (const std::string &text : words) {
        std::wstring word = sysdeps::wideOf(text);
        if (!line.empty()) line += L' ';
        line += L'"';
        size_t backslashes = 0;
        for (wchar_t c : word) {
            if (c == L'\\') {
                ++backslashes;
                continue;
            }
            // Backslashes before a quote are doubled, and the quote escaped.
            line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
            backslashes = 0;
            line += c;
        }
        line.append(backslashes * 2, L'\\');  // before the closing quote
        line += L'"';
    }
    return line;
}

// A failure shows as INVALID_HANDLE_VALUE, not as null.
HANDLE openNul()
{
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    return CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                       OPEN_EXISTING, 0, nullptr);
}

// The new process has not run any of its code when this returns: the caller resumes its thread,
// and owns both handles.
std::optional<StartedProcess> startSuspended(const std::vector<std::string> &words, HANDLE in, HANDLE out, HANDLE err,
                                             std::vector<HANDLE> inherited, DWORD flags)
{
    for (HANDLE standard : {in, out, err}) inherited.push_back(standard);
    // The list names each handle once.
    std::sort(inherited.begin(), inherited.end());
    inherited.erase(std::unique(inherited.begin(), inherited.end()), inherited.end());
    // A standard handle may be null; it must not stand in the list.
    inherited.erase(std::remove(inherited.begin(), inherited.end(), nullptr), inherited.end());
    SIZE_T size = 0;
    // This call is expected to fail: it only tells the size needed.
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::vector<char> storage(size);
    auto *attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
    if (!InitializeProcThreadAttributeList(attributes, 1, 0, &size)) return std::nullopt;
    struct Deleted {
        LPPROC_THREAD_ATTRIBUTE_LIST list;
        ~Deleted() { DeleteProcThreadAttributeList(list); }
    } deleted{attributes};
    // The attribute list keeps a pointer to the handles and does not copy them, so inherited must
    // stay unchanged until CreateProcessW has returned.
    if (!UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited.data(),
                                   inherited.size() * sizeof(HANDLE), nullptr, nullptr))
        return std::nullopt;
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = in;
    startup.StartupInfo.hStdOutput = out;
    startup.StartupInfo.hStdError = err;
    startup.lpAttributeList = attributes;
    std::wstring program = sysdeps::wideOf(words.front());
    // A named string, because CreateProcessW may write into the command line it is given.
    std::wstring line = commandLine(words);
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE,
                        flags | CREATE_SUSPENDED | EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr, &startup.StartupInfo,
                        &started))
        return std::nullopt;
    return StartedProcess{started.hProcess, started.hThread, started.dwProcessId};
}

// With sameAccess the access argument is ignored. The copy is the caller's to close; null means
// failure.
HANDLE inheritableCopy(HANDLE handle, DWORD access, bool sameAccess)
{
    HANDLE copy = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &copy, access, TRUE,
                         sameAccess ? DUPLICATE_SAME_ACCESS : 0))
        return nullptr;
    return copy;
}

}  // namespace cli::children::windows
