// Strings and text utilities of the platform library.
//
// Three-way compares with and without case, whole-prefix compares, in-place case conversion,
// the package-stem-to-lump-name mapping, printf-style formatting into a std::string, replacing,
// splitting, and the few NUL-terminated text functions the older code (trigger scripts, node
// builder, savegames, patch conversion) still uses. CompareTextNoCase is the program's main name
// comparison: options, console commands and variables, lump and image names, extensions and
// package entries all go through it.
//
// Rules a caller must know:
// - Compares take string views (the text need not be NUL-terminated) and compare bytes as
//   unsigned values. A shorter first text compares as if padded with NULs, so a NUL in the
//   second text right after the first text's end still counts as equal.
// - Case folding is ASCII only: 'A'..'Z' and 'a'..'z'; bytes above 127 are never folded.
// - Texts from AllocText, DuplicateText and DuplicateTextUpper belong to the caller and are
//   released with FreeText. Running out of memory there is fatal.

#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kri/message.h"

// Three-way compares: 0 when equal, otherwise the difference of the first two bytes that differ
// (negative when the first text sorts first). The N forms look at most at the first n positions
// and require n != 0.
int CompareText(std::string_view a, std::string_view b);
int CompareTextN(std::string_view a, std::string_view b, int n);
int CompareTextNoCase(std::string_view a, std::string_view b);
int CompareTextNoCaseN(std::string_view a, std::string_view b, int n);

// 0 when the text begins with the prefix (an empty prefix always matches); otherwise text byte
// minus prefix byte at the first difference, a byte past the text's end counting as 0.
int ComparePrefix(std::string_view text, std::string_view prefix);
int ComparePrefixNoCase(std::string_view text, std::string_view prefix);

// In place, ASCII letters only.
void MakeLowerCase(std::string &text);
void MakeUpperCase(std::string &text);

// The engine's shared name hash: 32-bit FNV-1 (multiply, then xor) over the bytes with 'a'..'z'
// folded to upper case, so map01 and MAP01 hash alike. Keys tables of names read at run time.
uint32_t UpperCaseNameHash(std::string_view name);

// The lump name a package file stem stands for: 'a'..'z' upper-cased and '^' turned into '\',
// since a file name cannot hold the backslash some sprite and lump names use. No length limit.
void ConvertToLumpName(std::string &output, std::string_view stem);

// printf-style formatting (the stb_sprintf rules); the result ends at the first NUL produced.
std::string FormatText(const char *format, ...) KRI_PRINTF_FORMAT(1, 2);

// Every occurrence of the pattern replaced, left to right, never rescanning a replacement.
std::string ReplaceAll(const std::string &text, const std::string &pattern,
                       const std::string &replacement);

// The pieces between separators, in order; empty pieces are left out.
std::vector<std::string> SplitText(std::string_view text, char separator);

// Copies at most max bytes of the NUL-terminated source and always writes a NUL after them:
// the destination needs max + 1 bytes. A max of 0 or less writes only the NUL.
void CopyTextBounded(char *destination, const char *source, int max);

// A zero-filled block of length + 1 bytes.
char *AllocText(int length);

// Null for a null source. A negative length copies the whole source; otherwise the copy holds
// up to length bytes of the source (fewer when it ends first) and a NUL at index length.
char *DuplicateText(const char *source, int length);

// A whole copy with 'a'..'z' upper-cased; the source must not be null.
char *DuplicateTextUpper(const char *source);

// Releases a text made by the functions above; null is ignored.
void FreeText(const char *text);
