// The rules the simulated host checks, each named and worded once, here, in
// two sets.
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
//
// ruleTexts gives each rule its name in reports and its one line; wextools
// validate --list-rules, its help and its report read them from there, and
// docs/validate.md lists the same lines (a test holds it to them).
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string_view>

namespace sim {

enum class Rule : uint8_t {
    // The host's rules.
    OneSession,
    SessionFinished,
    SessionUse,
    StaleRecord,
    ReleaseMember,
    ElementId,
    ElementScope,
    EditMode,
    Result,
    ScanReentered,
    CommandInSession,
    PanelInSession,
    PanelLife,
    Argument,
    HostThread,
    RecordWrite,
    HostFailure,
    // This project's commands' expected calls.
    ExpectedCall,
    Count_
};

enum class Checks : uint8_t {
    HostRules,    // the host's rules alone: what any module is held to
    OurCommands,  // also the expected calls of this project's commands
};

constexpr bool isHostRule(Rule rule) { return rule < Rule::ExpectedCall; }

struct RuleText {
    Rule rule;
    std::string_view name;  // "one-session", "session-finished", ...
    std::string_view line;  // what breaks it, in one line
};

// Every rule, in the order of Rule.
inline constexpr RuleText ruleTexts[] = {
    {Rule::OneSession, "one-session", "a beginEdit while an edit session is open"},
    {Rule::SessionFinished, "session-finished", "an edit session not finished by the end of the activation"},
    {Rule::SessionUse, "session-use",
     "an operation of an edit session after its finishEdit, or of a session not of this activation"},
    {Rule::StaleRecord, "stale-record",
     "a record, list, text, session or command handle the host gave an earlier activation or a call that has "
     "returned, used"},
    {Rule::ReleaseMember, "release-member",
     "a member or a record field that the host's release lacks: the edges, fast scans and newer fields on an older "
     "host"},
    {Rule::ElementId, "element-id",
     "an element id of another host or kind, one naming no element, or one of an element removed"},
    {Rule::ElementScope, "element-scope",
     "an element of a layer outside the session's layers (the foreground) changed or selected"},
    {Rule::EditMode, "edit-mode", "a geometry edit in an edit session opened without the modify option"},
    {Rule::Result, "result", "an activation result the host does not define"},
    {Rule::ScanReentered, "scan-reentered", "a scan started, or its session finished, from inside a scan's callback"},
    {Rule::CommandInSession, "command-in-session", "a host command executed while an edit session is open"},
    {Rule::PanelInSession, "panel-in-session", "a panel opened while an edit session is open"},
    {Rule::PanelLife, "panel-life",
     "a panel not destroyed once, used after destroyPanel, or opened or closed out of turn"},
    {Rule::Argument, "argument",
     "an argument outside what the host defines: a null name or callback, a layer scope above 6, ..."},
    {Rule::HostThread, "host-thread",
     "a call of the host from another thread than the activation's, or when no activation is running"},
    {Rule::RecordWrite, "record-write", "a write into a record or list the host handed out"},
    {Rule::HostFailure, "host-failure", "the simulated host itself failed while serving a call"},
    {Rule::ExpectedCall, "expected-call", "a value the host defines, but not the one this project's commands pass"},
};

constexpr bool ruleTextsInOrder()
{
    if (std::size(ruleTexts) != static_cast<size_t>(Rule::Count_)) return false;
    for (size_t i = 0; i < std::size(ruleTexts); ++i)
        if (ruleTexts[i].rule != static_cast<Rule>(i)) return false;
    return true;
}
static_assert(ruleTextsInOrder(), "ruleTexts holds every rule once, in the order of Rule");

// The rule's name in reports: "one-session", "session-finished", ...
constexpr std::string_view ruleName(Rule rule)
{
    return rule < Rule::Count_ ? ruleTexts[static_cast<size_t>(rule)].name : std::string_view();
}

// The rule's one line.
constexpr std::string_view ruleLine(Rule rule)
{
    return rule < Rule::Count_ ? ruleTexts[static_cast<size_t>(rule)].line : std::string_view();
}

// The rule of that name, if one has it.
constexpr std::optional<Rule> ruleNamed(std::string_view name)
{
    for (const RuleText &text : ruleTexts)
        if (text.name == name) return text.rule;
    return std::nullopt;
}

// The activation results the host's releases define: done, bad version,
// bad global, bad local, bad application, and bad application with the
// user already told.
constexpr bool hostDefinesResult(int32_t result) { return result >= 0 && result <= 5; }

}  // namespace sim
