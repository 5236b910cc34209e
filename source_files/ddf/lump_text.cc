// Helpers of the lump converters.

#include "ddf/lump_text.h"

#include "kri/string_utilities.h"

namespace
{
// Decodes names and little-endian numbers from raw lump bytes, and tests or rewrites strings bound
// for generated DDF text or messages. The functions share no state and work on their argument
// alone.
constexpr int kLumpNameLength = 8;

bool IsWritableCharacter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}
}  // namespace

std::string DDFLumpNameFromBytes(const uint8_t *bytes)
{
    std::string name;
    // The length is tested before the byte is read, because a name of eight characters has no NUL
    // after it.
    for (int index = 0; index < kLumpNameLength && bytes[index] != 0; index++)
        name.push_back(static_cast<char>(bytes[index]));
    return name;
}

bool DDFIsWritableName(const std::string &name)
{
    for (char c : name)
    {
        if (!IsWritableCharacter(c))
            return false;
    }
    // An empty name also passes.
    return true;
}

bool DDFIsWritablePath(const std::string &path)
{
    for (size_t index = 0; index < path.size(); index++)
    {
        // Without the cast, bytes from 128 up would be negative where char is signed, and would be
        // refused as control characters.
        const unsigned char byte = static_cast<unsigned char>(path[index]);
        if (byte < 32 || byte == 127)
            return false;
        if (ComparePrefixNoCase(std::string_view(path).substr(index), "#DEFINE") == 0)
            return false;
    }
    return true;
}

std::string DDFEscapeString(const std::string &text)
{
    std::string escaped;
    for (char c : text)
    {
        // For example, a"b becomes a\"b.
        if (c == '"' || c == '\\')
            escaped.push_back('\\');
        escaped.push_back(c);
    }
    return escaped;
}

std::string DDFPrintableName(const std::string &name)
{
    std::string printable = name;
    for (char &c : printable)
    {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte < 32 || byte > 126)
            c = '?';
    }
    return printable;
}

uint16_t DDFReadLittle16(const uint8_t *bytes)
{
    return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}

uint32_t DDFReadLittle32(const uint8_t *bytes)
{
    // Each byte is widened before its shift, since a top byte of 0x80 or more would not fit a
    // signed int.
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}
