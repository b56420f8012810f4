#include "cli/validate/case_protocol.h"

#include "cli/children/codec.h"
#include "sim/host_text.h"

namespace cli {

namespace {

uint8_t kindOf(CaseRecord kind) { return static_cast<uint8_t>(kind); }

}  // namespace

void CaseWriter::phase(children::TaskRecord phase) const { send_(static_cast<uint8_t>(phase), {}); }

void CaseWriter::finding(Category category, std::string_view rule, std::string_view detail) const
{
    send_(kindOf(CaseRecord::Finding),
          children::Encoder().put(static_cast<uint8_t>(category)).put(rule).put(detail).bytes());
}

void CaseWriter::global(std::string_view name) const
{
    send_(kindOf(CaseRecord::Global), children::Encoder().put(name).bytes());
}

void CaseWriter::trace(std::string_view line) const
{
    send_(kindOf(CaseRecord::Trace), children::Encoder().put(line).bytes());
}

void CaseWriter::command(std::string_view name) const
{
    send_(kindOf(CaseRecord::Command), children::Encoder().put(name).bytes());
}

void CaseWriter::refused(std::string_view why) const
{
    send_(kindOf(CaseRecord::Refused), children::Encoder().put(why).bytes());
}

children::FaultLine caseFault(const children::Fault &fault)
{
    sim::HostTextPlace place = fault.memory ? sim::hostTextAt(fault.address) : sim::HostTextPlace::None;
    children::FaultLine told;
    if (place != sim::HostTextPlace::None && fault.write) {
        told.category = static_cast<uint8_t>(Category::TextWrite);
        told.line.add(place == sim::HostTextPlace::Inside ? "write into a host text"
                                                          : "write past the end of a host text");
    } else {
        told.category = static_cast<uint8_t>(Category::Crash);
        told.line.add(fault.name);
        if (place == sim::HostTextPlace::PastEnd) told.line.add(", a read past the end of a host text");
        if (place == sim::HostTextPlace::Inside) told.line.add(", inside a host text");
    }
    children::addPlace(told.line, fault);
    children::addAddress(told.line, fault);
    return told;
}

std::optional<Finding> findingOf(const children::Record &record)
{
    if (record.kind != kindOf(CaseRecord::Finding)) return std::nullopt;
    try {
        children::Decoder decoder(record.payload);
        auto category = decoder.get<uint8_t>();
        if (category >= categoryCount) return std::nullopt;
        Finding finding;
        finding.category = static_cast<Category>(category);
        finding.rule = decoder.text();
        finding.detail = decoder.text();
        return finding;
    } catch (const children::PayloadError &) {
        return std::nullopt;
    }
}

std::optional<std::string> textOf(const children::Record &record)
{
    try {
        return children::Decoder(record.payload).text();
    } catch (const children::PayloadError &) {
        return std::nullopt;
    }
}

}  // namespace cli
