// The text and cheat tables, their replacements and the languages writer.

#include "dehacked/deh_text.h"

#include <cstring>
#include <unordered_map>

#include "dehacked/deh_output.h"
#include "ddf/kinds.h"
#include "kri/message.h"
#include "kri/string_utilities.h"

// The served game's texts, in the order replacements search them.
const DehackedTextRow dehacked_text_table[kTotalTextRows] = {
#include "dehacked/deh_text_table.inc"
};

// The served game's cheat codes, with the language entries the cheats are read from. The
// BEHOLD menu code opens no cheat of its own: its entry is read by nothing.
// clang-format off
const DehackedCheatRow dehacked_cheat_table[kTotalCheatRows] = {
    {"idbehold",   "grenafol0",  "BEHOLD menu"},
    {"idbeholda",  "grenafol5",  "Auto-map"},
    {"idbeholdi",  "grenafol3",  "Invisibility"},
    {"idbeholdl",  "grenafol6",  "Lite-Amp Goggles"},
    {"idbeholdr",  "grenafol4",  "Radiation Suit"},
    {"idbeholds",  "grenafol2",  "Berserk"},
    {"idbeholdv",  "grenafol1",  "Invincibility"},
    {"idchoppers", "wolvanterk", "Chainsaw"},
    {"idclev",     "fusnop",     "Level Warp"},
    {"idclip",     "jomtra",     "No Clipping 2"},
    {"iddqd",      "velkt",      "God mode"},
    {"iddt",       "wosk",       "Map cheat"},
    {"idfa",       "zetl",       "Ammo"},
    {"idkfa",      "wumpo",      "Ammo & Keys"},
    {"idmus",      "qorbe",      "Change music"},
    {"idmypos",    "tekrula",    "Player Position"},
    {"idspispopd", "karnouvelf", "No Clipping 1"},
};
// clang-format on

namespace
{
// A row's replacement; each is its own copy.
struct Replacement
{
    bool present = false;
    std::string text;
};

Replacement text_replacements[kTotalTextRows];
Replacement cheat_replacements[kTotalCheatRows];

void Replace(Replacement &replacement, const std::string &text, size_t maximum)
{
    replacement.present = true;
    replacement.text = text.substr(0, maximum);
}

void StartLanguagesLump(bool &started)
{
    if (started)
        return;
    WAD_NewLump(kDDFKindLanguages);
    WAD_Printf("<LANGUAGES>\n\n");
    WAD_Printf("[ENGLISH]\n");
    started = true;
}

void WriteLanguageEntry(const char *entry_name, const std::string &text)
{
    // A line feed closes the quoted piece and opens the next on a line of its own.
    std::string line = entry_name;
    line += " = \"";
    for (const char c : text)
    {
        if (c == '\n')
            line += "\\n\"\n  \"";
        else if (c == '"')
            line += "\\\"";
        else
            line += c;
    }
    line += "\";\n";
    WAD_Append(line);
}

const char *TextEntryName(int row)
{
    return dehacked_text_table[row].entry_name;
}

const char *CheatEntryName(int row)
{
    return dehacked_cheat_table[row].entry_name;
}

// Each row with a replacement, in table order, the lump started before the first; true when
// any was written.
bool WriteReplacedRows(const Replacement *replacements, int count, const char *(*entry_name)(int),
                       bool &started)
{
    bool any = false;
    for (int row = 0; row < count; row++)
    {
        if (!replacements[row].present)
            continue;
        StartLanguagesLump(started);
        WriteLanguageEntry(entry_name(row), replacements[row].text);
        any = true;
    }
    return any;
}

// Spellings that patches write for a mnemonic beside the table's own: the published name
// of the red skull key's message has its last letter, the table's name does not.
struct MnemonicAlias
{
    const char *alias;
    const char *mnemonic;
};
const MnemonicAlias kMnemonicAliases[] = {
    {"GOTREDSKULL", "GOTREDSKUL"},
};

// The first row of each mnemonic (and alias), by the mnemonic in capitals.
const std::unordered_map<std::string, int> &MnemonicRows()
{
    static const std::unordered_map<std::string, int> rows = []
    {
        std::unordered_map<std::string, int> made;
        for (int row = kTotalTextRows - 1; row >= 0; row--)
        {
            std::string key = dehacked_text_table[row].mnemonic;
            MakeUpperCase(key);
            made[key] = row;
        }
        for (const MnemonicAlias &alias : kMnemonicAliases)
            made.emplace(alias.alias, made.at(alias.mnemonic));
        return made;
    }();
    return rows;
}
}  // namespace

bool ReplaceTextByText(const std::string &old_text, const std::string &new_text)
{
    if (new_text.empty())
        return false;
    for (int row = 0; row < kTotalTextRows; row++)
    {
        const char *text = dehacked_text_table[row].text;
        if (CompareTextNoCase(text, old_text) == 0)
        {
            Replace(text_replacements[row], new_text, std::strlen(text) + 4);
            return true;
        }
    }
    return false;
}

bool ReplaceTextByMnemonic(const std::string &mnemonic, const std::string &new_text)
{
    if (new_text.empty())
        return false;
    std::string key = mnemonic;
    MakeUpperCase(key);
    const auto found = MnemonicRows().find(key);
    if (found == MnemonicRows().end())
        return false;
    Replace(text_replacements[found->second], new_text, new_text.size());
    return true;
}

void ReplaceTextByNumber(int32_t number, const std::string &new_text)
{
    if (new_text.empty())
        return;
    for (int row = 0; row < kTotalTextRows; row++)
    {
        const DehackedTextRow &entry = dehacked_text_table[row];
        if (entry.binary_number != number)
            continue;
        if (CompareTextNoCase(entry.text, new_text) != 0)
            Replace(text_replacements[row], new_text, std::strlen(entry.text) + 4);
        return;
    }
}

void SetCheatField(const char *field_name, const char *value)
{
    for (int row = 0; row < kTotalCheatRows; row++)
    {
        const DehackedCheatRow &cheat = dehacked_cheat_table[row];
        if (CompareTextNoCase(cheat.field_name, field_name) == 0)
        {
            Replace(cheat_replacements[row], value, std::strlen(cheat.text));
            return;
        }
    }
    PrintDebug("Dehacked: Warning - UNKNOWN CHEAT FIELD: %s\n", field_name);
}

const std::string *TextReplacement(int row)
{
    return text_replacements[row].present ? &text_replacements[row].text : nullptr;
}

const std::string *CheatReplacement(int row)
{
    return cheat_replacements[row].present ? &cheat_replacements[row].text : nullptr;
}

void WriteLanguages()
{
    bool started = false;
    const bool any_text = WriteReplacedRows(text_replacements, kTotalTextRows, TextEntryName, started);
    if (any_text)
        WAD_Printf("\n");
    const bool any_cheat =
        WriteReplacedRows(cheat_replacements, kTotalCheatRows, CheatEntryName, started);
    if (any_text || any_cheat)
        WAD_Printf("\n");
}

void FreeTextReplacements()
{
    for (Replacement &replacement : text_replacements)
        replacement = Replacement();
    for (Replacement &replacement : cheat_replacements)
        replacement = Replacement();
}
