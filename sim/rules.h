// The rules the simulated host checks, each named once, in two sets.
//
// The host's rules hold for every command module: what any host can only
// refuse or crash on. The expected calls are what this project's own
// commands do exactly where the host's interface allows more (a beginEdit
// with other options, a finishEdit with another defined code, a layer scope
// other than the foreground, a member of a record they have no use for):
// they are checked only when the host is told to check them
// (Host::setChecks), as the module's own tests do.
//
// What the simulated host does not serve (a member of a host record it has
// no model for, a host command it does not know) breaks no rule: it is told
// apart, as a note of its own (Host::notServed).
#pragma once

#include <cstdint>
#include <string_view>

namespace sim {

enum class Rule : uint8_t {
    // The host's rules.
    OneSession,        // beginEdit while an edit session is open
    SessionFinished,   // an edit session not finished by the end of the activation
    SessionUse,        // an operation of a session after finishEdit, or of no session of this activation
    StaleRecord,       // a record, state or handle the host gave an earlier activation, used in this one
    ReleaseMember,     // a member or record field that the release of the host lacks
    ElementId,         // an element id of another host or kind, naming no element, or of one removed
    ElementScope,      // an element of a layer outside the session's layers changed, or the session's layer so set
    EditMode,          // a geometry edit in a session opened without the modify option
    Result,            // an activation result the host does not define
    ScanReentered,     // a scan started, or its session finished, from inside a scan's callback
    CommandInSession,  // executeCommand or evaluate while an edit session is open
    PanelInSession,    // openPanel while an edit session is open
    PanelLife,         // a panel not destroyed once, or used after destroyPanel, or opened or closed out of turn
    Argument,          // an argument outside what the host defines (null where a text or callback is needed, ...)
    HostThread,        // a call of the host from another thread than the activation's, or when none is running
    RecordWrite,       // a write into a record or list the host handed out, which are the host's to write
    HostFailure,       // the simulated host itself failed while serving a call
    // This project's commands' expected calls.
    ExpectedCall,  // a value the host defines, but not the one the module's commands pass
    Count_
};

enum class Checks : uint8_t {
    HostRules,    // the host's rules alone: what any module is held to
    OurCommands,  // also the expected calls of this project's commands
};

constexpr bool isHostRule(Rule rule) { return rule < Rule::ExpectedCall; }

// The rule's name in reports: "one-session", "session-finished", ...
constexpr std::string_view ruleName(Rule rule)
{
    switch (rule) {
    case Rule::OneSession: return "one-session";
    case Rule::SessionFinished: return "session-finished";
    case Rule::SessionUse: return "session-use";
    case Rule::StaleRecord: return "stale-record";
    case Rule::ReleaseMember: return "release-member";
    case Rule::ElementId: return "element-id";
    case Rule::ElementScope: return "element-scope";
    case Rule::EditMode: return "edit-mode";
    case Rule::Result: return "result";
    case Rule::ScanReentered: return "scan-reentered";
    case Rule::CommandInSession: return "command-in-session";
    case Rule::PanelInSession: return "panel-in-session";
    case Rule::PanelLife: return "panel-life";
    case Rule::Argument: return "argument";
    case Rule::HostThread: return "host-thread";
    case Rule::RecordWrite: return "record-write";
    case Rule::HostFailure: return "host-failure";
    case Rule::ExpectedCall: return "expected-call";
    case Rule::Count_: break;
    }
    return "";
}

// The activation results the host's releases define: done, bad version,
// bad global, bad local, bad application, and bad application with the
// user already told.
constexpr bool hostDefinesResult(int32_t result) { return result >= 0 && result <= 5; }

}  // namespace sim
