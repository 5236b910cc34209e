// Strings and text utilities of the platform library.

#include "kri/string_utilities.h"

#include <stb/stb_sprintf.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>

// Compares, folds, hashes, formats, splits and copies text without keeping state between calls.
// The public compares pick case folding through a template flag and hand their work to one shared
// loop, or to a second loop for prefixes. Upper-casing, the name hash and the lump-name mapping
// share one ASCII fold. The functions on plain char pointers at the end allocate with the malloc
// family and leave through ExitWithError when memory runs out.
static constexpr size_t kNoLimit = static_cast<size_t>(-1);

static int FoldToLower(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
}
static int FoldToUpper(unsigned char c)
{
    return (c >= 'a' && c <= 'z') ? c - ('a' - 'A') : c;
}

template <bool kFoldCase>
static int CompareByte(char c)
{
    // Plain char may be signed; without this cast a byte such as 0xE9 could turn negative and sort
    // before the ASCII letters.
    const unsigned char byte = static_cast<unsigned char>(c);
    // Folding goes to lower case, which decides where '_' (95) sorts: before 'b' (98), though it
    // would come after 'B' (66).
    return kFoldCase ? FoldToLower(byte) : byte;
}

// The shared three-way compare: a shorter a is padded with NULs, b is padded with NULs, and a NUL
// in b right after a's end ends the compare with equality. At most `limit` positions are looked at.
template <bool kFoldCase>
static int CompareBytes(std::string_view a, std::string_view b, size_t limit)
{
    size_t i = 0;
    for (; i < a.size(); ++i)
    {
        if (i == limit)
            return 0;
        const int byte_a = CompareByte<kFoldCase>(a[i]);
        const int byte_b = i < b.size() ? CompareByte<kFoldCase>(b[i]) : 0;
        if (byte_a != byte_b)
            return byte_a - byte_b;
    }
    // The loop can end with i equal to the limit, so the limit is tested again: "ab" against "abc"
    // gives 0 for a limit of 2, but -99 without one.
    if (i < limit && i < b.size())
        return -CompareByte<kFoldCase>(b[i]);
    return 0;
}

// Zero is fatal even when both texts are empty; a negative n becomes a limit of 0, so the compare
// returns 0 at once.
static size_t PositionLimit(int n)
{
    KRI_ASSERT(n != 0);
    return n < 0 ? 0 : static_cast<size_t>(n);
}

int CompareText(std::string_view a, std::string_view b)
{
    return CompareBytes<false>(a, b, kNoLimit);
}

int CompareTextN(std::string_view a, std::string_view b, int n)
{
    const size_t limit = PositionLimit(n);
    return CompareBytes<false>(a, b, limit);
}

int CompareTextNoCase(std::string_view a, std::string_view b)
{
    return CompareBytes<true>(a, b, kNoLimit);
}

int CompareTextNoCaseN(std::string_view a, std::string_view b, int n)
{
    const size_t limit = PositionLimit(n);
    return CompareBytes<true>(a, b, limit);
}

template <bool kFoldCase>
static int ComparePrefixBytes(std::string_view text, std::string_view prefix)
{
    for (size_t i = 0; i < prefix.size(); ++i)
    {
        // Text beyond the prefix is never looked at; a text that ends early, such as "ab" for the
        // prefix "abc", gives 0 - 99 = -99.
        const int text_byte = i < text.size() ? CompareByte<kFoldCase>(text[i]) : 0;
        const int prefix_byte = CompareByte<kFoldCase>(prefix[i]);
        if (text_byte != prefix_byte)
            return text_byte - prefix_byte;
    }
    return 0;
}

int ComparePrefix(std::string_view text, std::string_view prefix)
{
    return ComparePrefixBytes<false>(text, prefix);
}

int ComparePrefixNoCase(std::string_view text, std::string_view prefix)
{
    return ComparePrefixBytes<true>(text, prefix);
}

void MakeLowerCase(std::string &text)
{
    for (char &c : text)
        c = static_cast<char>(FoldToLower(static_cast<unsigned char>(c)));
}

void MakeUpperCase(std::string &text)
{
    for (char &c : text)
        c = static_cast<char>(FoldToUpper(static_cast<unsigned char>(c)));
}

uint32_t UpperCaseNameHash(std::string_view name)
{
    uint32_t hash = 0x811C9DC5u;
    for (const char c : name)
    {
        hash *= 0x01000193u;
        // The unsigned char cast keeps bytes above 127 from being sign-extended, which would flip
        // the upper 24 bits of the hash.
        hash ^= FoldToUpper(static_cast<unsigned char>(c));
    }
    return hash;
}

void ConvertToLumpName(std::string &output, std::string_view stem)
{
    // The output is emptied before the stem is read, so the stem must not be a view into the
    // output.
    output.clear();
    output.reserve(stem.size());
    for (const char c : stem)
        output.push_back(c == '^' ? '\\'
                                  : static_cast<char>(FoldToUpper(static_cast<unsigned char>(c))));
}

std::string FormatText(const char *format, ...)
{
    // Most texts fit the first scratch array; longer ones are formatted again into one of twice
    // the size until the whole text and its NUL fit.
    int size = 128;
    for (;;)
    {
        std::vector<char> scratch(static_cast<size_t>(size));
        va_list values;
        // Formatting uses up the argument list, so each attempt starts it afresh.
        va_start(values, format);
        const int length = stbsp_vsnprintf(scratch.data(), size, format, values);
        va_end(values);
        // A length equal to the size leaves no room for the NUL: 127 bytes fit the first array,
        // 128 do not.
        if (length < size)
            return std::string(scratch.data());
        size *= 2;
    }
}

std::string ReplaceAll(const std::string &text, const std::string &pattern,
                       const std::string &replacement)
{
    // An empty pattern would match at every position without moving on, so the loop below would
    // never end.
    if (pattern.empty())
        return text;
    std::string result;
    size_t from = 0;
    for (size_t at = text.find(pattern); at != std::string::npos; at = text.find(pattern, from))
    {
        result.append(text, from, at - from);
        result += replacement;
        from = at + pattern.size();
    }
    result.append(text, from, std::string::npos);
    return result;
}

std::vector<std::string> SplitText(std::string_view text, char separator)
{
    std::vector<std::string> pieces;
    size_t piece_start = 0;
    while (piece_start <= text.size())
    {
        size_t piece_end = text.find(separator, piece_start);
        if (piece_end == std::string_view::npos)
            piece_end = text.size();
        if (piece_end > piece_start)
            pieces.emplace_back(text.substr(piece_start, piece_end - piece_start));
        // For "a,,b" the starts are 0, 2, 3 and 5: the empty piece at 2 is dropped, and 5 is past
        // the size of 4, which ends the loop.
        piece_start = piece_end + 1;
    }
    return pieces;
}

void CopyTextBounded(char *destination, const char *source, int max)
{
    int count = 0;
    for (; count < max && source[count] != 0; ++count)
        destination[count] = source[count];
    destination[count] = 0;
}

char *AllocText(int length)
{
    char *text = static_cast<char *>(std::calloc(static_cast<size_t>(length) + 1, 1));
    if (text == nullptr)
        ExitWithError("Out of memory (%d bytes for string)\n", length);
    return text;
}

char *DuplicateText(const char *source, int length)
{
    if (source == nullptr)
        return nullptr;
    if (length < 0)
    {
        char *copy = strdup(source);
        if (copy == nullptr)
            ExitWithError("Out of memory (copy string)\n");
        return copy;
    }
    // The zero fill supplies the NUL at index length even when the source ends sooner.
    char *copy = AllocText(length + 1);
    CopyTextBounded(copy, source, length);
    return copy;
}

char *DuplicateTextUpper(const char *source)
{
    const size_t length = std::strlen(source);
    char *copy = static_cast<char *>(std::malloc(length + 1));
    if (copy == nullptr)
        ExitWithError("Out of memory (copy string)\n");
    // Running up to and including length copies the terminating NUL, which the fold leaves
    // unchanged.
    for (size_t i = 0; i <= length; ++i)
        copy[i] = static_cast<char>(FoldToUpper(static_cast<unsigned char>(source[i])));
    return copy;
}

void FreeText(const char *text)
{
    std::free(const_cast<char *>(text));
}
