// Reading the big-endian numbers of the host's object formats (LWO2, LWOB)
// from bytes at hand, and the size of the FORM both formats start with.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "meshio/input.h"

namespace meshio::detail {

inline uint16_t u2At(const char *at)
{
    auto b = reinterpret_cast<const uint8_t *>(at);
    return static_cast<uint16_t>((b[0] << 8) | b[1]);
}

inline uint32_t u4At(const char *at)
{
    auto b = reinterpret_cast<const uint8_t *>(at);
    return (static_cast<uint32_t>(b[0]) << 24) | (static_cast<uint32_t>(b[1]) << 16) |
           (static_cast<uint32_t>(b[2]) << 8) | static_cast<uint32_t>(b[3]);
}

// The end of the FORM whose 12-byte header the input is at (its size field
// plus the 8 bytes before the size), checked to hold its type and to end
// within the file where the file's size is known. What is wrong goes to
// fail(offset, text), which does not return.
template <typename Fail>
uint64_t formEndOf(const Input &in, Fail fail)
{
    uint64_t formSize = u4At(in.p + 4);
    if (formSize < 4) fail(4, "FORM size " + std::to_string(formSize) + " is too small to hold its type");
    if (std::optional<uint64_t> size = in.size(); size && formSize > *size - 8) {
        fail(4, "FORM size " + std::to_string(formSize) + " runs past the end of the file (" + std::to_string(*size) +
                    " bytes)");
    }
    return 8 + formSize;
}

}  // namespace meshio::detail
