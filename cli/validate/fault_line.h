// The line a case's process writes when a fault ends it (a signal on Linux,
// an exception nothing handled on Windows): composed without the heap,
// which the fault may have broken, in the protocol of case_protocol.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include <string_view>

#include "sim/host_text.h"

namespace cli {

// A text of up to 511 bytes, kept NUL-terminated.
struct FixedText {
    char text[512] = "";
    size_t length = 0;
    void add(const char *part)
    {
        while (*part != '\0' && length < sizeof text - 1) text[length++] = *part++;
        text[length] = '\0';
    }
    void addDecimal(size_t value)
    {
        char reversed[24];
        int count = 0;
        do {
            reversed[count++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0 && count < 24);
        char digits[25];
        for (int i = 0; i < count; ++i) digits[i] = reversed[count - 1 - i];
        digits[count] = '\0';
        add(digits);
    }
    void addHex(uintptr_t value)
    {
        char digits[2 + 16 + 1] = "0x";
        int count = 0;
        char reversed[16];
        do {
            reversed[count++] = "0123456789abcdef"[value & 0xF];
            value >>= 4;
        } while (value != 0 && count < 16);
        for (int i = 0; i < count; ++i) digits[2 + i] = reversed[count - 1 - i];
        digits[2 + count] = '\0';
        add(digits);
    }
};

struct Fault {
    const char *name = "";          // the signal's or exception's
    uintptr_t pc = 0;               // the faulting instruction; 0: not known
    const void *address = nullptr;  // the address it touched, for a memory fault
    bool memory = false;            // a fault of a memory access: address says where
    bool write = false;             // that access was a write
    uintptr_t moduleBase = 0;       // the module's image, to tell the instruction's place in it
    uintptr_t moduleEnd = 0;
};

// The line of a fault, then "X": the process ended itself there. For an
// address in guarded host memory (sim/host_memory.h), as the rule it breaks,
// with the place first, as the host's breaches name the call first:
//   "Fbreach\trecord-write\t<place>: a write into the host's <record> ..."
//   "Fbreach\trelease-member\t<place>: a read of the host's <record> ...,
//    past what the host's release has of it"
//   "Fbreach\tstale-record\t<place>: a read of <what> the host had taken
//    back" (a record, list or text of an earlier activation, or of a scan
//    that has ended);
// "Ftext-write\t\t..." for a write into or past a host text, else
// "Fcrash\t\t<name>...", each with the place after. The place is
// module+0xOFFSET (an offset from the module's load address) where the
// instruction lies in the module; the address touched ends the line.
inline FixedText faultLine(const Fault &fault)
{
    sim::HostMemoryPlace place = fault.memory ? sim::hostMemoryAt(fault.address) : sim::HostMemoryPlace{};
    const bool text = std::string_view(place.what) == sim::hostTextName;
    const char *access = fault.write ? "a write " : "a read ";
    FixedText line;
    auto addPlace = [&] {
        if (fault.pc == 0) {
            line.add("an unknown place");
        } else if (fault.pc >= fault.moduleBase && fault.pc < fault.moduleEnd) {
            line.add("module+");
            line.addHex(fault.pc - fault.moduleBase);
        } else {
            line.addHex(fault.pc);
            if (fault.moduleBase != 0) line.add(" (outside the module)");
        }
    };
    auto breach = [&](const char *rule) {
        line.add("Fbreach\t");
        line.add(rule);
        line.add("\t");
        addPlace();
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
        line.add("Ftext-write\t\twrite into a host text");
    } else if (text && fault.write && place.kind == sim::HostMemoryKind::Beyond) {
        line.add("Ftext-write\t\twrite past the end of a host text");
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
        line.add("Fcrash\t\t");
        line.add(fault.name);
        if (text && place.kind == sim::HostMemoryKind::Beyond) line.add(", a read past the end of a host text");
        if (text && place.kind == sim::HostMemoryKind::Readable) line.add(", inside a host text");
    }
    if (!placed && fault.pc != 0) {
        line.add(" at ");
        addPlace();
    }
    if (fault.memory) {
        line.add(", address ");
        line.addHex(reinterpret_cast<uintptr_t>(fault.address));
    }
    line.add("\nX\n");
    return line;
}

}  // namespace cli
