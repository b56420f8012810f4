#include "cli/running/batch.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>

#include <nlohmann/json.hpp>

#include "cli/children/codec.h"
#include "cli/children/runner.h"
#include "cli/children/waits.h"
#include "cli/failures.h"
#include "cli/outputs/display_text.h"
#include "cli/outputs/report.h"
#include "cli/running/module_file.h"
#include "cli/running/module_task.h"
#include "cli/running/report_codec.h"
#include "cli/running/stop_signals.h"
#include "meshio/meshio.h"
#include "sysdeps/console.h"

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

// A name from a list with Windows line ends names no file: the error says so.
std::string withLineEndHint(const std::string &path, std::string error)
{
    if (!path.empty() && path.back() == '\r' && error.ends_with(std::strerror(ENOENT)))
        error += " (the name ends in a carriage return: does the list end its lines in CR LF?)";
    return error;
}

// ---- a file's check, in a task of its own (cli/children/runner.h)

// The records of a file's task, of its own kinds: the command it starts,
// the file's report with how long reading it took.
constexpr uint8_t startingRecord = children::taskKinds, fileRecord = children::taskKinds + 1;

// In the task: the module loaded afresh, so that nothing carries from one
// file to the next, the file read and checked as wextools run checks it.
void checkFile(const std::string &modulePath, const RunSettings &settings, const std::string &path,
               const SeenFile &seen, const children::TaskChannel &channel)
{
    reportingErrors(channel, [&] {
        ModuleHere module(modulePath, channel);
        auto start = std::chrono::steady_clock::now();
        meshio::Mesh mesh = readMeshFile(path, settings.limits, ReadProgress::quiet, std::nullopt, seen);
        double reading = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        std::vector<std::pair<std::string, uint64_t>> readPast = mesh.readPast;
        auto starting = [&](const std::string &name) { channel.send(startingRecord, name); };
        MeshRun run = runOnMesh(*module, std::move(mesh), path, settings, starting);
        children::Encoder report;
        report.put(reading).put(static_cast<uint64_t>(readPast.size()));
        for (const auto &[statement, count] : readPast) report.put(statement).put(count);
        report.put(encodeMeshRun(run));
        channel.send(fileRecord, report.bytes());
    });
}

}  // namespace

void checkTaskMode(children::TaskContext &task)
{
    std::optional<children::Record> given = task.channel.receive();
    if (!given || given->kind != children::givenRecord) return;
    children::Decoder in(given->payload);
    std::string modulePath = in.text();
    RunSettings settings = decodeSettings(in);
    std::string path = in.text();
    SeenFile seen;
    auto kind = in.get<uint8_t>();
    if (kind > SeenFile::LeadsNowhere) throw children::PayloadError("no such kind of file");
    seen.kind = static_cast<SeenFile::Kind>(kind);
    seen.device = in.get<uint64_t>();
    seen.inode = in.get<uint64_t>();
    checkFile(modulePath, settings, path, seen, task.channel);
}

namespace {

// ---- the parent: runs the checks and writes their lines in order

struct Worker {
    std::unique_ptr<children::ChildRunner> runner;
    std::optional<size_t> checking;  // the file it checks
    std::string command;             // the command it said it starts
    std::string report;              // the file's record, once it came
};

class Batch {
public:
    Batch(const BatchOptions &options, BatchFiles files)
        : options_(options), batchFiles_(std::move(files)), files_(batchFiles_.names), lines_(files_.size()),
          outcomes_(files_.size()), linksNotFollowed_(batchFiles_.linksNotFollowed)
    {
        showProgress_ = sysdeps::isTerminal(sysdeps::Stream::Error);
    }

    BatchOutcome run(unsigned jobs)
    {
        std::cout.flush();
        StopSignals stops;
        stops_ = &stops;
        jobs_ = jobs;
        for (unsigned i = 0; i < jobs && !refused_ && next_ < files_.size(); ++i) startWorker();
        if (showProgress_) drawProgress();
        auto lastDrawn = std::chrono::steady_clock::now();
        while (busyWorkers() > 0 && !stops.caught() && std::cout) {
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
        if (next_ < files_.size()) {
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
    size_t next_ = 0;  // the next file to hand to a worker
    std::vector<Worker> workers_;
    size_t emitted_ = 0, done_ = 0;
    size_t layersLeftOut_ = 0;  // files checked with some of their layers out of the foreground
    size_t linksNotFollowed_;   // symbolic links out of the folders named, passed over
    bool showProgress_ = false;
    const StopSignals *stops_ = nullptr;
    unsigned jobs_ = 0;  // the workers asked for
    int refused_ = 0;    // the errno of the first worker the system would not start

    size_t busyWorkers() const
    {
        return static_cast<size_t>(
            std::count_if(workers_.begin(), workers_.end(), [](const Worker &worker) { return worker.checking; }));
    }

    children::KeeperPlan keeperPlan() const
    {
        children::KeeperPlan plan;
        plan.body = [this](children::TaskContext &task) {
            size_t index = task.words.empty() ? SIZE_MAX : std::strtoull(task.words[0].c_str(), nullptr, 10);
            if (index < files_.size())
                checkFile(options_.modulePath, options_.settings, files_[index], batchFiles_.seen[index], task.channel);
        };
        plan.mode = "check";
        return plan;
    }

    // Hands the next file to the worker; false with refused_ set when its
    // task cannot be started.
    bool handNext(Worker &worker)
    {
        std::optional<std::chrono::milliseconds> whole;
        if (options_.fileTimeout) whole = *options_.fileTimeout;
        children::TaskRequest request = moduleTask({std::to_string(next_)}, options_.settings.memoryLimit);
        request.limits.whole = whole;
        if constexpr (!children::tasksFork) request.given = checkInputs(next_);
        if (std::optional<children::TaskEnd> refused = worker.runner->start(request)) {
            refused_ = refused->error != 0 ? refused->error : EAGAIN;
            return false;
        }
        worker.checking = next_++;
        worker.command.clear();
        worker.report.clear();
        return true;
    }

    // What a file's task is given where it is not forked.
    std::string checkInputs(size_t index) const
    {
        children::Encoder given;
        given.put(options_.modulePath);
        encode(given, options_.settings);
        const SeenFile &seen = batchFiles_.seen[index];
        given.put(files_[index]).put(static_cast<uint8_t>(seen.kind)).put(seen.device).put(seen.inode);
        return given.take();
    }

    // Starts a worker for the next file. Where the system allows no more
    // (open files, processes, memory), the run goes on with those it has,
    // and says so once.
    void startWorker()
    {
        Worker worker;
        worker.runner = std::make_unique<children::ChildRunner>(keeperPlan());
        if (handNext(worker)) {
            workers_.push_back(std::move(worker));
            return;
        }
        if (!workers_.empty())
            std::fprintf(stderr, "wextools: %zu worker%s at once instead of %u, as many as the system allows (%s)\n",
                         workers_.size(), workers_.size() == 1 ? "" : "s", jobs_, std::strerror(refused_));
    }

    void waitForOutput()
    {
        // A worker the system would not start a task for tries again.
        for (Worker &worker : workers_)
            if (!worker.checking && next_ < files_.size()) handNext(worker);
        children::Waits waits;
        waits.within(100);
        for (const Worker &worker : workers_) worker.runner->addTo(waits);
        int ready = stops_->wait(waits);
        if (ready < 0 && errno != EINTR) throw Failure(std::string("cannot wait for the workers: ") + strerror(errno));
        for (Worker &worker : workers_) {
            if (!worker.checking) continue;
            std::optional<children::TaskEnd> end = worker.runner->service([&](const children::Record &record) {
                if (record.kind == startingRecord) worker.command = record.payload;
                if (record.kind == fileRecord) worker.report = record.payload;
            });
            if (!end) continue;
            size_t index = *worker.checking;
            worker.checking.reset();
            recordEnd(index, worker, *end);
            if (next_ < files_.size()) handNext(worker);
        }
        emitReady();
    }

    // The file's line, from its task's report or its end.
    void recordEnd(size_t index, const Worker &worker, const children::TaskEnd &end)
    {
        const std::string &path = files_[index];
        if (end.outputBytes > 0)
            std::cerr << "wextools: " << displayText(path) << ": " << moduleOutputSummary(end) << '\n';
        if (end.errorPayload) {
            try {
                rethrowTaskError(end);
            } catch (const Failure &failure) {
                record(index, Outcome::Failed, batchErrorLine(path, outcomeName(Outcome::Failed), failure.what()));
            } catch (const std::exception &error) {
                record(index, Outcome::Error,
                       batchErrorLine(path, outcomeName(Outcome::Error), withLineEndHint(path, error.what())));
            }
            return;
        }
        std::string memory = memoryLine(end, options_.settings.memoryLimit);
        if (!end.finished() || worker.report.empty() || !memory.empty()) {
            record(index, Outcome::Failed, batchErrorLine(path, "failed", path + ": " + endedWhy(worker, end)));
            return;
        }
        try {
            children::Decoder decoder(worker.report);
            Timings timings;
            timings.reading = decoder.get<double>();
            std::vector<std::pair<std::string, uint64_t>> readPast(decoder.count(2 * sizeof(uint64_t)));
            for (auto &[statement, count] : readPast) {
                statement = decoder.text();
                count = decoder.get<uint64_t>();
            }
            MeshRun run = decodeMeshRun(decoder.text());
            timings.building = run.buildingMilliseconds;
            const RunReport &report = run.report;
            FileVerdict verdict = verdictOf(report, options_.settings);
            if (verdict.outcome == Outcome::Error) {
                record(index, Outcome::Error, batchErrorLine(path, outcomeName(Outcome::Error), verdict.error));
                return;
            }
            record(index, verdict.outcome,
                   batchReportLine(report, outcomeName(verdict.outcome), readPast, options_.formatVersion,
                                   options_.timings ? &timings : nullptr));
            if (!report.otherLayers.empty()) ++layersLeftOut_;
        } catch (const children::PayloadError &) {
            record(index, Outcome::Failed,
                   batchErrorLine(path, "failed",
                                  path + ": the check's report, as its process told it, could not be read"));
        }
    }

    // Why a file's check did not end as it should.
    std::string endedWhy(const Worker &worker, const children::TaskEnd &end) const
    {
        if (end.timedOut && end.pastWhole) {
            auto seconds = options_.fileTimeout->count();
            return "the check took longer than the --file-timeout of " + std::to_string(seconds) +
                   (seconds == 1 ? " second" : " seconds") + " and was stopped";
        }
        std::string memory = memoryLine(end, options_.settings.memoryLimit);
        if (end.finished()) return memory;
        std::string doing = worker.command.empty() ? std::string("the check") : worker.command;
        return "the check ended abnormally (" + taskEndLine(end, doing) + ")" + (memory.empty() ? "" : "; " + memory);
    }

    // Stopped: every worker ends at once, its file unchecked.
    void endEveryWorker() { workers_.clear(); }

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
        const char *name = stopSignalName(signal);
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
void refuseWrongShape(const std::vector<std::string> &module, const BatchOptions &options)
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
        std::vector<std::string> module = listModule(options.modulePath, options.settings.memoryLimit).names();
        refuseWrongShape(module, options);
        requireCommands(module, options.settings.commands);
    }
    BatchFiles files = batchFiles(options);
    if (options.shard) keepShard(files, *options.shard);
    unsigned jobs = options.jobs ? options.jobs : usableCores();
    jobs = static_cast<unsigned>(std::min<size_t>(jobs, files.names.size()));
    Batch batch(options, std::move(files));
    return batch.run(jobs);
}

}  // namespace cli
