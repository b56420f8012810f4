// The simulated host: its settings and records, the globals it serves by
// name, its selection commands, and the frame of one activation.
#include <atomic>
#include <cstring>

#include "platform/platform.h"
#include "platform/platform_settings.h"
#include "sim/host_impl.h"
#include "sim/host_release.h"

namespace sim {

thread_local constinit Host::Impl *activeHostOfThread = nullptr;

namespace {

// The last of the value types and of the selection modes of executeCommand
// the host defines: a module may pass any of them, this project's commands
// pass strings and the user's selection.
constexpr int32_t lastHostValueType = 14;
constexpr int32_t lastCommandSelectionMode = 2;

// Command codes the host gives out; any other code executes nothing.
enum CommandCode : int32_t { unknownCommand = 0x7F00, selectPolygonsCode = 0x7F01, selectPointsCode, selectEdgesCode };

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
        Host::Impl *host = activeHostOfThread;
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
        if (wanted == GLOBAL_STATE_QUERY) return &host->stateQuery;
        if (wanted == GLOBAL_MESSAGES) return &host->messageService;
        if (wanted == GLOBAL_PANEL_SERVICES) return &host->panelServices;
        return nullptr;
    });
}

// The state query and the message service carry no handle: like the real
// host, this one serves the activation running on the calling thread.
int32_t querySelectionMode(int32_t setting) noexcept
{
    return guarded<int32_t>("selectionMode", 0, [&]() -> int32_t {
        Host::Impl *host = currentHost();
        if (host == nullptr) return 0;
        host->trace.push_back("selectionMode");
        if (setting != STATE_SETTING_SELECTION_MODE)
            host->breach(Rule::ExpectedCall, "selectionMode: setting " + std::to_string(setting));
        return host->selectionMode;
    });
}

void showMessage(MessageKind kind, const char *operation, const char *text, const char *detail) noexcept
{
    guarded<int>(operation, 0, [&] {
        Host::Impl *host = currentHost();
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

// --- Command interface -------------------------------------------------------

int32_t lookupCommand(CommandHandle handle, const char *name) noexcept
{
    return guarded<int32_t>("lookupCommand", unknownCommand, [&]() -> int32_t {
        auto *host = reinterpret_cast<Host::Impl *>(handle);
        host->trace.push_back("lookupCommand " + textOrNull(name));
        if (name == nullptr) {
            host->breach(Rule::Argument, "lookupCommand: null name");
            return unknownCommand;
        }
        for (int32_t code : {selectPolygonsCode, selectPointsCode, selectEdgesCode})
            if (std::strcmp(name, commandName(code)) == 0) return code;
        return unknownCommand;
    });
}

int32_t executeCommand(CommandHandle handle, int32_t code, int32_t argumentCount, const HostValue *arguments,
                       int32_t selectionMode, HostValue *result) noexcept
{
    return guarded<int32_t>("executeCommand", 0, [&]() -> int32_t {
        auto *host = reinterpret_cast<Host::Impl *>(handle);
        host->trace.push_back(std::string("executeCommand ") + commandName(code));
        if (result != nullptr) host->breach(Rule::ExpectedCall, "executeCommand: result record given");
        return host->execute(code, argumentCount, arguments, selectionMode);
    });
}

}  // namespace

// --- The host ----------------------------------------------------------------

Host::Impl::Impl(Mesh meshIn) : mesh(std::move(meshIn)), productWord(Host::productWord(2300, 11))
{
    static std::atomic<uint16_t> nextSalt{0x2A5};
    salt = nextSalt.fetch_add(1);
    for (Kind kind : {Kind::Point, Kind::Polygon, Kind::Edge})
        idHigh[kindIndex(kind)] = static_cast<uint32_t>(idPrefix(kind) >> 32);
    fillUnusedMembers(commands);
    commands.handle = reinterpret_cast<CommandHandle>(this);
    commands.argument = nullptr;
    commands.lookupCommand = lookupCommand;
    commands.executeCommand = executeCommand;
    commands.beginEdit = hostBeginEdit;
    fillUnusedMembers(stateQuery);
    stateQuery.selectionMode = querySelectionMode;
    fillUnusedMembers(messageService);
    messageService.info = showInfo;
    messageService.error = showError;
    messageService.warning = showWarning;
    installPanelServices(panelServices);
}

std::optional<uint32_t> Host::Impl::badId(uint64_t bits, Kind kind, const char *operation)
{
    const char *problem = "id names no element";
    if ((bits & (0xFFull << 56)) != idMark || ((bits >> 40) & 0xFFFF) != salt)
        problem = "not an element id of this host";
    else if (((bits >> 32) & 0xFF) != static_cast<uint64_t>(static_cast<uint8_t>(kind) + 1))
        problem = "id of another kind of element";
    breach(Rule::ElementId, std::string(operation) + ": bad id: " + problem);
    return std::nullopt;
}

// Notes what the release the product word names has, for the checks made on every call.
void Host::Impl::noteRelease() { fastScans = has(releaseOf(productWord.value_or(0)), fastScansFrom); }

// The copy of an interned name handed out during this activation, made once.
const char *Host::Impl::copyText(uint32_t name)
{
    if (texts.size() <= name) texts.resize(m().names.size());
    HostText &slot = texts[name];
    if (!slot) slot = HostText::copy(m().names[name], guardTexts);
    return slot.get();
}

void Host::Impl::beginActivation()
{
    active = true;
    noteRelease();
    for (PendingChanges &changes : pending) changes.drop();
    sessions.clear();
    openSession = nullptr;
    scanDepth = 0;
    panels.clear();
    texts.clear();
    ansiNamesBuilt = false;
    ansiNames.clear();
}

void Host::Impl::endActivation(int32_t result)
{
    if (!hostDefinesResult(result))
        breach(Rule::Result, "activation: result " + std::to_string(result));
    else if (result != RESULT_DONE && result != RESULT_UNAVAILABLE)
        breach(Rule::ExpectedCall, "activation: result " + std::to_string(result));
    for (const auto &session : sessions)
        if (!session->finished) breach(Rule::SessionFinished, "activation: edit session not finished");
    for (const auto &panel : panels)
        if (!panel->destroyed) breach(Rule::PanelLife, "activation: panel not destroyed");
    // Everything handed out during the activation goes now, so that a module
    // that kept a borrowed text or record is caught using freed memory. The
    // changes of a session never finished are dropped.
    for (PendingChanges &changes : pending) changes.drop();
    sessions.clear();
    openSession = nullptr;
    panels.clear();
    texts.clear();
    texts.shrink_to_fit();
    ansiNames.clear();
    active = false;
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
    if (!ansiNamesBuilt) {
        for (uint32_t name = 0; name < m().names.size(); ++name)
            if (auto converted = toAnsi(m().names[name])) ansiNames[*converted].push_back(name);
        ansiNamesBuilt = true;
    }
    auto found = ansiNames.find(text);
    if (found == ansiNames.end()) return {};
    return found->second;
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
        return 0;
    }
    if (!typesGood || code == unknownCommand || entry.name.empty()) return 0;

    const auto &args = entry.args;
    auto word = [&](size_t i) -> std::string_view {
        return i < args.size() && args[i] ? std::string_view(*args[i]) : std::string_view();
    };
    Kind kind = code == selectPointsCode ? Kind::Point : code == selectEdgesCode ? Kind::Edge : Kind::Polygon;
    Mesh::Impl &geometry = m();

    if (word(0) == "CLEAR") {
        // Edges not yet derived hold no selection, so clearing needs none derived.
        if (geometry.selectedForeground[kindIndex(kind)] == 0) return 1;
        if (kind == Kind::Edge) geometry.deriveEdges();
        geometry.clearForeground(kind);
        return 1;
    }
    if (word(0) != "SET") return 0;

    if (kind == Kind::Edge) geometry.deriveEdges();
    if (args.size() == 1) {
        for (uint32_t i = 0; i < geometry.count(kind); ++i)
            if (geometry.inForeground(kind, i)) geometry.select(kind, i, true);
        return 1;
    }
    if (kind != Kind::Polygon) return 0;
    // A selection by name visits only the polygons it selects, through the
    // index by name; one by type sweeps the polygons' types, which costs
    // less than building an index would.
    std::string_view criterion = word(1);
    bool ansi = has(releaseOf(productWord.value_or(0)), ansiNamesFrom);
    if (criterion == "SURFACE" || criterion == "PART") {
        int slot = criterion == "SURFACE" ? 0 : 1;
        if (args.size() < 3 || !args[2]) {
            if (slot == 1) geometry.selectForegroundPolygons(geometry.polygonsWithout(slot));
            return 1;
        }
        const Grouping &byName = geometry.polygonsByName(slot);
        for (uint32_t name : namesMatching(args[2]->c_str(), ansi))
            geometry.selectForegroundPolygons(byName.group(name));
        return 1;
    }
    if (criterion == "FACE") {
        geometry.selectForegroundPolygonsOfType(PolygonType::Face);
        return 1;
    }
    if (criterion == "PATCH") {
        geometry.selectForegroundPolygonsOfType(PolygonType::Patch);
        return 1;
    }
    return 0;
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

void Host::setProductWord(std::optional<uintptr_t> word)
{
    impl_->productWord = word;
    impl_->noteRelease();
}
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
void Host::setGuardedTexts(bool guarded) { impl_->guardTexts = guarded; }
void Host::failBeginEdit(int nth) { impl_->beginEditFaults.push_back(nth); }
void Host::setCountSkew(Kind kind, int32_t delta) { impl_->countSkew[kindIndex(kind)] = delta; }
void Host::queueDialog(DialogScript script) { impl_->scripts.push_back(std::move(script)); }
void Host::setDialogAnswerer(DialogAnswerer answerer) { impl_->answerer = std::move(answerer); }

#ifdef _WIN32
// On Windows the code page and the desktop are the system's own.
void Host::setAnsiCodePage(uint32_t) {}
void Host::setDesktopSize(int32_t, int32_t) {}
Host::Impl::~Impl() = default;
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

Host::Impl::~Impl()
{
    if (savedCodePage) platformSetAnsiCodePage(*savedCodePage);
    if (savedDesktop) platformSetDesktopSize(savedDesktop->first, savedDesktop->second);
}
#endif

const std::vector<JournalEntry> &Host::journal() const { return impl_->journal; }
const std::vector<Message> &Host::messages() const { return impl_->messages; }
const std::vector<DialogRecord> &Host::dialogs() const { return impl_->dialogs; }
const std::vector<std::string> &Host::breaches() const { return impl_->breaches; }
const std::vector<Rule> &Host::breachRules() const { return impl_->breachRules; }
const std::vector<std::string> &Host::trace() const { return impl_->trace.lines; }

void Host::setListener(Listener listener)
{
    impl_->trace.listener = std::move(listener.call);
    impl_->breachListener = std::move(listener.breach);
}

size_t Host::elementCalls(std::string_view operation) const
{
    static constexpr std::array<std::string_view, static_cast<size_t>(ElementCall::Count_)> names = {
        "polygonTag", "polygonFlags",        "selectPoint",         "selectPolygon",
        "selectEdge", "getControlAttribute", "setControlAttribute", "setPanelAttribute",
    };
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == operation) return impl_->elementCalls[i];
    return 0;
}

void Host::clearRecords()
{
    impl_->journal.clear();
    impl_->messages.clear();
    impl_->dialogs.clear();
    impl_->breaches.clear();
    impl_->breachRules.clear();
    impl_->trace.clear();
    impl_->elementCalls.fill(0);
}

// --- One activation ----------------------------------------------------------

std::optional<int32_t> runActivation(ActivationFunction activate, Host &host)
{
    if (activate == nullptr) return std::nullopt;
    Host::Impl &impl = host.impl();
    Host::Impl *previous = activeHostOfThread;
    activeHostOfThread = &impl;
    impl.beginActivation();
    int32_t result = activate(activationVersion, lookupGlobal, &impl.commands, nullptr);
    impl.endActivation(result);
    activeHostOfThread = previous;
    return result;
}

}  // namespace sim
