// Command-table walk, keyword lookup with prefixes, and the loose name compare.

#include "ddf/command_table.h"

#include <algorithm>
#include <cstring>

#include "ddf/reader.h"
#include "kri/message.h"

namespace
{
// Matches DDF field names and keywords against tables that end in a null name, and scans values
// for brackets and separators. DDFParseCommand finds the row for a field, stepping into sub-tables
// for dotted names, and runs its parser on the entry's member. DDFLookupSpecialFlag tries a
// keyword bare and then behind the permitted prefixes. Both compare through DDFLooseCompare, which
// ignores case, spaces and underscores; only a sub-table prefix must match exactly. The two
// scanners at the end treat quoted text as opaque and a backslash-quote as an ordinary character.
bool IsAsciiLetterOrDigit(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Takes an unsigned char so that bytes above 127 stay positive, and changes ASCII letters only,
// whatever the locale.
int FoldUpper(unsigned char c)
{
    return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c;
}

const char *SkipBang(const char *name)
{
    return (name[0] == '!') ? name + 1 : name;
}

// "NO_" and its kin invert the meaning of the row they match.
struct FlagPrefix
{
    const char *prefix;
    bool inverts;
    bool is_user;
};

// Tried in this order until one matches. As the compare skips underscores, "NOTARGET" matches a
// row TARGET through "NO_".
constexpr FlagPrefix kFlagPrefixes[] = {
    {"ENABLE_", false, false}, {"NO_", true, false},   {"NOT_", true, false},
    {"DISABLE_", true, false}, {"USER_", false, true},
};

constexpr int kFlagNameBufferSize = 128;
}  // namespace

bool DDFParseCommand(const DDFCommand *commands, const char *field, const char *contents,
                     void *entry)
{
    KRI_ASSERT(entry != nullptr);
    for (const DDFCommand *row = commands; row->name != nullptr; row++)
    {
        const char *name = SkipBang(row->name);
        if (name[0] == '*')
        {
            const char *prefix = name + 1;
            const size_t length = std::strlen(prefix);
            KRI_ASSERT(length > 0);
            // For a row "*SUB", the field "SUB.SIZE" passes and continues as "SIZE". The tests run
            // left to right, so no character past the terminator is read.
            if (std::strncmp(field, prefix, length) != 0 || field[length] != '.' ||
                !IsAsciiLetterOrDigit(field[length + 1]))
                continue;
            field += length + 1;
            // Sub-table members are relative to the nested object, so the entry pointer moves
            // along with the row. The walk does not come back: if no sub-row matches, the result
            // is false.
            entry = row->member(entry);
            row = row->sub_table - 1;  // the loop's step moves onto the first sub-row
            continue;
        }
        if (DDFLooseCompare(field, name) != 0)
            continue;
        KRI_ASSERT(row->parse_command != nullptr);
        row->parse_command(contents, row->member(entry));
        return true;
    }
    return false;
}

int DDFLooseCompare(const char *a, const char *b)
{
    for (;;)
    {
        // Separators are skipped before the end tests, so trailing ones do not count either:
        // "NO_FLASH_" equals "noflash".
        while (*a == ' ' || *a == '_')
            a++;
        while (*b == ' ' || *b == '_')
            b++;
        if (*a == 0)
            return (*b == 0) ? 0 : -1;
        if (*b == 0)
            return 1;
        const int difference =
            FoldUpper(static_cast<unsigned char>(*a)) - FoldUpper(static_cast<unsigned char>(*b));
        if (difference != 0)
            return difference;
        a++;
        b++;
    }
}

int DDFFindFlagWithPrefix(const char *prefix, const char *keyword, const DDFSpecialFlag *table)
{
    // The prefix followed by each name, cut to the buffer as formatting would cut it; the
    // prefix is copied once, each name after it.
    char buffer[kFlagNameBufferSize];
    // One byte is reserved for the terminator, leaving 127 characters; after "NO_", a name can use
    // 124 of them.
    const size_t room = sizeof(buffer) - 1;
    const size_t prefix_length = std::min(std::strlen(prefix), room);
    std::memcpy(buffer, prefix, prefix_length);
    for (int index = 0; table[index].name != nullptr; index++)
    {
        const char *name = SkipBang(table[index].name);
        const size_t name_length = std::min(std::strlen(name), room - prefix_length);
        std::memcpy(buffer + prefix_length, name, name_length);
        buffer[prefix_length + name_length] = 0;
        if (DDFLooseCompare(buffer, keyword) == 0)
            return index;
    }
    return -1;
}

DDFFlagResult DDFLookupSpecialFlag(const char *keyword, const DDFSpecialFlag *table,
                                   uint32_t *flags, bool allow_prefixes, bool allow_user)
{
    // The bare name goes first, so a row whose own name starts with "NO_" wins over reading that
    // as a prefix.
    int index = DDFFindFlagWithPrefix("", keyword, table);
    bool inverted = false;
    bool user_prefix = false;
    for (const FlagPrefix &prefix : kFlagPrefixes)
    {
        if (index >= 0 || !allow_prefixes)
            break;
        if (prefix.is_user && !allow_user)
            continue;
        index = DDFFindFlagWithPrefix(prefix.prefix, keyword, table);
        inverted = prefix.inverts;
        user_prefix = prefix.is_user;
    }
    if (index < 0)
        return kFlagNotFound;
    *flags = table[index].flags;
    if (user_prefix)
        return kFlagUser;
    // An inverting prefix on a negative row cancels out: FLASH, marked negative, yields
    // kFlagNegative, while NO_FLASH yields kFlagPositive.
    return (table[index].negative == inverted) ? kFlagPositive : kFlagNegative;
}

bool DDFSplitBracket(const char *text, char *name, char *arguments, int buffer_size)
{
    const char *open = std::strchr(text, '(');
    // Refuses a missing bracket, an empty name, or a name that leaves no room for its terminator.
    // Both buffers are written only after all checks pass.
    if (open == nullptr || open == text || open - text >= buffer_size)
        return false;

    const char *close = open + 1;
    bool quoted = false;
    for (; *close != 0; close++)
    {
        if (*close == '\\' && close[1] == '"')
        {
            close++;
            continue;
        }
        if (*close == '"')
            quoted = !quoted;
        else if (*close == ')' && !quoted)
            break;
    }
    if (*close == 0 || close - (open + 1) >= buffer_size)
        return false;

    std::memcpy(name, text, open - text);
    name[open - text] = 0;
    std::memcpy(arguments, open + 1, close - (open + 1));
    arguments[close - (open + 1)] = 0;
    return true;
}

const char *DDFFindCharOutside(const char *text, char character, bool plain)
{
    // Plain mode ignores quotes and brackets altogether and reports no errors.
    if (plain)
        return std::strchr(text, character);

    bool quoted = false;
    int depth = 0;
    for (const char *scan = text; *scan != 0; scan++)
    {
        if (*scan == '\\' && scan[1] == '"')
        {
            scan++;
            continue;
        }
        if (*scan == '"')
        {
            quoted = !quoted;
            continue;
        }
        if (quoted)
            continue;
        // Tested before the depth changes, so a bracket can itself be searched for at depth 0. In
        // "A(1,2),B" the comma inside the brackets is passed over and the one before B is
        // returned.
        if (*scan == character && depth == 0)
            return scan;
        if (*scan == '(')
            depth++;
        else if (*scan == ')')
        {
            if (depth == 0)
                DDFError("Too many ')' found: %s\n", text);
            depth--;
        }
    }
    // Reached only when nothing was found; an earlier match returns without checking whether the
    // rest of the text is balanced.
    if (quoted)
        DDFError("Unterminated string found: %s\n", text);
    if (depth > 0)
        DDFError("Unclosed brackets found: %s\n", text);
    return nullptr;
}
