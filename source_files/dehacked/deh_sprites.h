// Sprites of the converter: the served game's 245 sprite names, the working copies a patch
// renames ([SPRITES] lines and four-letter "Text" replacements), and the sprite names the
// state lines write.
//
// The table is constant; the working copies live from DehackedInit to DehackedShutdown
// (ClearSprites) and start from the names the earlier patches of the start-up gave
// (KeepSpriteChanges, ResetSpriteTable).

#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

constexpr int32_t kTotalSprites = 245;

extern std::map<int32_t, std::string> sprite_working_copies;

void MarkSprite(int32_t number);  // the table name, "NULL" above 244
std::string GetSpriteTableName(int32_t number);  // "NULL" for 245 and above
// "XXXX" for a negative number; the changed name or the table name; TNT1 becomes NULL.
std::string GetSpriteReferenceName(int32_t number);

// The first row whose table name is the old name (ASCII case ignored) gets the new name.
bool RenameSprite(const std::string &old_name, const std::string &new_name);
// A [SPRITES] line: the old name or a number, and the new name, both of four characters.
void SetSpriteName(const char *field_name, const char *new_name);

// The sprites given new names, in number order: the states that show them get working
// copies, so that their state lines carry the new names. Returns those sprite numbers.
std::vector<int32_t> MarkStatesOfChangedSprites();

void ClearSprites();
void KeepSpriteChanges();  // the names of a converted patch stay for the next one
void ResetSpriteTable();   // the next patch starts from the table's names
