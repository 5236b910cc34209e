// The sprite table and its working copies.

#include "dehacked/deh_sprites.h"

#include <cstdlib>
#include <cstring>

#include "dehacked/deh_frames.h"
#include "dehacked/deh_patch.h"
#include "kri/message.h"
#include "kri/string_utilities.h"

// Resolves sprite numbers to names and records the names a patch changes. A name comes from this
// patch's working copy if there is one, else from what earlier patches left, else from the
// constant table. Renames look up the old name in the table and store the new one in the working
// copies. MarkStatesOfChangedSprites compares those with the carried names, so it must run before
// KeepSpriteChanges, after which the two would be equal. KeepSpriteChanges in turn must run before
// ClearSprites.
std::map<int32_t, std::string> sprite_working_copies;

namespace
{
// The first 138 are the served game's own; then the extra sprites of later patch formats.
// clang-format off
const char *const kServedSprites[] = {
    "TROO", "SHTG", "PUNG", "PISG", "PISF", "SHTF", "SHT2", "CHGG", "CHGF", "MISG",
    "MISF", "SAWG", "PLSG", "PLSF", "BFGG", "BFGF", "BLUD", "PUFF", "BAL1", "BAL2",
    "PLSS", "PLSE", "MISL", "BFS1", "BFE1", "BFE2", "TFOG", "IFOG", "PLAY", "POSS",
    "SPOS", "VILE", "FIRE", "FATB", "FBXP", "SKEL", "MANF", "FATT", "CPOS", "SARG",
    "HEAD", "BAL7", "BOSS", "BOS2", "SKUL", "SPID", "BSPI", "APLS", "APBX", "CYBR",
    "PAIN", "SSWV", "KEEN", "BBRN", "BOSF", "ARM1", "ARM2", "BAR1", "BEXP", "FCAN",
    "BON1", "BON2", "BKEY", "RKEY", "YKEY", "BSKU", "RSKU", "YSKU", "STIM", "MEDI",
    "SOUL", "PINV", "PSTR", "PINS", "MEGA", "SUIT", "PMAP", "PVIS", "CLIP", "AMMO",
    "ROCK", "BROK", "CELL", "CELP", "SHEL", "SBOX", "BPAK", "BFUG", "MGUN", "CSAW",
    "LAUN", "PLAS", "SHOT", "SGN2", "COLU", "SMT2", "GOR1", "POL2", "POL5", "POL4",
    "POL3", "POL1", "POL6", "GOR2", "GOR3", "GOR4", "GOR5", "SMIT", "COL1", "COL2",
    "COL3", "COL4", "CAND", "CBRA", "COL6", "TRE1", "TRE2", "ELEC", "CEYE", "FSKU",
    "COL5", "TBLU", "TGRN", "TRED", "SMBT", "SMGT", "SMRT", "HDB1", "HDB2", "HDB3",
    "HDB4", "HDB5", "HDB6", "POB1", "POB2", "BRS1", "TLMP", "TLP2",
    "TNT1", "DOGS", "PLS1", "PLS2", "BON3", "BON4", "BLD2",
};
// clang-format on

constexpr int32_t kNamedSprites = sizeof(kServedSprites) / sizeof(kServedSprites[0]);
// The SP names are numbered from the end of this table, so one more name here would move SP00 from
// 145 to 146 and leave SP99 out of range.
static_assert(kNamedSprites == 145, "138 served sprites and 7 extra ones");
// SP00 to SP99 follow as 145 to 244.

bool HasFourLetters(const char *name)
{
    return std::strlen(name) == 4;
}

// The names earlier patches of this start-up gave sprites.
std::map<int32_t, std::string> sprite_carried_names;

// The name earlier patches left a sprite, else the table's.
std::string GetCarriedSpriteName(int32_t number)
{
    const auto carried = sprite_carried_names.find(number);
    if (carried != sprite_carried_names.end() && !carried->second.empty())
        return carried->second;
    return GetSpriteTableName(number);
}
}  // namespace

std::string GetSpriteTableName(int32_t number)
{
    // Negative numbers give "NULL" here too. Of the rest, 145 gives SP00 and 244 gives SP99.
    if (number < 0 || number >= kTotalSprites)
        return "NULL";
    if (number < kNamedSprites)
        return kServedSprites[number];
    return FormatText("SP%02d", number - kNamedSprites);
}

void MarkSprite(int32_t number)
{
    // An existing copy is kept, so marking doesn't undo a rename made earlier in the same patch.
    if (sprite_working_copies.count(number) == 0)
        sprite_working_copies.emplace(number, GetCarriedSpriteName(number));
}

std::string GetSpriteReferenceName(int32_t number)
{
    if (number < 0)
        return "XXXX";
    std::string name;
    const auto copy = sprite_working_copies.find(number);
    if (copy != sprite_working_copies.end() && !copy->second.empty())
        name = copy->second;
    else
        name = GetCarriedSpriteName(number);
    // Tested on the final name, not on the number: sprite 138 gives NULL until it is renamed, and
    // another sprite renamed to TNT1 gives NULL as well.
    if (CompareTextNoCase(name, "TNT1") == 0)
        return "NULL";
    return name;
}

// Matches table names only, so a sprite already renamed is still found by its table name, and a
// second rename replaces the first.
bool RenameSprite(const std::string &old_name, const std::string &new_name)
{
    for (int32_t number = 0; number < kTotalSprites; number++)
    {
        if (CompareTextNoCase(GetSpriteTableName(number), old_name) == 0)
        {
            MarkSprite(number);
            sprite_working_copies[number] = new_name;
            return true;
        }
    }
    return false;
}

void SetSpriteName(const char *field_name, const char *new_name)
{
    if (!HasFourLetters(new_name))
    {
        PrintDebug("Dehacked: Warning - Bad length for sprite name '%s'.\n", new_name);
        return;
    }
    if (field_name[0] >= '0' && field_name[0] <= '9')
    {
        const long number = std::strtol(field_name, nullptr, 10);
        // Where long is wider than 32 bits, a huge number would otherwise be cut down to some
        // unrelated sprite number.
        const int32_t clamped = number > INT32_MAX ? INT32_MAX : static_cast<int32_t>(number);
        // There is no upper limit at 244: a line for sprite 300 stores a copy, and
        // GetSpriteReferenceName(300) then returns its name instead of "NULL".
        MarkSprite(clamped);
        sprite_working_copies[clamped] = new_name;
        return;
    }
    if (!HasFourLetters(field_name))
    {
        PrintDebug("Dehacked: Warning - Bad length for sprite name '%s'.\n", field_name);
        return;
    }
    if (!RenameSprite(field_name, new_name))
        PrintDebug("Dehacked: Warning - Line %d: unknown sprite name '%s'.\n", PatchLineNumber(),
                   field_name);
}

std::vector<int32_t> MarkStatesOfChangedSprites()
{
    std::vector<int32_t> changed;
    for (const auto &[number, name] : sprite_working_copies)
    {
        // Leaves out sprites that were marked or renamed without a real change, such as TROO to
        // "TROO". The comparison is case-sensitive, so "troo" counts as changed.
        if (name == GetCarriedSpriteName(number))
            continue;
        changed.push_back(number);
    }
    MarkStatesUsingSprites(changed);  // the map's order: ascending
    return changed;
}

void ClearSprites()
{
    sprite_working_copies.clear();
}

void KeepSpriteChanges()
{
    for (const auto &[number, name] : sprite_working_copies)
        sprite_carried_names[number] = name;
}

// Leaves the working copies alone; only the names carried from earlier patches go.
void ResetSpriteTable()
{
    sprite_carried_names.clear();
}
