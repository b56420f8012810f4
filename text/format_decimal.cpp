// formatDecimal: a signed 32-bit integer as decimal text, with a field width
// and a choice of fill, into the caller's buffer.
#include "text/text.h"

namespace {

const char decimalDigits[] = "0123456789";

// Writes the digits of magnitude into scratch, least significant first, and
// returns how many there are (at least one: 0 gives the digit 0).
int32_t reversedDigits(uint32_t magnitude, char *scratch)
{
    int32_t digits = 0;
    do {
        scratch[digits++] = decimalDigits[magnitude % 10u];
        magnitude /= 10u;
    } while (magnitude != 0u);
    return digits;
}

}  // namespace

int32_t formatDecimal(int32_t value, char *out, uint32_t flags)
{
    int32_t length = 0;
    uint32_t magnitude = static_cast<uint32_t>(value);
    if (value < 0) {
        *out++ = '-';
        magnitude = 0u - magnitude;  // the most negative value gives 2147483648
        length = 1;
    }

    char scratch[10];
    int32_t digits = reversedDigits(magnitude, scratch);
    length += digits;

    // The fill stands between the sign and the digits.
    int32_t width = static_cast<int32_t>(flags & FORMAT_WIDTH_MASK);
    char fill = (flags & FORMAT_ZERO_FILL) != 0u ? '0' : ' ';
    for (; length < width; ++length) *out++ = fill;

    while (digits > 0) *out++ = scratch[--digits];
    if ((flags & FORMAT_TERMINATE) != 0u) *out = '\0';
    return length;
}
