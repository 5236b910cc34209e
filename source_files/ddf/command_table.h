// Command tables and keyword (flag) tables of the DDF kinds, and the DDF name compare.
//
// A kind describes its commands as a constant array of DDFCommand rows ending with a row
// whose name is null: each row names a command, the value parser that reads its text, and
// the member of the entry record that receives the value. The kind's field callback hands
// every field to DDFParseCommand with the entry being built and reports a false result in
// its own words. Rows named "*PREFIX" are sub-table rows: PREFIX.SUB commands go to the
// sub-record's own table (DAMAGE.VAL, DLIGHT.RADIUS ...).
//
// Keyword tables (DDFSpecialFlag rows, ended by a null name) are read with
// DDFLookupSpecialFlag, which also knows the ENABLE_/NO_/NOT_/DISABLE_ and USER_ prefixes.
//
// Every DDF lookup by name compares with DDFLooseCompare: case, blanks and '_' are ignored,
// so SPAWN_HEALTH, spawnhealth and Spawn Health are one name.

#pragma once

#include <cstdint>

// A value parser: reads `contents` into the member at `storage` (its type is the parser's).
using DDFParser = void (*)(const char *contents, void *storage);
// Where a row's member lies within the record (or sub-record) the table describes.
using DDFMemberLocator = void *(*)(void *entry);

struct DDFCommand
{
    const char *name;             // upper case; "*PREFIX" for a sub-table row; null ends
    DDFParser parse_command;      // null for a sub-table row
    DDFMemberLocator member;      // the member, or for a sub-table row the sub-record
    const DDFCommand *sub_table;  // the sub-record's table, else null
};

template <typename Record, typename Member, Member Record::*kMember>
void *DDFLocateMember(void *entry)
{
    return &(static_cast<Record *>(entry)->*kMember);
}

// The locator of one member, for table rows: DDF_MEMBER(LevelDefinition, music_).
#define DDF_MEMBER(Record, member) \
    (&DDFLocateMember<Record, decltype(Record::member), &Record::member>)

template <typename Record, typename Sub, Sub Record::*kSub, typename Member, Member Sub::*kMember>
void *DDFLocateNestedMember(void *entry)
{
    return &((static_cast<Record *>(entry)->*kSub).*kMember);
}

// The locator of a member of a sub-record, for plain rows that write into one (a command
// LIGHT_TYPE on light_.type_): DDF_NESTED_MEMBER(LineType, light_, type_).
#define DDF_NESTED_MEMBER(Record, sub, member)                           \
    (&DDFLocateNestedMember<Record, decltype(Record::sub), &Record::sub, \
                            decltype(decltype(Record::sub)::member),     \
                            &decltype(Record::sub)::member>)

// True when a row took the field (its parser has run), false when no row matches.
bool DDFParseCommand(const DDFCommand *commands, const char *field, const char *contents,
                     void *entry);

struct DDFSpecialFlag
{
    const char *name;  // upper case; a leading '!' is skipped when matching; null ends
    uint32_t flags;    // bits, or for some tables a kind number
    bool negative;     // the keyword means the opposite of its bits (a NO... keyword)
};

enum DDFFlagResult
{
    kFlagNotFound = 0,
    kFlagPositive = 1,  // set the flags
    kFlagNegative = 2,  // clear the flags
    kFlagUser = 3,      // a USER_ keyword
};

// Looks a keyword up; `flags` is written only when the result is not kFlagNotFound.
DDFFlagResult DDFLookupSpecialFlag(const char *keyword, const DDFSpecialFlag *table,
                                   uint32_t *flags, bool allow_prefixes, bool allow_user);
// Index of the first row whose name with the prefix in front equals the keyword; -1 when none.
int DDFFindFlagWithPrefix(const char *prefix, const char *keyword, const DDFSpecialFlag *table);

// Like a string compare, ignoring case, blanks and '_'.
int DDFLooseCompare(const char *a, const char *b);

// True when text has the form NAME(ARGUMENTS); both parts are copied out with a NUL and must
// each be shorter than buffer_size.
bool DDFSplitBracket(const char *text, char *name, char *arguments, int buffer_size);

// The first `character` of text; unless plain, only outside double quotes and brackets (bad
// nesting is fatal). Null when none.
const char *DDFFindCharOutside(const char *text, char character, bool plain);
