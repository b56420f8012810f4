// Pieces of text handling the readers share: how a token of a file is shown
// in a message, and numbers read from their decimal text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace meshio::detail {

// A text from a file as a message shows it: in double quotes, control
// characters, quotes, backslashes and bytes that are not UTF-8 escaped
// (\n, \t, \", \\, \xNN, \u0085), and cut after 40 characters with "..."
// so that a huge token makes a line of sensible length.
std::string quoted(std::string_view text);

// Whether text is a number by JSON's grammar: -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
bool isJsonNumber(std::string_view text);

// Whether text is a decimal number as OBJ writers put them: a sign, digits
// with at most one decimal point (".5" and "5." too), an optional exponent.
bool isObjNumber(std::string_view text);

// A number of the grammars above as a float, correctly rounded; one that
// rounds to zero is a zero of its sign. nullopt when it is too large in
// magnitude for a float.
std::optional<float> toFloat(std::string_view number);

// Decimal digits alone ("007" too) as a value, nullopt when they are not all
// digits or the value does not fit in 64 bits.
std::optional<uint64_t> toWhole(std::string_view digits);

// The length of the UTF-8 sequence that starts at text[i] (1 to 4), or 0
// when the bytes there are not one.
size_t utf8Length(std::string_view text, size_t i);

// Whether text is well-formed UTF-8.
bool isUtf8(std::string_view text);

}  // namespace meshio::detail
