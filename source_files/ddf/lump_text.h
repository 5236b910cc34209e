// Helpers of the converters that turn Boom and raw lumps (ANIMATED, SWITCHES, colourmap
// lumps) into DDF text.
//
// Names come from lump bytes and go into the generated text unescaped, as entry names and in
// quoted strings, so only names made of characters that the DDF reader keeps unchanged in
// both places may be written: ASCII letters, digits and '_'. A converter skips a record whose
// name holds anything else (with a warning) rather than produce a misnamed entry or a text
// that cannot be read.

#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The name in the first 8 bytes at `bytes`, ended by the first NUL.
std::string DDFLumpNameFromBytes(const uint8_t *bytes);

// True when every character of the name is an ASCII letter, digit or '_'.
bool DDFIsWritableName(const std::string &name);

// A package path fit for a quoted DDF string: false when it holds a control character or a
// "#DEFINE" (which the reader would take as a directive even inside a string).
bool DDFIsWritablePath(const std::string &path);
// The text with '"' and '\' escaped by a backslash, for a quoted DDF string.
std::string DDFEscapeString(const std::string &text);

// The name with every byte outside the printable ASCII range shown as '?', for messages.
std::string DDFPrintableName(const std::string &name);

// A little-endian 16-bit or 32-bit value at `bytes`.
uint16_t DDFReadLittle16(const uint8_t *bytes);
uint32_t DDFReadLittle32(const uint8_t *bytes);
