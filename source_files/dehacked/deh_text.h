// Texts and cheats of the converter: the served game's texts (messages, level names, finale
// texts, menu prompts, obituaries) and cheat codes, the replacements a patch makes ("Text"
// replacements, BEX [STRINGS] lines, binary text records, [Cheat] fields), and the writer of
// the languages lump (DDF kind 7, language [ENGLISH]) under the game's language entry names.
//
// The tables are constant and searched in table order; replacements live from the first
// replacing line of a patch to DehackedShutdown (FreeTextReplacements).

#pragma once

#include <cstdint>
#include <string>

struct DehackedTextRow
{
    const char *text;        // the served game's text
    const char *entry_name;  // its language entry
    const char *mnemonic;    // its BEX name
    int32_t binary_number;   // its number in binary patches of 1.6 and 1.666; -1 for none
};

struct DehackedCheatRow
{
    const char *text;        // the served game's cheat code
    const char *entry_name;  // the language entry the cheat is read from
    const char *field_name;  // its field in [Cheat] sections
};

constexpr int kTotalTextRows = 337;
constexpr int kTotalCheatRows = 17;

extern const DehackedTextRow dehacked_text_table[kTotalTextRows];
extern const DehackedCheatRow dehacked_cheat_table[kTotalCheatRows];

// The first row whose text is the old text (ASCII case ignored) gets the new text, cut to
// that text's length plus 4. False when the new text is empty or no row has the text.
bool ReplaceTextByText(const std::string &old_text, const std::string &new_text);
// The first row with the mnemonic (ASCII case ignored) gets the whole new text. False when
// the new text is empty or no row has the mnemonic.
bool ReplaceTextByMnemonic(const std::string &mnemonic, const std::string &new_text);
// A binary text record: the first row with the number gets the new text, cut to its text's
// length plus 4, unless the new text is the row's own text (ASCII case ignored).
void ReplaceTextByNumber(int32_t number, const std::string &new_text);
// A [Cheat] field: the row's code becomes the value, cut to the served code's length.
void SetCheatField(const char *field_name, const char *value);

// The replacement of a row; null when it has none.
const std::string *TextReplacement(int row);
const std::string *CheatReplacement(int row);

void WriteLanguages();
void FreeTextReplacements();
