#include "cli/running/batch.h"

#include <poll.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>

#include <nlohmann/json.hpp>

#include "cli/failures.h"
#include "cli/outputs/display_text.h"
#include "cli/running/module_file.h"
#include "cli/running/stop_signals.h"
#include "cli/outputs/report.h"
#include "cli/running/module_file.h"
#include "meshio/meshio.h"

namespace cli {
namespace {

const char *outcomeName(Outcome outcome)
{
    switch (outcome) {
    case Outcome::Clean: return "clean";
    case Outcome::Empty: return "empty";
    case Outcome::Found: return "found";
    case Outcome::Error: return "error";
    case Outcome::Failed: return "failed";
    }
    return "failed";
}

std::optional<Outcome> outcomeNamed(std::string_view name)
{
    for (Outcome outcome : {Outcome::Clean, Outcome::Empty, Outcome::Found, Outcome::Error, Outcome::Failed})
        if (name == outcomeName(outcome)) return outcome;
    return std::nullopt;
}

// A name from a list with Windows line ends names no file: the error says so.
std::string withLineEndHint(const std::string &path, std::string error)
{
    if (!path.empty() && path.back() == '\r' && error.ends_with(std::strerror(ENOENT)))
        error += " (the name ends in a carriage return: does the list end its lines in CR LF?)";
    return error;
}

// ---- the worker: checks the files it claims and writes a line for each

struct CheckedLine {
    Outcome outcome;
    std::string json;
    bool layersLeftOut = false;  // some layer of the file was not in the foreground
};

CheckedLine checkFile(const BatchOptions &options, const std::string &path, const SeenFile &seen)
{
    try {
        std::unique_ptr<sim::Module> module = loadModuleHere(options.modulePath);
        auto start = std::chrono::steady_clock::now();
        meshio::Mesh mesh = readMeshFile(path, options.settings.limits, ReadProgress::quiet, std::nullopt, seen);
        Timings timings;
        timings.reading = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        std::vector<std::pair<std::string, uint64_t>> readPast = mesh.readPast;
        MeshRun meshRun = runOnMesh(*module, std::move(mesh), path, options.settings);
        timings.building = meshRun.buildingMilliseconds;
        const RunReport &report = meshRun.report;
        FileVerdict verdict = verdictOf(report, options.settings);
        if (verdict.outcome == Outcome::Error)
            return {Outcome::Error, batchErrorLine(path, outcomeName(Outcome::Error), verdict.error)};
        return {verdict.outcome,
                batchReportLine(report, outcomeName(verdict.outcome), readPast, options.formatVersion,
                                options.timings ? &timings : nullptr),
                !report.otherLayers.empty()};
    } catch (const Failure &failure) {
        return {Outcome::Failed, batchErrorLine(path, outcomeName(Outcome::Failed), failure.what())};
    } catch (const std::exception &error) {
        return {Outcome::Error, batchErrorLine(path, outcomeName(Outcome::Error), withLineEndHint(path, error.what()))};
    }
}

bool writeAll(int fd, const std::string &text)
{
    for (size_t done = 0; done < text.size();) {
        ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return false;
        done += static_cast<size_t>(wrote);
    }
    return true;
}

// Messages to the parent, a line each: "claim INDEX" before a file is
// checked, then "done INDEX OUTCOME LEFTOUT JSON", LEFTOUT 1 when layers of
// the file were left out of the foreground, else 0.
[[noreturn]] void work(const BatchOptions &options, const BatchFiles &files, std::atomic<size_t> &next, int out)
{
    for (size_t index; (index = next.fetch_add(1)) < files.names.size();) {
        if (!writeAll(out, "claim " + std::to_string(index) + "\n")) _exit(1);
        CheckedLine line = checkFile(options, files.names[index], files.seen[index]);
        std::string message = "done " + std::to_string(index) + ' ' + outcomeName(line.outcome) + ' ' +
                              (line.layersLeftOut ? "1 " : "0 ") + line.json + '\n';
        if (!writeAll(out, message)) _exit(1);
    }
    _exit(0);
}

// ---- the parent: runs the workers and writes their lines in order

struct Worker {
    pid_t pid = -1;
    int fd = -1;
    std::string pending;                            // bytes read that do not yet make a line
    std::optional<size_t> checking;                 // the file claimed and not yet done
    std::chrono::steady_clock::time_point claimed;  // when it was
    bool overTime = false;                          // ended for going past --file-timeout
};

class Batch {
public:
    Batch(const BatchOptions &options, BatchFiles files)
        : options_(options), batchFiles_(std::move(files)), files_(batchFiles_.names), lines_(files_.size()),
          outcomes_(files_.size()), linksNotFollowed_(batchFiles_.linksNotFollowed)
    {
        void *shared =
            mmap(nullptr, sizeof(std::atomic<size_t>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (shared == MAP_FAILED) throw Failure(std::string("cannot share work between processes: ") + strerror(errno));
        next_ = new (shared) std::atomic<size_t>(0);
        showProgress_ = isatty(STDERR_FILENO) != 0;
    }

    ~Batch() { munmap(next_, sizeof(std::atomic<size_t>)); }

    BatchOutcome run(unsigned jobs)
    {
        std::cout.flush();
        StopSignals stops;
        stops_ = &stops;
        jobs_ = jobs;
        for (unsigned i = 0; i < jobs && !refused_; ++i) startWorker();
        if (showProgress_) drawProgress();
        auto lastDrawn = std::chrono::steady_clock::now();
        while (!workers_.empty() && !stops.caught() && std::cout) {
            waitForOutput();
            if (showProgress_ && std::chrono::steady_clock::now() - lastDrawn > std::chrono::milliseconds(100)) {
                drawProgress();
                lastDrawn = std::chrono::steady_clock::now();
            }
        }
        if (stops.caught()) {
            // The lines of the files done in order are written whole (the
            // signals wait while a line is written), then what was stopped.
            endEveryWorker();
            emitReady();
            if (showProgress_) std::fprintf(stderr, "\r\033[K");
            writeStoppedSummary(stops.caught());
            stops.endByCaught();
        }
        if (!std::cout) {
            // The lines cannot be written (a reader that closed the pipe, a
            // full disk): the rest is work for no one. The program says why,
            // or nothing for a reader that left.
            endEveryWorker();
            if (showProgress_) std::fprintf(stderr, "\r\033[K");
            return {Outcome::Error, false};
        }
        if (next_->load() < files_.size()) {
            // Not one worker could be started for the files left: the lines
            // done, and why the rest are not.
            emitReady();
            if (showProgress_) std::fprintf(stderr, "\r\033[K");
            std::fprintf(stderr, "wextools: cannot start a worker: %s (%zu of %zu files checked)\n",
                         std::strerror(refused_), emitted_, files_.size());
            return {Outcome::Error, count(Outcome::Found) > 0};
        }
        for (size_t i = 0; i < files_.size(); ++i)
            if (!outcomes_[i]) record(i, Outcome::Failed, batchErrorLine(files_[i], "failed", "not checked"));
        emitReady();
        if (showProgress_) std::fprintf(stderr, "\r\033[K");
        writeSummary();
        return {worstOutcome(), count(Outcome::Found) > 0};
    }

private:
    const BatchOptions &options_;
    BatchFiles batchFiles_;
    const std::vector<std::string> &files_;  // their names
    std::vector<std::string> lines_;
    std::vector<std::optional<Outcome>> outcomes_;
    std::atomic<size_t> *next_ = nullptr;
    std::vector<Worker> workers_;
    size_t emitted_ = 0, done_ = 0;
    size_t layersLeftOut_ = 0;  // files checked with some of their layers out of the foreground
    size_t linksNotFollowed_;   // symbolic links out of the folders named, passed over
    bool showProgress_ = false;
    const StopSignals *stops_ = nullptr;
    unsigned jobs_ = 0;  // the workers asked for
    int refused_ = 0;    // the errno of the first worker the system would not start

    // Starts a worker, unless no file is left to claim. Where the system
    // allows no more (open files, processes, memory), the run goes on with
    // those it has, and says so once.
    void startWorker()
    {
        if (next_->load() >= files_.size()) return;
        if (int refused = forkWorker(); refused != 0 && !refused_) {
            refused_ = refused;
            if (!workers_.empty())
                std::fprintf(stderr,
                             "wextools: %zu worker%s at once instead of %u, as many as the system allows (%s)\n",
                             workers_.size(), workers_.size() == 1 ? "" : "s", jobs_, std::strerror(refused));
        }
    }

    // 0, or the errno of what the system refused.
    int forkWorker()
    {
        int ends[2];
        if (pipe(ends) != 0) return errno;
        std::cout.flush();
        std::fflush(stderr);
        pid_t parent = ::getpid();
        pid_t pid = fork();
        if (pid < 0) {
            int refused = errno;
            ::close(ends[0]);
            ::close(ends[1]);
            return refused;
        }
        if (pid == 0) {
            ::close(ends[0]);
            for (const Worker &other : workers_) ::close(other.fd);
            stops_->releaseInWorker();
            // However the parent ends, even by SIGKILL, its workers end with it.
            if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) _exit(1);
            work(options_, batchFiles_, *next_, ends[1]);
        }
        ::close(ends[1]);
        Worker worker;
        worker.pid = pid;
        worker.fd = ends[0];
        workers_.push_back(std::move(worker));
        return 0;
    }

    void waitForOutput()
    {
        std::vector<pollfd> polls;
        for (const Worker &worker : workers_) polls.push_back({worker.fd, POLLIN, 0});
        int ready = stops_->poll(polls.data(), polls.size(), endOverTimeChecks());
        if (ready < 0 && errno != EINTR) throw Failure(std::string("cannot wait for the workers: ") + strerror(errno));
        for (size_t i = polls.size(); i-- > 0;)
            if (polls[i].revents != 0 && !readFrom(workers_[i])) endWorker(i);
        emitReady();
    }

    // False at the end of the worker's output.
    bool readFrom(Worker &worker)
    {
        char buffer[1 << 16];
        ssize_t got = ::read(worker.fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) return true;
        if (got <= 0) return false;
        worker.pending.append(buffer, static_cast<size_t>(got));
        size_t start = 0;
        for (size_t end; (end = worker.pending.find('\n', start)) != std::string::npos; start = end + 1)
            takeMessage(worker, std::string_view(worker.pending).substr(start, end - start));
        worker.pending.erase(0, start);
        return true;
    }

    // Ends the workers whose file has taken longer than --file-timeout (their
    // output's end then reports the file); the milliseconds to wait before
    // the next one could, at most 100.
    int endOverTimeChecks()
    {
        int wait = 100;
        if (!options_.fileTimeout) return wait;
        auto now = std::chrono::steady_clock::now();
        for (Worker &worker : workers_) {
            if (!worker.checking || worker.overTime) continue;
            auto left = worker.claimed + *options_.fileTimeout - now;
            if (left <= std::chrono::steady_clock::duration::zero()) {
                ::kill(worker.pid, SIGKILL);
                worker.overTime = true;
            } else {
                wait = std::min<int>(wait, int(std::chrono::ceil<std::chrono::milliseconds>(left).count()));
            }
        }
        return wait;
    }

    void takeMessage(Worker &worker, std::string_view message)
    {
        size_t space = message.find(' '), second = message.find(' ', space + 1);
        std::string_view word = message.substr(0, space);
        size_t index = std::stoul(std::string(message.substr(space + 1, second - space - 1)));
        if (index >= files_.size()) return;
        if (word == "claim") {
            worker.checking = index;
            worker.claimed = std::chrono::steady_clock::now();
            return;
        }
        size_t third = message.find(' ', second + 1);
        std::optional<Outcome> outcome = outcomeNamed(message.substr(second + 1, third - second - 1));
        if (word != "done" || !outcome || third == std::string_view::npos || third + 2 >= message.size()) return;
        record(index, *outcome, std::string(message.substr(third + 3)));
        if (message[third + 1] == '1') ++layersLeftOut_;
        worker.checking.reset();
    }

    void endWorker(size_t i)
    {
        Worker worker = std::move(workers_[i]);
        workers_.erase(workers_.begin() + static_cast<std::ptrdiff_t>(i));
        ::close(worker.fd);
        int status = 0;
        while (waitpid(worker.pid, &status, 0) < 0 && errno == EINTR) {}
        if (worker.checking) {
            std::string how = WIFSIGNALED(status) ? "signal " + std::to_string(WTERMSIG(status))
                                                  : "exit status " + std::to_string(WEXITSTATUS(status));
            size_t index = *worker.checking;
            auto seconds = worker.overTime ? options_.fileTimeout->count() : 0;
            std::string why = worker.overTime
                                  ? "the check took longer than the --file-timeout of " + std::to_string(seconds) +
                                        (seconds == 1 ? " second" : " seconds") + " and was stopped"
                                  : "the check ended abnormally (" + how + ")";
            record(index, Outcome::Failed, batchErrorLine(files_[index], "failed", files_[index] + ": " + why));
        }
        startWorker();  // whatever is left unclaimed
    }

    // Stopped: every worker ends at once, its file unchecked.
    void endEveryWorker()
    {
        for (const Worker &worker : workers_) ::kill(worker.pid, SIGKILL);
        for (const Worker &worker : workers_) {
            ::close(worker.fd);
            while (waitpid(worker.pid, nullptr, 0) < 0 && errno == EINTR) {}
        }
        workers_.clear();
    }

    void record(size_t index, Outcome outcome, std::string line)
    {
        if (outcomes_[index]) return;
        outcomes_[index] = outcome;
        lines_[index] = std::move(line);
        ++done_;
    }

    void emitReady()
    {
        bool wrote = false;
        for (; emitted_ < files_.size() && outcomes_[emitted_]; ++emitted_) {
            if (showProgress_ && !wrote) std::fprintf(stderr, "\r\033[K");
            if (outcomes_[emitted_] == Outcome::Empty) warnAbout(files_[emitted_], lines_[emitted_]);
            std::cout << lines_[emitted_] << '\n';
            std::string().swap(lines_[emitted_]);
            wrote = true;
        }
        if (wrote) std::cout.flush();
    }

    // The warnings of a file's report, on standard error as run gives them:
    // a file without polygons must not pass as clean in silence.
    static void warnAbout(const std::string &path, const std::string &line)
    {
        nlohmann::json record = nlohmann::json::parse(line, nullptr, false);
        if (!record.is_object() || !record.contains("report")) return;
        for (const nlohmann::json &warning : record["report"].value("warnings", nlohmann::json::array()))
            if (warning.is_string())
                std::cerr << "wextools: warning: " << displayName(path) << ": "
                          << displayText(warning.get<std::string>()) << '\n';
    }

    // The files of the outcome among the first `of` (all of them by default).
    size_t count(Outcome outcome, size_t of = SIZE_MAX) const
    {
        auto end = outcomes_.begin() + static_cast<std::ptrdiff_t>(std::min(of, outcomes_.size()));
        return static_cast<size_t>(std::count(outcomes_.begin(), end, std::optional<Outcome>(outcome)));
    }

    // "2 found, 1 error": how many files have each status, by its name.
    std::string statusCounts(std::initializer_list<Outcome> outcomes, size_t of = SIZE_MAX) const
    {
        std::string text;
        for (Outcome outcome : outcomes)
            text += (text.empty() ? "" : ", ") + std::to_string(count(outcome, of)) + ' ' + outcomeName(outcome);
        return text;
    }

    void drawProgress()
    {
        std::fprintf(stderr, "\rchecked %zu of %zu files: %s", done_, files_.size(),
                     statusCounts({Outcome::Found, Outcome::Error, Outcome::Failed}).c_str());
        std::fflush(stderr);
    }

    // Stopped: the files whose lines were written, counted as the summary counts them.
    void writeStoppedSummary(int signal) const
    {
        const char *name = sigabbrev_np(signal);
        std::fprintf(
            stderr, "wextools: stopped by SIG%s after %zu of %zu file%s: %s\n", name ? name : "?", emitted_,
            files_.size(), files_.size() == 1 ? "" : "s",
            statusCounts({Outcome::Found, Outcome::Clean, Outcome::Empty, Outcome::Error, Outcome::Failed}, emitted_)
                .c_str());
    }

    // "30 files", or for a shard "shard 2/4: 8 of 30 files".
    std::string filesChecked() const
    {
        std::string files = std::to_string(files_.size());
        if (const std::optional<Shard> &shard = options_.shard)
            files = "shard " + std::to_string(shard->index) + '/' + std::to_string(shard->count) + ": " + files +
                    " of " + std::to_string(batchFiles_.beforeShard);
        return files + (files.ends_with(" 1") || files == "1" ? " file" : " files");
    }

    void writeSummary() const
    {
        std::fprintf(
            stderr, "wextools: %s: %s", filesChecked().c_str(),
            statusCounts({Outcome::Found, Outcome::Clean, Outcome::Empty, Outcome::Error, Outcome::Failed}).c_str());
        if (layersLeftOut_ > 0) std::fprintf(stderr, "; layers left out in %zu (--layers)", layersLeftOut_);
        if (linksNotFollowed_ > 0)
            std::fprintf(stderr, "; %zu symbolic link%s out of the folders not followed (--follow-links)",
                         linksNotFollowed_, linksNotFollowed_ == 1 ? "" : "s");
        if (size_t folders = batchFiles_.foldersNotListed; folders > 0)
            std::fprintf(stderr, "; %zu folder%s not listed whole, %s files unchecked (the warnings say why)", folders,
                         folders == 1 ? "" : "s", folders == 1 ? "its" : "their");
        std::fprintf(stderr, "\n");
    }

    // A folder whose files could not all be listed is as a file that could
    // not be read: the check is not whole.
    Outcome worstOutcome() const
    {
        Outcome worst = batchFiles_.foldersNotListed > 0 ? Outcome::Error : Outcome::Clean;
        for (const auto &outcome : outcomes_) worst = std::max(worst, outcome.value_or(Outcome::Failed));
        return worst;
    }
};

// Files given where the commands go: the line shows the right form.
void refuseWrongShape(const sim::Module &module, const BatchOptions &options)
{
    const std::vector<std::string> &commands = options.settings.commands;
    auto isMesh = [&](const std::string &word) { return !namesACommand(module, word) && looksLikeMeshFile(word); };
    auto mesh = std::find_if(commands.begin(), commands.end(), isMesh);
    if (mesh == commands.end()) return;
    std::string names;
    std::vector<std::string> files;
    for (const std::string &word : options.files)
        if (word != "-" && namesACommand(module, word) && !looksLikeMeshFile(word))
            names += (names.empty() ? "" : ",") + word;
        else
            files.push_back(word);
    if (names.empty())
        throw UsageError("batch: \"" + displayText(*mesh) +
                         "\" is a mesh file, not a command: the form is wextools batch COMMAND[,COMMAND...] FILE... "
                         "(see wextools help batch)");
    std::vector<std::string> line = {"wextools", "batch", names};
    line.insert(line.end(), commands.begin(), commands.end());
    line.insert(line.end(), files.begin(), files.end());
    throw UsageError("batch: the commands come first, then the files: " + commandLine(line) +
                     " (see wextools help batch)");
}

}  // namespace

BatchOutcome runBatch(const BatchOptions &options)
{
    {
        // Checked once here, for one clear line; each file then loads its own.
        LoadedModule module = loadModule(options.modulePath);
        refuseWrongShape(*module, options);
        requireCommands(*module, options.settings.commands);
    }
    BatchFiles files = batchFiles(options);
    if (options.shard) keepShard(files, *options.shard);
    unsigned jobs = options.jobs ? options.jobs : usableCores();
    jobs = static_cast<unsigned>(std::min<size_t>(jobs, files.names.size()));
    Batch batch(options, std::move(files));
    return batch.run(jobs);
}

}  // namespace cli
