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

// UTF-8 text as it is, and bytes that are not UTF-8 as the four characters
// \xNN: what a JSON string can hold of a text from a file, so that names that
// differ in such bytes differ in the JSON too.
std::string utf8Text(std::string_view text);

// A name, a file's path most of all, as JSON (jsonName) and the terminal
// (displayName) show it where it tells a file from the others: as utf8Text
// and displayText show a text, but with its backslashes doubled whenever it
// needs an escape or holds a backslash before an x (or, on the terminal, a
// u), so that no two names are shown alike: the name a\xFF (those four
// characters) shows as a\\xFF, and a followed by the byte 0xFF as a\xFF.
// A name with nothing to escape and no such backslash stands as it is.
std::string jsonName(std::string_view name);
std::string displayName(std::string_view name);

// JSON text with DEL and the C1 controls escaped (\u007F, \u0080 to \u009F)
// as well: JSON lets them stand in strings, but a terminal acts on them.
// The value the text holds is the same.
std::string terminalSafeJson(std::string json);

}  // namespace cli
