#include "cli/running/module_task.h"

#include <cstring>
#include <iostream>

#include "cli/children/codec.h"
#include "cli/failures.h"
#include "cli/outputs/display_text.h"
#include "cli/running/module_file.h"
#include "meshio/meshio.h"

namespace cli {

namespace {

enum class ErrorKind : uint8_t { Usage = 1, Mesh, Limit, UnknownFormat, OutOfMemory, Failure, Other };

std::string limitText(std::chrono::milliseconds limit)
{
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limit).count();
    if (limit.count() % 1000 == 0) return std::to_string(seconds) + (seconds == 1 ? " second" : " seconds");
    return std::to_string(limit.count()) + " ms";
}

// The system's loader's first words, when a load ended with them.
std::string loaderSaid(const children::TaskEnd &end)
{
    std::string line = end.output.substr(0, end.output.find('\n'));
    return line.empty() ? "" : " (the system's loader said: " + displayText(line) + ")";
}

}  // namespace

children::TaskRequest moduleTask(std::vector<std::string> words, uint64_t memoryLimit,
                                 std::optional<children::Milliseconds> work)
{
    children::TaskRequest request;
    request.words = std::move(words);
    request.memoryLimit = memoryLimit;
    request.limits.up = std::chrono::seconds(moduleLoadSeconds);
    request.limits.load = std::chrono::seconds(moduleLoadSeconds);
    request.limits.work = work;
    request.limits.unload = std::chrono::seconds(moduleLoadSeconds);
    return request;
}

void sendTaskError(const children::TaskChannel &channel, const std::exception_ptr &error)
{
    children::Encoder payload;
    try {
        std::rethrow_exception(error);
    } catch (const UsageError &thrown) {
        payload.put(static_cast<uint8_t>(ErrorKind::Usage)).put(thrown.what());
    } catch (const meshio::LimitError &thrown) {
        payload.put(static_cast<uint8_t>(ErrorKind::Limit)).put(thrown.what()).put(static_cast<uint8_t>(thrown.kind()));
    } catch (const meshio::UnknownFormat &thrown) {
        payload.put(static_cast<uint8_t>(ErrorKind::UnknownFormat)).put(thrown.what());
    } catch (const meshio::Error &thrown) {
        payload.put(static_cast<uint8_t>(ErrorKind::Mesh)).put(thrown.what());
    } catch (const OutOfMemory &thrown) {
        payload.put(static_cast<uint8_t>(ErrorKind::OutOfMemory)).put(thrown.what());
    } catch (const std::bad_alloc &) {
        payload.put(static_cast<uint8_t>(ErrorKind::OutOfMemory)).put("out of memory");
    } catch (const Failure &thrown) {
        payload.put(static_cast<uint8_t>(ErrorKind::Failure)).put(thrown.what());
    } catch (const std::exception &thrown) {
        payload.put(static_cast<uint8_t>(ErrorKind::Other)).put(thrown.what());
    } catch (...) {
        payload.put(static_cast<uint8_t>(ErrorKind::Other)).put("an exception of no known kind");
    }
    channel.send(children::TaskRecord::Error, payload.bytes());
}

void rethrowTaskError(const children::TaskEnd &end)
{
    if (!end.errorPayload) return;
    ErrorKind kind = ErrorKind::Other;
    std::string what = "the task failed and could not say why";
    uint8_t limit = 0;
    try {
        children::Decoder decoder(*end.errorPayload);
        kind = static_cast<ErrorKind>(decoder.get<uint8_t>());
        what = decoder.text();
        if (kind == ErrorKind::Limit) limit = decoder.get<uint8_t>();
    } catch (const children::PayloadError &) {
        kind = ErrorKind::Other;
    }
    switch (kind) {
    case ErrorKind::Usage: throw UsageError(what);
    case ErrorKind::Mesh: throw meshio::Error(what);
    case ErrorKind::Limit:
        if (limit < meshio::Limits::Count) throw meshio::LimitError(what, static_cast<meshio::Limits::Kind>(limit));
        throw meshio::Error(what);
    case ErrorKind::UnknownFormat: throw meshio::UnknownFormat(what);
    case ErrorKind::OutOfMemory: throw OutOfMemory(what);
    case ErrorKind::Failure: throw Failure(what);
    case ErrorKind::Other: break;
    }
    throw Failure(what);
}

std::string taskEndLine(const children::TaskEnd &end, const std::string &doing)
{
    using children::Phase;
    if (!end.started) return std::string("cannot start a process for the module: ") + end.startError();
    const bool loading = end.phase < Phase::Loaded;
    const bool unloading = end.phase >= Phase::Unloading;
    std::string subject = loading     ? "cannot load the module: loading it"
                          : unloading ? "unloading the module (its shut-down and its library's end)"
                                      : doing;
    if (end.timedOut)
        return subject + " took longer than " +
               (loading || unloading ? limitText(std::chrono::seconds(moduleLoadSeconds)) : "its time limit") +
               ", and was stopped";
    if (end.keeperLost) {
        std::optional<std::string> signal = end.keeperSignal();
        return subject + ": the module ended the process that started its own" +
               (signal ? " (by " + *signal + ")" : std::string());
    }
    std::optional<int> exited = end.exitStatus();
    if (!loading && !unloading && exited)
        return subject + ": the module ended the process (exit status " + std::to_string(*exited) +
               ") before the command returned";
    std::string line = subject + " ended its process " + children::endedBy(end);
    if (loading && exited) line += loaderSaid(end);
    return line;
}

std::string memoryLine(const children::TaskEnd &end, uint64_t memoryLimit)
{
    if (!end.memoryRefused) return "";
    return "the module asked for more memory than its limit of " + std::to_string(memoryLimit >> 20) +
           " MiB allows: an allocation of " + std::to_string(*end.memoryRefused) +
           " bytes was refused (--memory-limit MIB raises the limit)";
}

void showModuleOutput(const children::TaskEnd &end, const std::string &when)
{
    if (end.outputBytes == 0) return;
    std::cerr << "wextools: the module wrote " << end.outputBytes << (end.outputBytes == 1 ? " byte" : " bytes")
              << " of its own " << when << ":\n";
    size_t at = 0;
    while (at < end.output.size()) {
        size_t stop = end.output.find('\n', at);
        if (stop == std::string::npos) stop = end.output.size();
        std::cerr << "  | " << displayText(end.output.substr(at, stop - at)) << '\n';
        at = stop + 1;
    }
    if (end.outputBytes > end.output.size())
        std::cerr << "  | ... (" << end.outputBytes - end.output.size() << " bytes more, not shown)\n";
}

std::string moduleOutputSummary(const children::TaskEnd &end)
{
    if (end.outputBytes == 0) return "";
    std::string first = end.output.substr(0, end.output.find('\n'));
    return "the module wrote " + std::to_string(end.outputBytes) + (end.outputBytes == 1 ? " byte" : " bytes") +
           " of its own, the first line \"" + displayText(first) + "\"";
}

}  // namespace cli
