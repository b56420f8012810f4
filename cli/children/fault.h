// What a fault that ends a child process was (a signal on Linux, an
// exception nothing handled on Windows), told in a line composed without
// the heap, which the fault may have broken.
//
// Plain C++: the Windows build of the validating host tells its faults so too.
#pragma once

#include <cstddef>
#include <cstdint>

namespace cli::children {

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

// "module+0x1a2b" (an offset from the module's load address) where the
// instruction lies in the module, else "0x7f..." and whether it is outside
// the module, or "an unknown place".
inline void addCode(FixedText &line, const Fault &fault)
{
    if (fault.pc == 0) {
        line.add("an unknown place");
    } else if (fault.pc >= fault.moduleBase && fault.pc < fault.moduleEnd) {
        line.add("module+");
        line.addHex(fault.pc - fault.moduleBase);
    } else {
        line.addHex(fault.pc);
        if (fault.moduleBase != 0) line.add(" (outside the module)");
    }
}

// " at " and the place of addCode; nothing when the place is not known.
inline void addPlace(FixedText &line, const Fault &fault)
{
    if (fault.pc == 0) return;
    line.add(" at ");
    addCode(line, fault);
}

// ", address 0x..." for a memory fault.
inline void addAddress(FixedText &line, const Fault &fault)
{
    if (!fault.memory) return;
    line.add(", address ");
    line.addHex(reinterpret_cast<uintptr_t>(fault.address));
}

// "SIGSEGV at module+0x1a2b, address 0x0".
inline FixedText faultText(const Fault &fault)
{
    FixedText line;
    line.add(fault.name);
    addPlace(line, fault);
    addAddress(line, fault);
    return line;
}

}  // namespace cli::children
