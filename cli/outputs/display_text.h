// Texts made fit to show: what the module handed the host, decoded as the
// host's ANSI code page decodes them, and every text that comes from a file
// (names in a mesh, a module's tags, file names) escaped one way wherever it
// reaches a terminal, so that no control character or escape sequence in a
// file acts on the user's terminal.
#pragma once

#include <string>
#include <string_view>

namespace cli {

// ASCII comes back unchanged. Bytes the code page cannot decode show as
// \xNN escapes, so nothing the module sent is hidden.
std::string decodeHostText(std::string_view bytes);

// UTF-8 text as it is, but for control characters (C0, DEL and C1), written
// \uXXXX, and bytes that are not UTF-8, written \xNN.
std::string displayText(std::string_view text);

// The same in double quotes, with quotes and backslashes escaped too.
std::string quotedDisplayText(std::string_view text);

// JSON text with DEL and the C1 controls escaped (\u007F, \u0080 to \u009F)
// as well: JSON lets them stand in strings, but a terminal acts on them.
// The value the text holds is the same.
std::string terminalSafeJson(std::string json);

}  // namespace cli
