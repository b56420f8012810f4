// The simulated host: its settings and records, the globals it serves by
// name, its command interface and selection commands, the threads it
// serves, and the frame of one activation.
#include <atomic>
#include <cstring>

#include "platform/platform.h"
#include "platform/platform_settings.h"
#include "sim/host_impl.h"

namespace sim {

thread_local constinit Host::Impl *activeHostOfThread = nullptr;

namespace {

// The hosts alive, and the one whose activation began last, for the calls
// made from a thread of no activation.
std::mutex hostsLock;
std::vector<Host::Impl *> liveHosts;
Host::Impl *lastActivated = nullptr;

// The last of the value types and of the selection modes of executeCommand
// the host defines: a module may pass any of them, this project's commands
// pass strings and the user's selection.
constexpr int32_t lastHostValueType = 14;
constexpr int32_t lastCommandSelectionMode = 2;

// Command codes the host gives out: its selection commands, then the names
// looked up that it serves no command of, each a code of its own so that
// its use can be named. Any other code executes nothing.
enum CommandCode : int32_t {
    noCommand = 0x7F00,
    selectPolygonsCode = 0x7F01,
    selectPointsCode,
    selectEdgesCode,
    firstUnknownCode = 0x7F10,
};
constexpr size_t unknownCodes = 0xE0;

const char *commandName(int32_t code)
{
    switch (code) {
    case selectPolygonsCode: return HOST_COMMAND_SELECT_POLYGONS;
    case selectPointsCode: return HOST_COMMAND_SELECT_POINTS;
    case selectEdgesCode: return HOST_COMMAND_SELECT_EDGES;
    default: return "";
    }
}

std::string textOrNull(const char *text) { return text != nullptr ? std::string(text) : std::string("(null)"); }

// --- Globals -----------------------------------------------------------------

void *lookupGlobal(const char *name, int32_t useCode) noexcept
{
    return guarded<void *>("global", nullptr, [&]() -> void * {
        Host::Impl *host = servingHost("global");
        if (host == nullptr) return nullptr;
        host->trace.push_back("global " + textOrNull(name));
        if (useCode != 0) host->breach(Rule::ExpectedCall, "global: use code " + std::to_string(useCode));
        if (name == nullptr) {
            host->breach(Rule::Argument, "global: null name");
            return nullptr;
        }
        std::string_view wanted(name);
        if (host->absentGlobals.count(wanted) != 0) return nullptr;
        if (wanted == GLOBAL_PRODUCT_INFO)
            return host->productWord ? reinterpret_cast<void *>(*host->productWord) : nullptr;
        if (wanted == GLOBAL_STATE_QUERY) return const_cast<StateQuery *>(stateQueryRecord());
        if (wanted == GLOBAL_MESSAGES) return const_cast<MessageService *>(messageRecord());
        if (wanted == GLOBAL_PANEL_SERVICES) return panelServicesRecord();
        return nullptr;
    });
}

void showMessage(MessageKind kind, const char *operation, const char *text, const char *detail) noexcept
{
    guarded<int>(operation, 0, [&] {
        Host::Impl *host = servingHost(operation);
        if (host == nullptr) return 0;
        host->trace.push_back(operation);
        if (text == nullptr) host->breach(Rule::Argument, std::string(operation) + ": null text");
        Message message{kind, text != nullptr ? text : "", std::nullopt};
        if (detail != nullptr) message.detail = detail;
        host->messages.push_back(std::move(message));
        return 0;
    });
}

void showInfo(const char *text, const char *detail) noexcept { showMessage(MessageKind::Info, "info", text, detail); }
void showError(const char *text, const char *detail) noexcept
{
    showMessage(MessageKind::Error, "error", text, detail);
}
void showWarning(const char *text, const char *detail) noexcept
{
    showMessage(MessageKind::Warning, "warning", text, detail);
}

// A record of the process, made once and read-only to modules ever after.
template <class Record>
struct GlobalRecord {
    HostBlock block;
    Record *record;
    GlobalRecord(const char *what, void (*install)(Record &), size_t readOnly = sizeof(Record),
                 HostBlock::Tail tail = HostBlock::Tail::Inaccessible)
        : block(HostBlock::make(sizeof(Record), readOnly, 8, true, what, tail)), record(block.moduleAs<Record>())
    {
        install(*block.hostAs<Record>());
    }
};

void installMessages(MessageService &record)
{
    fillNotServed(record);
    record.info = showInfo;
    record.error = showError;
    record.warning = showWarning;
}

// --- Command interface -------------------------------------------------------

// The host serving a call through the command record, or null after
// recording why the handle is not this activation's.
Host::Impl *hostOfHandle(CommandHandle handle, const char *operation)
{
    Host::Impl *host = servingHost(operation);
    if (host == nullptr) return nullptr;
    auto bits = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(handle));
    if (bits == host->activationToken) return host;
    if (isToken(bits))
        host->breach(Rule::StaleRecord, std::string(operation) + ": the command handle of an earlier activation");
    else
        host->breach(Rule::Argument, std::string(operation) + ": not the command handle of this activation");
    return nullptr;
}

int32_t lookupCommand(CommandHandle handle, const char *name) noexcept
{
    return guarded<int32_t>("lookupCommand", noCommand, [&]() -> int32_t {
        Host::Impl *host = hostOfHandle(handle, "lookupCommand");
        if (host == nullptr) return noCommand;
        host->trace.push_back("lookupCommand " + textOrNull(name));
        if (name == nullptr) {
            host->breach(Rule::Argument, "lookupCommand: null name");
            return noCommand;
        }
        return host->lookup(name);
    });
}

int32_t executeCommand(CommandHandle handle, int32_t code, int32_t argumentCount, const HostValue *arguments,
                       int32_t selectionMode, HostValue *result) noexcept
{
    return guarded<int32_t>("executeCommand", COMMAND_ERROR_FAILED, [&]() -> int32_t {
        Host::Impl *host = hostOfHandle(handle, "executeCommand");
        if (host == nullptr) return COMMAND_ERROR_FAILED;
        host->trace.push_back(std::string("executeCommand ") + commandName(code));
        if (result != nullptr) host->breach(Rule::ExpectedCall, "executeCommand: result record given");
        return host->execute(code, argumentCount, arguments, selectionMode);
    });
}

// The words of a command line: blank-separated, or a text in double quotes.
std::vector<std::string> wordsOf(std::string_view line)
{
    std::vector<std::string> words;
    size_t at = 0;
    while (at < line.size()) {
        if (line[at] == ' ' || line[at] == '\t') {
            ++at;
            continue;
        }
        size_t end = 0;
        if (line[at] == '"') {
            end = line.find('"', at + 1);
            if (end == std::string_view::npos) end = line.size();
            words.emplace_back(line.substr(at + 1, end - at - 1));
            at = end + 1;
            continue;
        }
        end = line.find_first_of(" \t", at);
        if (end == std::string_view::npos) end = line.size();
        words.emplace_back(line.substr(at, end - at));
        at = end;
    }
    return words;
}

int32_t evaluate(CommandHandle handle, const char *line) noexcept
{
    return guarded<int32_t>("evaluate", COMMAND_ERROR_FAILED, [&]() -> int32_t {
        Host::Impl *host = hostOfHandle(handle, "evaluate");
        if (host == nullptr) return COMMAND_ERROR_FAILED;
        host->otherMember("CommandInterface.evaluate");
        host->trace.push_back("evaluate " + textOrNull(line));
        if (line == nullptr) {
            host->breach(Rule::Argument, "evaluate: null command line");
            return COMMAND_ERROR_ARGUMENT_VALUE;
        }
        std::vector<std::string> words = wordsOf(line);
        if (words.empty()) return COMMAND_ERROR_ARGUMENT_COUNT;
        std::vector<HostValue> arguments;
        for (size_t i = 1; i < words.size(); ++i) arguments.push_back(hostString(words[i].c_str()));
        return host->execute(host->lookup(words[0].c_str()), static_cast<int32_t>(arguments.size()), arguments.data(),
                             COMMAND_SELECTION_MODE_USER);
    });
}

void beginUndoGroup() noexcept
{
    guarded<int>("beginUndoGroup", 0, [] {
        Host::Impl *host = servingHost("beginUndoGroup");
        if (host == nullptr) return 0;
        host->otherMember("CommandInterface.beginUndoGroup");
        host->trace.push_back("beginUndoGroup");
        if (!host->release.edges) host->breach(Rule::ReleaseMember, "beginUndoGroup: not on a host of this release");
        ++host->undoGroups;
        return 0;
    });
}

void endUndoGroup() noexcept
{
    guarded<int>("endUndoGroup", 0, [] {
        Host::Impl *host = servingHost("endUndoGroup");
        if (host == nullptr) return 0;
        host->otherMember("CommandInterface.endUndoGroup");
        host->trace.push_back("endUndoGroup");
        if (!host->release.edges) host->breach(Rule::ReleaseMember, "endUndoGroup: not on a host of this release");
        if (host->undoGroups == 0)
            host->breach(Rule::Argument, "endUndoGroup: no undo group begun");
        else
            --host->undoGroups;
        return 0;
    });
}

void installCommands(CommandInterface &record, uint64_t token)
{
    record.handle = reinterpret_cast<CommandHandle>(static_cast<uintptr_t>(token));
    record.argument = nullptr;
    record.lookupCommand = lookupCommand;
    record.executeCommand = executeCommand;
    record.beginEdit = hostBeginEdit;
    record.evaluate = evaluate;
    record.beginUndoGroup = beginUndoGroup;
    record.endUndoGroup = endUndoGroup;
    record.beginEditWithEdges = hostBeginEditWithEdges;
}

// The records taken back most lately in the process, kept with their
// members telling their use.
std::mutex retiredLock;
constexpr size_t retiredKept = 64;
std::array<HostBlock, retiredKept> retiredRecords;
size_t nextRetired = 0;

}  // namespace

// --- Threads, tokens, records of the process ------------------------------

Host::Impl *servingHost(const char *operation)
{
    if (Host::Impl *host = activeHostOfThread) return host;
    std::lock_guard<std::mutex> lock(hostsLock);
    Host::Impl *target = nullptr;
    for (Host::Impl *host : liveHosts)
        if (host->active) target = host;
    const bool running = target != nullptr;
    if (target == nullptr) target = lastActivated;
    if (target != nullptr) {
        std::lock_guard<std::mutex> told(target->foreignLock);
        target->foreignBreaches.emplace_back(
            Rule::HostThread,
            std::string(operation) + (running ? ": called from another thread than the activation's"
                                              : ": called when no activation is running, from a thread left running"));
    }
    return nullptr;
}

uint64_t newToken()
{
    static std::atomic<uint64_t> serial{1};
    return tokenMark | (serial.fetch_add(1) & 0xFFFFFFFFFFFFull);
}

void retireRecord(HostBlock block)
{
    std::lock_guard<std::mutex> lock(retiredLock);
    retiredRecords[nextRetired] = std::move(block);  // the oldest kept goes
    nextRetired = (nextRetired + 1) % retiredKept;
}

const StateQuery *stateQueryRecord()
{
    static GlobalRecord<StateQuery> record("StateQuery", installStateQuery);
    return record.record;
}

const MessageService *messageRecord()
{
    static GlobalRecord<MessageService> record("MessageService", installMessages);
    return record.record;
}

PanelServices *panelServicesRecord()
{
    // The module writes its user data and lookup at the end; the rest is the host's.
    static GlobalRecord<PanelServices> record("PanelServices", installPanelServices, offsetof(PanelServices, userData),
                                              HostBlock::Tail::Writable);
    return record.record;
}

// --- The host ----------------------------------------------------------------

Host::Impl::Impl(Mesh meshIn) : mesh(std::move(meshIn)), productWord(Host::productWord(2300, 11))
{
    static std::atomic<uint16_t> nextSalt{0x2A5};
    salt = nextSalt.fetch_add(1);
    noteIdPrefixes();
    std::lock_guard<std::mutex> lock(hostsLock);
    liveHosts.push_back(this);
}

std::optional<uint32_t> Host::Impl::badId(uint64_t bits, Kind kind, const char *operation)
{
    const char *problem = "id names no element";
    auto index = static_cast<uint32_t>(bits);
    if ((bits & (0xFFull << 56)) != idMark || ((bits >> 40) & 0xFFFF) != salt)
        problem = "not an element id of this host";
    else if (((bits >> 32) & 0x3) != static_cast<uint64_t>(static_cast<uint8_t>(kind) + 1))
        problem = "id of another kind of element";
    else if (((bits >> 34) & 0x3F) != (idGeneration & 0x3F))
        problem = "id from before the mesh was renumbered, at the end of an activation that removed elements";
    else if (index < m().count(kind) && m().removed(kind, index))
        problem = "id of an element removed in an earlier session";
    breach(Rule::ElementId, std::string(operation) + ": bad id: " + problem);
    return std::nullopt;
}

// The copy of an interned name handed out during this activation, made once.
const char *Host::Impl::copyText(uint32_t name)
{
    if (texts.size() <= name) texts.resize(m().names.size());
    HostText &slot = texts[name];
    if (!slot) slot = HostText::copy(m().names[name], guardMemory);
    return slot.get();
}

void Host::Impl::beginActivation()
{
    // A mode of no release is no host's, and a module may take it for the edges as for the mode after volume.
    const bool edgesMode = selectionMode != SELECTION_MODE_POINTS && selectionMode != SELECTION_MODE_POLYGONS &&
                           selectionMode != SELECTION_MODE_VOLUME;
    release = recordsOf(releaseOf(productWord.value_or(0)), edgesMode);
    activationToken = newToken();
    commandsBlock = HostBlock::make(sizeof(CommandInterface), release.commandBytes, 8, guardMemory, "CommandInterface");
    installCommands(*commandsBlock.hostAs<CommandInterface>(), activationToken);
    commands = commandsBlock.moduleAs<CommandInterface>();
    for (PendingChanges &kind : pending) kind.drop();
    sessions.clear();
    openSession = nullptr;
    scanDepth = 0;
    panels.clear();
    texts.clear();
    ansiNamesBuilt = false;
    ansiNames.clear();
    notServedSeen.clear();
    undoGroups = 0;
    {
        std::lock_guard<std::mutex> lock(hostsLock);
        lastActivated = this;
    }
    active = true;
}

namespace {

// The breaches of calls from other threads, after those of the activation's own.
void mergeForeignBreaches(Host::Impl &host)
{
    std::lock_guard<std::mutex> lock(host.foreignLock);
    for (auto &[rule, what] : host.foreignBreaches) host.breach(rule, std::move(what));
    host.foreignBreaches.clear();
}

}  // namespace

void Host::Impl::endActivation(int32_t result)
{
    active = false;
    if (!hostDefinesResult(result))
        breach(Rule::Result, "activation: result " + std::to_string(result));
    else if (result != RESULT_DONE && result != RESULT_UNAVAILABLE)
        breach(Rule::ExpectedCall, "activation: result " + std::to_string(result));
    for (const auto &session : sessions)
        if (!session->finished) breach(Rule::SessionFinished, "activation: edit session not finished");
    for (const auto &panel : panels)
        if (!panel->destroyed) breach(Rule::PanelLife, "activation: panel not destroyed");
    if (undoGroups > 0) breach(Rule::Argument, "activation: an undo group begun and not ended");
    mergeForeignBreaches(*this);
    // Everything handed out during the activation goes now, so that a module
    // that kept a borrowed text or record is caught using it. The changes of
    // a session never finished are dropped.
    for (auto &session : sessions) {
        if (!session->finished) dropGeometry(*this, *session);
        retireSession(*this, *session);
    }
    for (PendingChanges &kind : pending) kind.drop();
    sessions.clear();
    openSession = nullptr;
    panels.clear();
    texts.clear();
    texts.shrink_to_fit();
    stateTexts.clear();
    ansiNames.clear();
    fillRetired(*commandsBlock.hostAs<CommandInterface>());
    retireRecord(std::move(commandsBlock));
    commands = nullptr;
    // Removed elements go for good, and the ids given out so far with them.
    if (m().compact()) {
        ++idGeneration;
        noteIdPrefixes();
        for (PendingChanges &kind : pending) kind.wanted.clear();
    }
}

// --- Host commands -----------------------------------------------------------

namespace {

// The text in the ANSI code page, as the host of a newer build compares it,
// or nullopt when the conversion fails.
std::optional<std::string> toAnsi(const std::string &utf8)
{
    std::vector<PlatformWideChar> wide(utf8.size() + 1);
    int units = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, wide.data(), static_cast<int>(wide.size()));
    if (units <= 0) return std::nullopt;
    std::vector<char> narrow(static_cast<size_t>(units) * 4 + 1);
    int bytes = WideCharToMultiByte(CP_ACP, 0, wide.data(), -1, narrow.data(), static_cast<int>(narrow.size()), nullptr,
                                    nullptr);
    if (bytes <= 0) return std::nullopt;
    return std::string(narrow.data());
}

}  // namespace

std::vector<uint32_t> Host::Impl::namesMatching(const char *text, bool ansi)
{
    if (!ansi) {
        auto found = m().nameIds.find(text);
        if (found == m().nameIds.end()) return {};
        return {found->second};
    }
    // Names a session interned since are converted too.
    if (!ansiNamesBuilt || ansiNamesFor > m().names.size()) {
        ansiNames.clear();
        ansiNamesFor = 0;
    }
    for (uint32_t name = static_cast<uint32_t>(ansiNamesFor); name < m().names.size(); ++name)
        if (auto converted = toAnsi(m().names[name])) ansiNames[*converted].push_back(name);
    ansiNamesFor = m().names.size();
    ansiNamesBuilt = true;
    auto found = ansiNames.find(text);
    if (found == ansiNames.end()) return {};
    return found->second;
}

int32_t Host::Impl::lookup(const char *name)
{
    for (int32_t code : {selectPolygonsCode, selectPointsCode, selectEdgesCode})
        if (std::strcmp(name, commandName(code)) == 0) return code;
    auto known = std::find(unknownCommands.begin(), unknownCommands.end(), name);
    if (known == unknownCommands.end()) {
        if (unknownCommands.size() >= unknownCodes) return noCommand;
        known = unknownCommands.insert(unknownCommands.end(), name);
    }
    return firstUnknownCode + static_cast<int32_t>(known - unknownCommands.begin());
}

int32_t Host::Impl::execute(int32_t code, int32_t argumentCount, const HostValue *arguments, int32_t mode)
{
    JournalEntry entry{commandName(code), {}};
    if (argumentCount < 0 || (argumentCount > 0 && arguments == nullptr)) {
        breach(Rule::Argument, "executeCommand: " + std::to_string(argumentCount) + " arguments at " +
                                   (arguments ? "an address" : "null"));
        argumentCount = 0;
    }
    bool typesGood = true;
    for (int32_t i = 0; i < argumentCount; ++i) {
        const HostValue &value = arguments[i];
        if (value.type != HOST_VALUE_STRING) {
            breach(value.type >= 0 && value.type <= lastHostValueType ? Rule::ExpectedCall : Rule::Argument,
                   "executeCommand: argument " + std::to_string(i) + " of type " + std::to_string(value.type));
            typesGood = false;
        }
        // A buffer length offers the text as a buffer the host may write into; the module's texts are constants.
        if (value.type == HOST_VALUE_STRING && value.bufferLength != 0)
            breach(Rule::ExpectedCall, "executeCommand: argument " + std::to_string(i) + " offered as a buffer of " +
                                           std::to_string(value.bufferLength) + " bytes");
        if (value.type == HOST_VALUE_STRING && value.text != nullptr)
            entry.args.emplace_back(value.text);
        else
            entry.args.emplace_back(std::nullopt);
    }
    journal.push_back(entry);
    if (mode != COMMAND_SELECTION_MODE_USER)
        breach(mode >= 0 && mode <= lastCommandSelectionMode ? Rule::ExpectedCall : Rule::Argument,
               "executeCommand: selection mode " + std::to_string(mode));
    if (openSession != nullptr) {
        breach(Rule::CommandInSession, "executeCommand: an edit session is open");
        return COMMAND_ERROR_FAILED;
    }
    if (code >= firstUnknownCode && static_cast<size_t>(code - firstUnknownCode) < unknownCommands.size()) {
        unserved("host command \"" + unknownCommands[static_cast<size_t>(code - firstUnknownCode)] +
                 "\": the simulated host runs only SEL_POINT, SEL_POLYGON and SEL_EDGE");
        return COMMAND_ERROR_FAILED;
    }
    if (entry.name.empty()) return COMMAND_ERROR_FAILED;
    if (!typesGood) return COMMAND_ERROR_ARGUMENT_TYPE;

    const auto &args = entry.args;
    auto word = [&](size_t i) -> std::string_view {
        return i < args.size() && args[i] ? std::string_view(*args[i]) : std::string_view();
    };
    Kind kind = code == selectPointsCode ? Kind::Point : code == selectEdgesCode ? Kind::Edge : Kind::Polygon;
    Mesh::Impl &geometry = m();
    auto otherForm = [&] {
        std::string form = entry.name;
        for (size_t i = 0; i < args.size() && i < 2; ++i) form += " " + std::string(word(i));
        unserved("host command " + form + ": not a form the simulated host runs");
        return COMMAND_ERROR_ARGUMENT_VALUE;
    };

    if (word(0) == "CLEAR") {
        // Edges not yet derived hold no selection, so clearing needs none derived.
        if (geometry.selectedForeground[kindIndex(kind)] == 0) return COMMAND_ERROR_NONE;
        if (kind == Kind::Edge) geometry.deriveEdges();
        geometry.clearForeground(kind);
        return COMMAND_ERROR_NONE;
    }
    if (word(0) != "SET") return otherForm();

    if (kind == Kind::Edge) geometry.deriveEdges();
    if (args.size() == 1) {
        for (uint32_t i = 0; i < geometry.count(kind); ++i)
            if (geometry.inForeground(kind, i)) geometry.select(kind, i, true);
        return COMMAND_ERROR_NONE;
    }
    if (kind != Kind::Polygon) return otherForm();
    // A selection by name visits only the polygons it selects, through the
    // index by name; one by type sweeps the polygons' types, which costs
    // less than building an index would.
    std::string_view criterion = word(1);
    bool ansi = has(releaseOf(productWord.value_or(0)), ansiNamesFrom);
    if (criterion == "SURFACE" || criterion == "PART") {
        int slot = criterion == "SURFACE" ? 0 : 1;
        if (args.size() < 3 || !args[2]) {
            if (slot == 1) geometry.selectForegroundPolygons(geometry.polygonsWithout(slot));
            return COMMAND_ERROR_NONE;
        }
        const Grouping &byName = geometry.polygonsByName(slot);
        for (uint32_t name : namesMatching(args[2]->c_str(), ansi))
            geometry.selectForegroundPolygons(byName.group(name));
        return COMMAND_ERROR_NONE;
    }
    if (criterion == "FACE") {
        geometry.selectForegroundPolygonsOfType(PolygonType::Face);
        return COMMAND_ERROR_NONE;
    }
    if (criterion == "PATCH") {
        geometry.selectForegroundPolygonsOfType(PolygonType::Patch);
        return COMMAND_ERROR_NONE;
    }
    return otherForm();
}

// --- The public face ---------------------------------------------------------

Host::Host(Mesh mesh) : impl_(std::make_unique<Impl>(std::move(mesh))) {}
Host::~Host() = default;

Mesh &Host::mesh() { return impl_->mesh; }
const Mesh &Host::mesh() const { return impl_->mesh; }

uintptr_t Host::productWord(int32_t build, int32_t major)
{
    return (static_cast<uintptr_t>(major & 0xF) << 20) | (static_cast<uintptr_t>(build & 0xFFF) << 4);
}

void Host::setProductWord(std::optional<uintptr_t> word) { impl_->productWord = word; }
void Host::setSelectionMode(int32_t mode) { impl_->selectionMode = mode; }
void Host::setGlobalAvailable(std::string_view name, bool available)
{
    if (available)
        impl_->absentGlobals.erase(std::string(name));
    else
        impl_->absentGlobals.emplace(name);
}

void Host::prepare()
{
    Mesh::Impl &geometry = impl_->m();
    for (int slot : {0, 1}) geometry.polygonsByName(slot);  // the tags "SEL_POLYGON" selects by
    if (impl_->selectionMode == SELECTION_MODE_EDGES) geometry.deriveEdges();
    for (Kind kind : {Kind::Point, Kind::Polygon, Kind::Edge})
        if (kind != Kind::Edge || geometry.edgesDerived) impl_->pending[kindIndex(kind)].cover(geometry.count(kind));
}

void Host::setChecks(Checks checks) { impl_->checks = checks; }
void Host::setGuardedMemory(bool guarded) { impl_->guardMemory = guarded; }
void Host::failBeginEdit(int nth) { impl_->beginEditFaults.push_back(nth); }
void Host::setCountSkew(Kind kind, int32_t delta) { impl_->countSkew[kindIndex(kind)] = delta; }
void Host::queueDialog(DialogScript script) { impl_->scripts.push_back(std::move(script)); }
void Host::setDialogAnswerer(DialogAnswerer answerer) { impl_->answerer = std::move(answerer); }

#ifdef _WIN32
// On Windows the code page and the desktop are the system's own.
void Host::setAnsiCodePage(uint32_t) {}
void Host::setDesktopSize(int32_t, int32_t) {}
#else
// The platform's settings are the process's: a host puts back what it found.
void Host::setAnsiCodePage(uint32_t codePage)
{
    if (!impl_->savedCodePage) impl_->savedCodePage = platformAnsiCodePage();
    platformSetAnsiCodePage(codePage);
}

void Host::setDesktopSize(int32_t width, int32_t height)
{
    if (!impl_->savedDesktop) {
        PlatformRect rect{};
        GetClientRect(GetDesktopWindow(), &rect);
        impl_->savedDesktop = std::make_pair(rect.right, rect.bottom);
    }
    platformSetDesktopSize(width, height);
}
#endif

Host::Impl::~Impl()
{
#ifndef _WIN32
    if (savedCodePage) platformSetAnsiCodePage(*savedCodePage);
    if (savedDesktop) platformSetDesktopSize(savedDesktop->first, savedDesktop->second);
#endif
    std::lock_guard<std::mutex> lock(hostsLock);
    liveHosts.erase(std::remove(liveHosts.begin(), liveHosts.end(), this), liveHosts.end());
    if (lastActivated == this) lastActivated = nullptr;
}

const std::vector<JournalEntry> &Host::journal() const { return impl_->journal; }
const std::vector<Message> &Host::messages() const { return impl_->messages; }
const std::vector<DialogRecord> &Host::dialogs() const { return impl_->dialogs; }
const std::vector<std::string> &Host::breaches() const
{
    mergeForeignBreaches(*impl_);
    return impl_->breaches;
}
const std::vector<Rule> &Host::breachRules() const
{
    mergeForeignBreaches(*impl_);
    return impl_->breachRules;
}
const std::vector<std::string> &Host::notServed() const { return impl_->notServed; }
const std::vector<std::string> &Host::trace() const { return impl_->trace.lines; }

void Host::setListener(Listener listener)
{
    impl_->trace.listener = std::move(listener.call);
    impl_->breachListener = std::move(listener.breach);
    impl_->notServedListener = std::move(listener.notServed);
}

size_t Host::elementCalls(std::string_view operation) const
{
    static constexpr std::array<std::string_view, static_cast<size_t>(ElementCall::Count_)> names = {
        "polygonTag", "polygonFlags",        "selectPoint",         "selectPolygon",
        "selectEdge", "getControlAttribute", "setControlAttribute", "setPanelAttribute",
    };
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == operation) return impl_->elementCalls[i];
    auto other = impl_->otherCalls.find(std::string(operation));
    return other != impl_->otherCalls.end() ? other->second : 0;
}

void Host::clearRecords()
{
    mergeForeignBreaches(*impl_);
    impl_->journal.clear();
    impl_->messages.clear();
    impl_->dialogs.clear();
    impl_->breaches.clear();
    impl_->breachRules.clear();
    impl_->notServed.clear();
    impl_->trace.clear();
    impl_->elementCalls.fill(0);
    impl_->otherCalls.clear();
}

// --- One activation ----------------------------------------------------------

std::optional<int32_t> runActivation(ActivationFunction activate, Host &host)
{
    if (activate == nullptr) return std::nullopt;
    Host::Impl &impl = host.impl();
    Host::Impl *previous = activeHostOfThread;
    activeHostOfThread = &impl;
    impl.beginActivation();
    int32_t result = activate(activationVersion, lookupGlobal, impl.commands, nullptr);
    impl.endActivation(result);
    activeHostOfThread = previous;
    return result;
}

}  // namespace sim
