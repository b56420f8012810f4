// Text helpers the commands share: decimal formatting and code-page conversion.
// Neither allocates or keeps state.
#pragma once

#include <cstdint>

#define FORMAT_WIDTH_MASK 0x1Fu  // field width, 0 to 31
#define FORMAT_TERMINATE 0x100u  // write a NUL after the text (not counted)
#define FORMAT_ZERO_FILL 0x800u  // fill with '0' instead of blanks

// Writes value as decimal text into out, sign first, then fill up to the
// width, then the digits. Returns the characters written, NUL not counted.
// out must hold max(width, 11) characters, plus one for the NUL when asked.
int32_t formatDecimal(int32_t value, char *out, uint32_t flags);

// Re-encodes a NUL-terminated UTF-8 text into the ANSI code page. Always
// returns out, holding a terminated text (empty when it does not fit).
char *utf8ToAnsi(char *out, const char *in, int32_t outSize);
