// Reading the big-endian numbers of the host's object formats (LWO2, LWOB)
// from bytes at hand.
#pragma once

#include <cstdint>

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

}  // namespace meshio::detail
