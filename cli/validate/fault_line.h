// The line a case's process writes when a fault ends it (a signal on Linux,
// an exception nothing handled on Windows): composed without the heap,
// which the fault may have broken, in the protocol of case_protocol.h.
#pragma once

#include <cstddef>
#include <cstdint>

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

// "Ftext-write\t\t..." for a write into or past a guarded host text, else
// "Fcrash\t\t<name>...", with the place as module+0xOFFSET (an offset from
// the module's load address) where it lies in the module, and the address.
inline FixedText faultLine(const Fault &fault)
{
    sim::HostTextPlace place = fault.memory ? sim::hostTextAt(fault.address) : sim::HostTextPlace::None;
    FixedText line;
    if (place != sim::HostTextPlace::None && fault.write) {
        line.add("Ftext-write\t\t");
        line.add(place == sim::HostTextPlace::Inside ? "write into a host text" : "write past the end of a host text");
    } else {
        line.add("Fcrash\t\t");
        line.add(fault.name);
        if (place == sim::HostTextPlace::PastEnd) line.add(", a read past the end of a host text");
        if (place == sim::HostTextPlace::Inside) line.add(", inside a host text");
    }
    if (fault.pc != 0) {
        line.add(" at ");
        if (fault.pc >= fault.moduleBase && fault.pc < fault.moduleEnd) {
            line.add("module+");
            line.addHex(fault.pc - fault.moduleBase);
        } else {
            line.addHex(fault.pc);
            if (fault.moduleBase != 0) line.add(" (outside the module)");
        }
    }
    if (fault.memory) {
        line.add(", address ");
        line.addHex(reinterpret_cast<uintptr_t>(fault.address));
    }
    line.add("\n");
    return line;
}

}  // namespace cli
