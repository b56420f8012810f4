#include "cli/validate/case_protocol.h"

#include "cli/children/codec.h"
#include "sim/host_memory.h"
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
    sim::HostMemoryPlace place = fault.memory ? sim::hostMemoryAt(fault.address) : sim::HostMemoryPlace{};
    const bool text = std::string_view(place.what) == sim::hostTextName;
    const char *access = fault.write ? "a write " : "a read ";
    children::FaultLine told;
    children::FixedText &line = told.line;
    auto breach = [&](const char *rule) {
        told.category = static_cast<uint8_t>(Category::Breach);
        told.rule = rule;
        children::addCode(line, fault);
        line.add(": ");
        line.add(access);
    };
    auto offsetInto = [&](const char *what) {
        line.add(what);
        line.add(" at offset ");
        line.addDecimal(place.offset);
    };
    bool placed = false;  // the place is in the line already
    if (text && fault.write && place.kind == sim::HostMemoryKind::Readable) {
        told.category = static_cast<uint8_t>(Category::TextWrite);
        line.add("write into a host text");
    } else if (text && fault.write && place.kind == sim::HostMemoryKind::Beyond) {
        told.category = static_cast<uint8_t>(Category::TextWrite);
        line.add("write past the end of a host text");
    } else if (!text && fault.write && place.kind == sim::HostMemoryKind::Readable) {
        breach("record-write");
        line.add("into the host's ");
        offsetInto(place.what);
        placed = true;
    } else if (!text && place.kind == sim::HostMemoryKind::Beyond) {
        breach("release-member");
        line.add("of the host's ");
        offsetInto(place.what);
        line.add(", past what the host's release has of it");
        placed = true;
    } else if (place.kind == sim::HostMemoryKind::Gone) {
        breach("stale-record");
        line.add("of ");
        line.add(text ? "a host text" : place.what);
        line.add(" the host had taken back (of an earlier activation, or of a call that has returned)");
        placed = true;
    } else {
        told.category = static_cast<uint8_t>(Category::Crash);
        line.add(fault.name);
        if (text && place.kind == sim::HostMemoryKind::Beyond) line.add(", a read past the end of a host text");
        if (text && place.kind == sim::HostMemoryKind::Readable) line.add(", inside a host text");
    }
    if (!placed) children::addPlace(line, fault);
    children::addAddress(line, fault);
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
