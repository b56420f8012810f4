// Texts the module handed the host, made readable: the bytes decoded as the
// host's ANSI code page decodes them, written out as UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace cli {

// ASCII comes back unchanged. Bytes the code page cannot decode show as
// \xNN escapes, so nothing the module sent is hidden.
std::string decodeHostText(std::string_view bytes);

}  // namespace cli
