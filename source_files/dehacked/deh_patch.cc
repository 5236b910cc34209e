// The text and BEX patch reader.

#include "dehacked/deh_patch.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dehacked/deh_binary_patch.h"
#include "dehacked/deh_driver.h"
#include "dehacked/deh_frames.h"
#include "dehacked/deh_sounds.h"
#include "dehacked/deh_sprites.h"
#include "dehacked/deh_text.h"
#include "dehacked/deh_things.h"
#include "dehacked/deh_weapons.h"
#include "kri/message.h"
#include "kri/string_utilities.h"

namespace
{
// Reads a patch from a buffer and hands its settings to the converter's tables. LoadPatchBuffer
// picks the form by the first byte and, after a header, by the version: binary forms go to their
// own loaders, text goes line by line through the ordered rules of TreatTextLine. A section header
// stores section and object in the shared reader state, and the field lines after it go to that
// section's setter. Text replacements and continued strings pull further lines from the same
// buffer and overwrite the current one. The reader state is file-wide, so one patch is read at a
// time.
constexpr int kMaximumLineLength = 768;
// A Text replacement may have this many characters on either side; a BEX string stops at 1199.
constexpr int kMaximumTextLength = 1200;
constexpr int kMaximumBexNameLength = 100;

// The table below is indexed by the section constants, so its rows must keep their order.
struct SectionInfo
{
    const char *name;
    bool any_number;    // any object number is accepted
    int32_t first;      // lowest object number
    int32_t text_last;  // highest in DeHackEd text patches
    int32_t bex_last;   // highest in BEX patches; -1: no limit
};

// clang-format off
const SectionInfo kSections[kTotalSections] = {
    {"Thing",     false, 1, 137, kLastThingNumber + 1},
    {"Sound",     false, 0, 108, -1},
    {"Frame",     false, 0, 966, -1},
    {"Sprite",    true,  0, 0,   -1},
    {"Ammo",      false, 0, 5,   5},
    {"Weapon",    false, 0, 8,   8},
    {"Pointer",   false, 0, 966, -1},
    {"Cheat",     true,  0, 0,   -1},
    {"Misc",      true,  0, 0,   -1},
    {"[HELPER]",  true,  0, 0,   -1},
    {"[STRINGS]", true,  0, 0,   -1},
    {"[PARS]",    true,  0, 0,   -1},
    {"[CODEPTR]", true,  0, 0,   -1},
    {"[SPRITES]", true,  0, 0,   -1},
    {"[SOUNDS]",  true,  0, 0,   -1},
    {"[MUSIC]",   true,  0, 0,   -1},
};
// clang-format on

struct ReaderState
{
    // Borrowed from the caller of LoadPatchBuffer; null once that returns.
    PatchInputBuffer *buffer = nullptr;
    int32_t doom_version = 0;
    int32_t dehacked_version = 0;
    int32_t patch_format = 0;
    int32_t line_number = 0;
    char line[kMaximumLineLength + 1] = {};
    // Index of the first '=' in the line, -1 when there is none.
    int equal_position = -1;
    int line_length = 0;  // of the line as read, so that prefix tests need not measure it
    // Points into line, so it must be set again after each line read.
    const char *text_cursor = nullptr;
    int32_t active_section = kSectionNone;
    // The number as the header gives it, so things count from 1 here; -1 in a bracketed section.
    int32_t active_object = -1;
    // While true, lines that are neither directive, Text nor header are passed over, so that
    // fields after a refused header change no object.
    bool syncing = true;
    bool format_seen = false;
};

ReaderState reader;

bool IsBlank(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(int c)
{
    return c >= '0' && c <= '9';
}

// Relies on line_length, so code that shortens the line must update that too.
bool LineBeginsWith(const char *prefix)
{
    return ComparePrefixNoCase(std::string_view(reader.line, static_cast<size_t>(reader.line_length)),
                               prefix) == 0;
}

void StripTrailingBlanks(char *text)
{
    size_t length = std::strlen(text);
    while (length > 0 && IsBlank(static_cast<unsigned char>(text[length - 1])))
        text[--length] = 0;
}

// Reads up to LF, CR, CR LF or the end of the buffer, and keeps at most 768 characters. The rest
// of a longer line is still consumed, so the next call starts on a real line start.
void ReadPatchLine()
{
    PatchInputBuffer *buffer = reader.buffer;
    reader.equal_position = -1;
    int length = 0;
    bool truncated = false;
    for (;;)
    {
        const int c = buffer->GetChar();
        if (c == -1)
        {
            if (buffer->HasError())
                PrintDebug("Dehacked: Warning - Read error on input file.\n");
            break;
        }
        if (c == '\n')
            break;
        if (c == '\r')
        {
            const int next = buffer->GetChar();
            // A lone CR also ends a line; the character after it belongs to the next line and goes
            // back.
            if (next != '\n' && next != -1)
                buffer->UngetChar();
            break;
        }
        if (truncated)
            continue;
        // Taken before the character is stored, so length is the index of the '=' itself; later
        // ones are part of the value.
        if (c == '=' && reader.equal_position < 0)
            reader.equal_position = length;
        reader.line[length++] = static_cast<char>(c);
        if (length == kMaximumLineLength)
        {
            // The counter goes up only at the end of this function, hence the + 1.
            PrintDebug("Dehacked: Warning - Truncating very long line (#%d).\n",
                       reader.line_number + 1);
            truncated = true;
        }
    }
    reader.line[length] = 0;
    reader.line_length = length;
    reader.line_number++;
}

// The decimal number after the line's '=' (leading blanks skipped), 0 when there is none.
int32_t DirectiveValue()
{
    // Callers check for an '=' first: with a position of -1 this would start at the beginning of
    // the line.
    const char *value = reader.line + reader.equal_position + 1;
    while (*value == ' ' || *value == '\t')
        value++;
    return static_cast<int32_t>(std::strtol(value, nullptr, 10));
}

int RejectBadDirective()
{
    DehackedSetError("Badly formed directive !\nLine %d: %s\n", reader.line_number, reader.line);
    return kPatchRejected;
}

// Rule 2 of a text patch; -1 when the line goes on to the next rules.
int ReadDoomVersion()
{
    if (reader.equal_position < 0)
        return RejectBadDirective();
    const int32_t value = DirectiveValue();
    // Stored before the checks, so a refused version is also what PatchDoomVersion returns.
    reader.doom_version = value;
    if (value == 12)
    {
        DehackedSetError("Text patches for DOOM V1.2 are not supported.\n");
        return kPatchRejected;
    }
    if ((value < 16 || value > 21) && value != 2021)
    {
        // 25 prints as V2.5. Adding 1000 keeps the last digit from going negative for small
        // negative values.
        DehackedSetError("Unknown doom version found: V%d.%d\n", value / 10, (value + 1000) % 10);
        return kPatchRejected;
    }
    return -1;
}

// Rule 3; -1 when the line goes on, kPatchRead when it is skipped.
int ReadPatchFormat()
{
    // The first valid format line decides; later ones are skipped without even a check of their
    // '='.
    if (reader.format_seen)
        return kPatchRead;
    if (reader.equal_position < 0)
        return RejectBadDirective();
    const int32_t value = DirectiveValue();
    if (value != 5 && value != 6)
    {
        DehackedSetError("Unknown dehacked patch format found: %d\n", value);
        return kPatchRejected;
    }
    // From here on the format selects the object limits in CheckSectionObject and whether flag
    // fields may hold mnemonics.
    reader.patch_format = value;
    reader.format_seen = true;
    // Version 19 prints as 1.9, while 16 gets the extra digits and prints as 1.666.
    PrintMessage("Patch format %d, for DOOM EXE %d.%d%s\n", value, reader.doom_version / 10,
                 reader.doom_version % 10, reader.doom_version == 16 ? "66" : "");
    return -1;
}

// Copies count characters from the text cursor; a line break counts as one line feed.
std::string ReadTextString(int count)
{
    if (count > kMaximumTextLength)
        ExitWithError("Dehacked: Error - Text string exceeds internal buffer length.\n"
                      "[> %d characters, starting on line %d]\n",
                      kMaximumTextLength, reader.line_number);
    std::string text;
    while (static_cast<int>(text.size()) < count)
    {
        // The line break itself is one of the counted characters. With the lines "ab" and "cd" and
        // a count of 3, the result is a, b and a line feed, and the cursor is left on c for the
        // next call.
        if (*reader.text_cursor == 0)
        {
            // Can still happen after the length check in ReadTextLine, since a CR LF pair takes
            // two bytes but counts as one character.
            if (reader.buffer->AtEnd())
                ExitWithError("Dehacked: Error - End of file while reading Text replacement.\n");
            ReadPatchLine();
            reader.text_cursor = reader.line;
            text += '\n';
            continue;
        }
        text += *reader.text_cursor++;
    }
    return text;
}

// The first table that knows the old text wins: sprites for two four-letter names, then sounds,
// then music when both have at most six letters, and last the general texts. A four-letter name
// that is no sprite therefore still gets its chance as a sound.
bool TryTextRenames(const std::string &old_text, const std::string &new_text)
{
    const size_t old_length = old_text.size();
    const size_t new_length = new_text.size();
    if (old_length == 4 && new_length == 4 && RenameSprite(old_text, new_text))
        return true;
    if ((old_length == 4 && new_length == 4) || (old_length <= 6 && new_length <= 6))
    {
        if (RenameSound(old_text, new_text) || RenameMusic(old_text, new_text))
            return true;
    }
    return ReplaceTextByText(old_text, new_text);
}

void ProcessTextReplacement(int old_length, int new_length)
{
    PrintMessage("TEXT REPLACE: %d %d\n", old_length, new_length);
    ReadPatchLine();
    reader.text_cursor = reader.line;
    // The new text follows the old one without a separator, so the two reads must stay in this
    // order and share the cursor.
    const std::string old_text = ReadTextString(old_length);
    const std::string new_text = ReadTextString(new_length);
    PrintMessage("- Before <%s>\n", old_text.c_str());
    PrintMessage("- After  <%s>\n", new_text.c_str());
    if (!TryTextRenames(old_text, new_text))
        PrintDebug("Dehacked: Warning - Cannot match text: \"%s\"\n",
                   MakeTextPreview(old_text).c_str());
}

// Rule 5: true when the line is a Text line (read or refused).
bool ReadTextLine()
{
    // A line of just "Text" has the terminator at index 4, which is no blank, so the + 5 below
    // stays inside the string.
    if (!LineBeginsWith("Text") || !IsBlank(static_cast<unsigned char>(reader.line[4])))
        return false;
    int old_length = 0;
    int new_length = 0;
    // Without two numbers, or with an old length below 2, the line is not a Text line and the
    // later rules get it.
    if (std::sscanf(reader.line + 5, " %i %i ", &old_length, &new_length) != 2 || old_length < 2)
        return false;
    // Lengths that cannot be read from what is left of the patch replace nothing.
    const int64_t wanted = static_cast<int64_t>(old_length) + new_length;
    // The sum is 64 bits wide, so two huge lengths cannot wrap round and slip under the remaining
    // size.
    if (new_length < 0)
        PrintDebug("Dehacked: Warning - Line %d: bad Text length %d.\n", reader.line_number,
                   new_length);
    else if (wanted > reader.buffer->Remaining())
        PrintDebug("Dehacked: Warning - Line %d: Text lengths %d and %d run past the end of the "
                   "patch.\n",
                   reader.line_number, old_length, new_length);
    else
        ProcessTextReplacement(old_length, new_length);
    // Set for refused lengths too: what follows a Text line must not be taken for fields of the
    // section before it.
    reader.syncing = true;
    return true;
}

bool CheckSectionObject()
{
    const SectionInfo &info = kSections[reader.active_section];
    if (info.any_number)
        return true;
    // Frame 967 is refused under format 5, whose last is 966, but accepted under format 6, where
    // -1 means no upper limit.
    const int32_t last = reader.patch_format <= 5 ? info.text_last : info.bex_last;
    const int32_t number = reader.active_object;
    if (number < info.first || (last >= 0 && number > last))
    {
        PrintDebug("Dehacked: Warning - Line %d: Illegal %s number: %d.\n", reader.line_number,
                   info.name, number);
        // Keeps this header and the fields after it from being applied as field lines.
        reader.syncing = true;
        return false;
    }
    return true;
}

bool ParseSectionHeader()
{
    for (int index = 0; index < kTotalSections; index++)
    {
        const char *name = kSections[index].name;
        if (!LineBeginsWith(name))
            continue;
        const char *parenthesis = std::strchr(reader.line, '(');
        // An '=' with no '(' before it marks a field whose name starts like a section: "Sprite
        // number = 5" inside a Frame is a field. In "Thing 1 (a = b)" the parenthesis comes first,
        // so that is a header.
        if (reader.equal_position >= 0 &&
            (parenthesis == nullptr || reader.line + reader.equal_position < parenthesis))
            return false;
        if (name[0] == '[')
        {
            reader.active_section = index;
            reader.active_object = -1;
            if (index == kSectionHelper || index == kSectionPars)
                PrintDebug("Dehacked: Warning - Ignoring BEX %s section.\n", name);
            return true;
        }
        const char *rest = reader.line + std::strlen(name);
        // The name must end here; a longer word that merely starts with it is no header.
        if (!IsBlank(static_cast<unsigned char>(*rest)))
            continue;
        int number = 0;
        // A Pointer header gives two numbers and the one in parentheses counts: "Pointer 4 (Frame
        // 12)" makes 12 the object, so pointer fields are addressed by frame.
        const int scanned = index == kSectionPointer ? std::sscanf(rest, " %*i ( %*s %i )", &number)
                                                     : std::sscanf(rest, " %i ", &number);
        if (scanned != 1)
            continue;
        // Both are stored before the check because CheckSectionObject reads them from the reader
        // state.
        reader.active_section = index;
        reader.active_object = number;
        if (!CheckSectionObject())
            return false;
        if (index == kSectionAmmo && number >= kTotalAmmoValues)
            NoteAmmoSectionWithoutValues(number);
        return true;
    }
    return false;
}

// The flag fields a BEX patch may write as mnemonics joined by '+', '|' or blanks, numbers
// among them: the value text goes to the handler with the section's number.
struct BitsTextField
{
    int section;
    const char *name;
    void (*set)(int32_t object, const char *text);
};
// Things are numbered from 1 in a patch and from 0 in the setters, so their entries subtract 1;
// weapon numbers pass unchanged.
const BitsTextField kBitsTextFields[] = {
    {kSectionThing, "Bits", [](int32_t thing, const char *text) { SetThingBits(thing - 1, text); }},
    {kSectionThing, "MBF21 Bits",
     [](int32_t thing, const char *text) { SetThingMbf21Bits(thing - 1, text); }},
    {kSectionWeapon, "MBF21 Bits", SetWeaponMbf21Bits},
};

// The range test needs the constants from Thing to Pointer to be consecutive. In the other
// sections, Misc excepted, the value is text and must not be refused for failing to parse as a
// number.
bool SectionTakesNumber(int section)
{
    return (section >= kSectionThing && section <= kSectionPointer) || section == kSectionMisc;
}

void ProcessBexString(const std::string &name, const char *value_start);

// The value is 0 for sections that take text. The text points into the reader's line, so it is
// good only until another line is read.
void HandField(const char *field_name, const char *value_text, int value)
{
    const int section = reader.active_section;
    switch (section)
    {
    case kSectionThing:
        // Thing 1 of the patch is entry 0 for the setter.
        SetThingField(reader.active_object - 1, field_name, value);
        break;
    case kSectionFrame:
        SetFrameField(reader.active_object, field_name, value);
        break;
    case kSectionPointer:
        SetPointerField(reader.active_object, field_name, value);
        break;
    case kSectionCodePointer:
        SetCodePointer(field_name, value_text);
        break;
    case kSectionSound:
        SetSoundField(reader.active_object, field_name, value);
        break;
    case kSectionAmmo:
        SetAmmoField(reader.active_object, field_name, value);
        break;
    case kSectionWeapon:
        SetWeaponField(reader.active_object, field_name, value);
        break;
    case kSectionMisc:
        SetMiscField(field_name, value);
        break;
    case kSectionCheat:
        SetCheatField(field_name, value_text);
        break;
    case kSectionStrings:
        // May read continuation lines and so overwrite the reader's line, which is why the field
        // name comes as a copy.
        ProcessBexString(field_name, value_text);
        break;
    case kSectionSprites:
        SetSpriteName(field_name, value_text);
        break;
    case kSectionSounds:
        SetSoundName(field_name, value_text);
        break;
    case kSectionMusic:
        SetMusicName(field_name, value_text);
        break;
    default:  // Sprite fields mean nothing
        break;
    }
}

void ParseFieldLine()
{
    const int section = reader.active_section;
    PrintDebug("Section %d Object %d : <%s>\n", section, reader.active_object, reader.line);
    // The warning for an ignored section was given at its header, so its lines are dropped
    // quietly.
    if (section < 0 || section == kSectionHelper || section == kSectionPars)
        return;
    if (reader.equal_position < 0)
    {
        PrintDebug("Dehacked: Warning - Ignoring line: %s\n", reader.line);
        return;
    }
    if (section == kSectionStrings)
    {
        // A backslash followed by blanks must become the last character, or ReadBexString would
        // not see a continuation. The '=' is no blank, so its stored position stays right.
        StripTrailingBlanks(reader.line);
        reader.line_length = static_cast<int>(std::strlen(reader.line));
    }

    // Copied out of the line, which a continued string will overwrite.
    std::string field_name(reader.line, static_cast<size_t>(reader.equal_position));
    while (!field_name.empty() && IsBlank(static_cast<unsigned char>(field_name.back())))
        field_name.pop_back();
    const char *value_text = reader.line + reader.equal_position + 1;
    while (*value_text != 0 && IsBlank(static_cast<unsigned char>(*value_text)))
        value_text++;
    if (*value_text == 0 || field_name.empty())
    {
        PrintDebug(field_name.empty()
                       ? "Dehacked: Warning - Line %d: No field name before equal sign.\n"
                       : "Dehacked: Warning - Line %d: No value after equal sign.\n",
                   reader.line_number);
        return;
    }
    // Must come before the number is parsed, since a mnemonic would be refused there as
    // unreadable.
    if (reader.patch_format > 5)
    {
        for (const BitsTextField &field : kBitsTextFields)
        {
            if (field.section == section && CompareTextNoCase(field_name, field.name) == 0)
            {
                field.set(reader.active_object, value_text);
                return;
            }
        }
    }
    int value = 0;
    // %i also takes other bases: 0x10 is 16 and 010 is 8. Text after the number is ignored.
    if (SectionTakesNumber(section) && std::sscanf(value_text, " %i ", &value) != 1)
    {
        PrintDebug("Dehacked: Warning - Line %d: unreadable %s value: %s\n", reader.line_number,
                   kSections[section].name, value_text);
        return;
    }
    HandField(field_name.c_str(), value_text, value);
}

void AddBexCharacter(std::string &value, char c, int start_line)
{
    // Checked before adding, so 1199 characters fit and the next one ends the program.
    if (static_cast<int>(value.size()) >= kMaximumTextLength - 1)
        ExitWithError("Dehacked: Error - Bex String exceeds internal buffer length.\n"
                      "[> %d characters, starting on line %d]\n",
                      kMaximumTextLength, start_line);
    value += c;
}

// The next continuation line, trailing blanks removed, comment lines skipped; its first
// character after leading blanks.
const char *ReadBexContinuation()
{
    for (;;)
    {
        // A backslash at the end of the last line promises more text, so running out here is
        // fatal.
        if (reader.buffer->AtEnd())
            ExitWithError("Dehacked: Error - End of file while reading Bex String replacement.\n");
        ReadPatchLine();
        StripTrailingBlanks(reader.line);
        reader.line_length = static_cast<int>(std::strlen(reader.line));
        // Tested before leading blanks are skipped, so an indented '#' is part of the string.
        if (reader.line[0] != '#')
            break;
    }
    const char *text = reader.line;
    while (*text != 0 && IsBlank(static_cast<unsigned char>(*text)))
        text++;
    return text;
}

std::string ReadBexString(const char *text)
{
    // Kept because continuation lines move the counter on, while an error should name the line
    // where the string began.
    const int start_line = reader.line_number;
    std::string value;
    while (*text != 0)
    {
        if (*text != '\\')
        {
            AddBexCharacter(value, *text++, start_line);
            continue;
        }
        const char next = text[1];
        if (next == 0)
        {
            // The old pointer is dead after this read. "Hello \" followed by "   world" gives
            // "Hello world": the blank before the backslash stays, the indent goes.
            text = ReadBexContinuation();  // an empty continuation line ends the string
            continue;
        }
        if (next == 'n' || next == 'N')
            AddBexCharacter(value, '\n', start_line);
        else
        {
            // Other pairs keep their backslash and are taken as a unit, so two backslashes and an
            // n stay three characters and give no line feed.
            AddBexCharacter(value, '\\', start_line);
            AddBexCharacter(value, next, start_line);
        }
        text += 2;
    }
    return value;
}

void ProcessBexString(const std::string &name, const char *value_start)
{
    PrintDebug("BEX STRING REPLACE: %s\n", name.c_str());
    if (name.size() >= kMaximumBexNameLength)
        ExitWithError("Dehacked: Error - Bex string name too long !\nLine %d: %s\n",
                      reader.line_number, name.c_str());
    // Read before the name is looked up, so an unknown name still consumes its continuation lines
    // and they are not parsed as fields.
    const std::string value = ReadBexString(value_start);
    PrintDebug("- Replacement <%s>\n", value.c_str());
    if (!ReplaceTextByMnemonic(name, value))
        PrintDebug("Dehacked: Warning - Line %d: unknown BEX string name: %s\n", reader.line_number,
                   name.c_str());
}

// One line of a text patch by the first rule that applies; kPatchRead to go on.
int TreatTextLine()
{
    if (reader.line[0] == 0 || reader.line[0] == '#')
        return kPatchRead;
    if (LineBeginsWith("Doom version"))
    {
        const int result = ReadDoomVersion();
        // A result of -1 means the directive was accepted and the line is offered to the next
        // rules.
        if (result >= 0)
            return result;
    }
    if (LineBeginsWith("Patch format"))
    {
        const int result = ReadPatchFormat();
        if (result >= 0)
            return result;
    }
    if (LineBeginsWith("include"))
    {
        PrintMessage("- Warning: BEX INCLUDE directive not supported!\n");
        return kPatchRead;
    }
    // Must precede the field rule, because the characters after a Text line have to be taken from
    // the buffer by count, not by line.
    if (ReadTextLine())
        return kPatchRead;
    if (ParseSectionHeader())
    {
        reader.syncing = false;
        return kPatchRead;
    }
    // Checked only now because a refused header has just turned syncing back on.
    if (!reader.syncing)
        ParseFieldLine();
    return kPatchRead;
}

int LoadTextPatch(bool is_bex)
{
    reader.syncing = true;
    reader.line_number = 0;
    // Starting values for a patch that does not state its own; version and format lines replace
    // them.
    reader.doom_version = is_bex ? 19 : 16;
    reader.patch_format = is_bex ? 6 : 5;
    reader.format_seen = false;
    while (!reader.buffer->AtEnd())
    {
        // After a header the first line read is what is left of the header line, so line numbers
        // agree with the file.
        ReadPatchLine();
        const int result = TreatTextLine();
        if (result != kPatchRead)
            return result;
    }
    return kPatchRead;
}

// The really old form (after its first byte 12) or the binary form of format 4.
int ReadBinaryForm(bool really_old)
{
    BinaryPatchKind kind;
    kind.dehacked_version = reader.dehacked_version;
    const int result = really_old ? LoadReallyOldPatch(reader.buffer, kind)
                                  : LoadBinaryPatch(reader.buffer, kind);
    // Copied back on failure as well, so the accessors describe a rejected patch too.
    reader.patch_format = kind.patch_format;
    reader.doom_version = kind.doom_version;
    reader.dehacked_version = kind.dehacked_version;
    return result;
}

int ReadPatchHeader()
{
    char id[24];
    // The 'P' was already taken by LoadPatchBuffer, so the remaining 24 characters are compared.
    const int id_length = reader.buffer->Read(id, 24);
    if (id_length != 24 ||
        CompareTextNoCase(std::string_view(id, 24), "atch File for DeHackEd v") != 0)
    {
        DehackedSetError("Not a DeHackEd patch file !\n");
        return kPatchRejected;
    }
    // Zero-filled with a fourth byte, so a short read still leaves a terminated string for the
    // messages.
    char version[4] = {};
    reader.buffer->Read(version, 3);
    if (!IsDigit(static_cast<unsigned char>(version[0])) || version[1] != '.' ||
        !IsDigit(static_cast<unsigned char>(version[2])))
    {
        DehackedSetError("Bad version string in DeHackEd patch file.\n"
                         "[String %s is not digit . digit]\n",
                         version);
        return kPatchRejected;
    }
    // "3.0" becomes 30. Versions 20 to 22 are binary, 23 to 31 are text, and the rest are refused.
    reader.dehacked_version = (version[0] - '0') * 10 + (version[2] - '0');
    if (reader.dehacked_version >= 20 && reader.dehacked_version <= 22)
        return ReadBinaryForm(false);
    if (reader.dehacked_version >= 23 && reader.dehacked_version <= 31)
    {
        PrintMessage("Detected %s patch file from DEHACKED v%d.%d\n", "text-based",
                     reader.dehacked_version / 10, reader.dehacked_version % 10);
        return LoadTextPatch(false);
    }
    DehackedSetError("This patch file has an incorrect version number !\n[Version %s]\n", version);
    return kPatchRejected;
}
}  // namespace

int LoadPatchBuffer(PatchInputBuffer *buffer)
{
    reader.buffer = buffer;
    const int first = buffer->GetChar();
    int result;
    if (first == 12)
        result = ReadBinaryForm(true);
    else if (first == 'P')
        result = ReadPatchHeader();
    else if (buffer->LooksBinary())
    {
        DehackedSetError("Not a DeHackEd patch file !\n");
        result = kPatchRejected;
    }
    else
    {
        buffer->UngetChar();
        PrintMessage("Missing header -- assuming text-based BEX patch !\n");
        reader.dehacked_version = 31;
        result = LoadTextPatch(true);
    }
    PrintMessage("\n");
    // The buffer belongs to the caller. The other reader values stay, so the accessors below still
    // answer after loading.
    reader.buffer = nullptr;
    return result;
}

// Makes a one-line excerpt for messages: leading blanks go, long runs shrink, and unprintable
// characters become '?'.
std::string MakeTextPreview(const std::string &text)
{
    size_t start = 0;
    while (start < text.size() && IsBlank(static_cast<unsigned char>(text[start])))
        start++;
    if (start == text.size())
        return "<<EMPTY>>";
    std::string preview;
    for (size_t index = start; index < text.size(); index++)
    {
        // Tested before each addition, and a line feed adds two characters, so the result has at
        // most 29 characters plus the dots.
        if (preview.size() >= 28)
        {
            preview += "...";
            break;
        }
        const char c = text[index];
        // Skips a character when the next two equal it, so a longer run keeps its last two:
        // "aaaaa" becomes "aa".
        if (index + 2 < text.size() && text[index + 1] == c && text[index + 2] == c)
            continue;
        const unsigned char byte = static_cast<unsigned char>(c);
        // The warning puts the preview in double quotes, so inner ones are changed to single
        // quotes.
        if (c == '"')
            preview += '\'';
        else if (c == '\n')
            preview += "\\n";
        else if (byte < 32 || byte > 126)
            preview += '?';
        else
            preview += c;
    }
    return preview;
}

// The line read last, which inside a continued string is the continuation and not the line where
// it began.
int32_t PatchLineNumber()
{
    return reader.line_number;
}

int32_t PatchFormat()
{
    return reader.patch_format;
}

int32_t PatchDoomVersion()
{
    return reader.doom_version;
}

int32_t PatchActiveObject()
{
    return reader.active_object;
}
