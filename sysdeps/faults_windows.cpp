/*
 * Turns an exception code into text with one switch and keeps no state. The texts are literals, so
 * a returned pointer stays valid for the whole run and is not to be freed.
 */
#include "sysdeps/faults.h"

#include <windows.h>

namespace sysdeps {

// Codes are matched by their exact value, with no masking of bits.
const char *exceptionName(uint32_t code)
{
    switch (code) {
    case EXCEPTION_ACCESS_VIOLATION: return "EXCEPTION_ACCESS_VIOLATION";
    case EXCEPTION_IN_PAGE_ERROR: return "EXCEPTION_IN_PAGE_ERROR";
    case EXCEPTION_ILLEGAL_INSTRUCTION: return "EXCEPTION_ILLEGAL_INSTRUCTION";
    case EXCEPTION_PRIV_INSTRUCTION: return "EXCEPTION_PRIV_INSTRUCTION";
    case EXCEPTION_INT_DIVIDE_BY_ZERO: return "EXCEPTION_INT_DIVIDE_BY_ZERO";
    case EXCEPTION_INT_OVERFLOW: return "EXCEPTION_INT_OVERFLOW";
    case EXCEPTION_STACK_OVERFLOW: return "EXCEPTION_STACK_OVERFLOW";
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED: return "EXCEPTION_ARRAY_BOUNDS_EXCEEDED";
    case EXCEPTION_BREAKPOINT: return "EXCEPTION_BREAKPOINT";
    case EXCEPTION_DATATYPE_MISALIGNMENT: return "EXCEPTION_DATATYPE_MISALIGNMENT";
    case EXCEPTION_FLT_DIVIDE_BY_ZERO: return "EXCEPTION_FLT_DIVIDE_BY_ZERO";
    case EXCEPTION_FLT_INVALID_OPERATION: return "EXCEPTION_FLT_INVALID_OPERATION";
    // This code and the next get a description in words, while the cases above return the
    // constant's own name.
    case 0x20474343: return "a C++ exception of the GNU run-time that nothing caught";
    case 0xE06D7363: return "a C++ exception of the Microsoft run-time that nothing caught";
    case 0xC0000409: return "STATUS_STACK_BUFFER_OVERRUN (a fast fail)";
    // A caller has to test for null before printing the result or making a string of it.
    default: return nullptr;
    }
}

}  // namespace sysdeps
