// Savegame references shared by the field tables.

#include "morv/flow/savegame_references.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "ddf/attack.h"
#include "ddf/line_type.h"
#include "ddf/sector_type.h"
#include "ddf/states.h"
#include "ddf/thing_container.h"
#include "kri/message.h"
#include "morv/flow/savegame_chunk.h"
#include "morv/images/image_lookup.h"
#include "morv/level/type_lookups.h"
#include "morv/rules/player.h"
#include "morv/world/level_records.h"
#include "morv/world/map_object.h"

namespace
{
// Turns the pointers held in savegame fields into numbers or short texts, and finds the pointers
// again on loading. Level records, map objects and players share one scheme, 0 for null and 1 +
// position otherwise, while images and definitions travel as strings that are released with
// SV_FreeString after the lookup. Map object lookups go through object_numbers between
// SV_NumberMapObjects and SV_ForgetMapObjectNumbers, and walk the live list at other times. A bad
// value in the file leads to a warning or a corruption report with a fallback result, whereas a
// map object or player pointer that cannot be found while saving ends the program.
constexpr int kLongestName = 256;

// The live objects numbered once for a save or a load, so that every reference is found
// without walking the list; empty while nothing is numbered.
struct MapObjectNumbers
{
    // A flag of its own, because an empty list that has been numbered must still answer from the
    // tables, and empty tables alone could not tell the two cases apart.
    bool active = false;
    // The inverse of positions: by_position[n] is the object that positions maps to n, so both
    // must be filled and cleared together.
    std::vector<MapObject *> by_position;
    std::unordered_map<const MapObject *, int> positions;
};
MapObjectNumbers object_numbers;

// Treats the storage as an array of Value, so the step per index is sizeof(Value); the caller has
// to name the member's real type or neighbouring memory is touched.
template <typename Value>
Value &Element(void *storage, int index)
{
    return static_cast<Value *>(storage)[index];
}

// One of the level's record arrays, as its index fields see it.
template <typename Record>
struct LevelArray
{
    // References to the level's own variables rather than copies, so the constant tables below
    // follow the arrays when another level brings a new base and count.
    Record *const &base;
    const int &count;
    const char *what;  // in the warning: "Sector", "Line", ...
};

const LevelArray<sector_t> kSectors = {level_sectors, total_level_sectors, "Sector"};
const LevelArray<line_t> kLines = {level_lines, total_level_lines, "Line"};
const LevelArray<side_t> kSides = {level_sides, total_level_sides, "Side"};
const LevelArray<extrafloor_t> kExtrafloors = {level_extrafloors, total_level_extrafloors,
                                               "Extrafloor"};

// With 10 records, 1 gives the first record, 10 the last, and 11 warns about index 10 and gives
// the first.
template <typename Record>
void GetLevelIndex(const LevelArray<Record> &array, void *storage, int index)
{
    Record *&element = Element<Record *>(storage, index);
    // Read as signed, so a stored value with its top bit set turns negative and fails the range
    // test below instead of indexing far beyond the array.
    const int number = static_cast<int32_t>(SV_GetInt());
    if (number == 0)
    {
        element = nullptr;
        return;
    }
    if (number < 1 || number > array.count)
    {
        PrintWarning("LOADGAME: Invalid %s: %d\n", array.what, number - 1);
        // An empty array has no element 0 to stand in.
        element = array.count > 0 ? array.base : nullptr;
        return;
    }
    element = array.base + number - 1;
}

// The inverse of GetLevelIndex: null becomes 0 and the record at position 4 becomes 5.
template <typename Record>
void PutLevelIndex(const LevelArray<Record> &array, void *storage, int index)
{
    const Record *element = Element<Record *>(storage, index);
    if (element == nullptr)
    {
        SV_PutInt(0);
        return;
    }
    // The pointer must belong to this very array, since the subtraction below has no meaning for a
    // record from anywhere else.
    KRI_ASSERT(array.base <= element && element < array.base + array.count);
    SV_PutInt(static_cast<uint32_t>(element - array.base + 1));
}

// The type number after the leading ':'; fatal for a text without it.
int ReadTypeNumber(const char *text, const char *message)
{
    // ":97" gives 97. Reading stops at the first character that is not a digit, and a ':' without
    // digits gives 0.
    if (text[0] != ':')
    {
        SV_ReportCorrupt(message, text);
        return 0;
    }
    return static_cast<int>(std::strtol(text + 1, nullptr, 10));
}
}  // namespace

// The eight routines from here tie one level array each to the shared templates, which gives the
// field tables plain functions of the form (storage, index).
void SR_SectorGetIndex(void *storage, int index)
{
    GetLevelIndex(kSectors, storage, index);
}
void SR_SectorPutIndex(void *storage, int index)
{
    PutLevelIndex(kSectors, storage, index);
}
void SR_LineGetIndex(void *storage, int index)
{
    GetLevelIndex(kLines, storage, index);
}
void SR_LinePutIndex(void *storage, int index)
{
    PutLevelIndex(kLines, storage, index);
}
void SR_SideGetIndex(void *storage, int index)
{
    GetLevelIndex(kSides, storage, index);
}
void SR_SidePutIndex(void *storage, int index)
{
    PutLevelIndex(kSides, storage, index);
}
void SR_ExtrafloorGetIndex(void *storage, int index)
{
    GetLevelIndex(kExtrafloors, storage, index);
}
void SR_ExtrafloorPutIndex(void *storage, int index)
{
    PutLevelIndex(kExtrafloors, storage, index);
}

// Counts from 0, so the result is one less than the number SR_SectorPutIndex writes. Null or a
// sector outside level_sectors is not checked for and must not be passed.
int SV_SectorIndex(const sector_t *sector)
{
    return static_cast<int>(sector - level_sectors);
}

// Counts from 0 and has the same precondition as SV_SectorIndex, here for level_lines.
int SV_LineIndex(const line_t *line)
{
    return static_cast<int>(line - level_lines);
}

// ---- Map objects and players ---------------------------------------------------------------

void SV_NumberMapObjects()
{
    // Both tables are emptied first, so numbering again after the list has changed leaves no stale
    // entries.
    object_numbers.by_position.clear();
    object_numbers.positions.clear();
    for (MapObject *mo = map_object_list_head; mo != nullptr; mo = mo->next_)
    {
        // The size is taken before push_back, when it equals the position this object is about to
        // get: 0 for the head, 1 for the next.
        object_numbers.positions.emplace(mo, static_cast<int>(object_numbers.by_position.size()));
        object_numbers.by_position.push_back(mo);
    }
    object_numbers.active = true;
}

// Must run before objects are added or removed again, because the tables hold bare pointers and do
// not notice changes to the list.
void SV_ForgetMapObjectNumbers()
{
    object_numbers.active = false;
    // Swapping with an empty temporary gives the vector's memory back at once; clear() would keep
    // the capacity.
    std::vector<MapObject *>().swap(object_numbers.by_position);
    object_numbers.positions.clear();
}

// Index 0 is the head of the list. Without numbering each call walks from the head, so resolving
// many references that way costs quadratic time.
MapObject *SaveGameMapObjectFindByIndex(int index)
{
    MapObject *mo = nullptr;
    if (object_numbers.active)
    {
        if (index >= 0 && index < static_cast<int>(object_numbers.by_position.size()))
            mo = object_numbers.by_position[index];
    }
    else
    {
        mo = map_object_list_head;
        for (int i = 0; i < index && mo != nullptr; i++)
            mo = mo->next_;
    }
    // The negative test matters for the walk: its loop does not run for a negative index, which
    // would leave mo at the head and pass it off as the result.
    if (index < 0 || mo == nullptr)
    {
        SV_ReportCorrupt("LOADGAME: Invalid Mobj: %d\n", index);
        return nullptr;
    }
    return mo;
}

// A null pointer is in neither the table nor the list and so ends the program; SR_MobjPutIndex
// deals with null before calling.
int SaveGameMapObjectGetIndex(const MapObject *mo)
{
    if (object_numbers.active)
    {
        const auto found = object_numbers.positions.find(mo);
        if (found != object_numbers.positions.end())
            return found->second;
        ExitWithError("LOADGAME: No such MobjPtr: %p\n", static_cast<const void *>(mo));
    }
    int position = 0;
    for (const MapObject *walk = map_object_list_head; walk != nullptr;
         walk = walk->next_, position++)
    {
        if (walk == mo)
            return position;
    }
    ExitWithError("LOADGAME: No such MobjPtr: %p\n", static_cast<const void *>(mo));
    return -1;
}

// Takes 1 off the stored number, so 1 finds the head of the list. A load must have built the
// object list by the time this runs, or the reference cannot be resolved.
void SR_MobjGetIndex(void *storage, int index)
{
    const int number = static_cast<int32_t>(SV_GetInt());
    Element<MapObject *>(storage, index) =
        number == 0 ? nullptr : SaveGameMapObjectFindByIndex(number - 1);
}

void SR_MobjPutIndex(void *storage, int index)
{
    const MapObject *mo = Element<MapObject *>(storage, index);
    SV_PutInt(mo == nullptr ? 0 : static_cast<uint32_t>(SaveGameMapObjectGetIndex(mo) + 1));
}

// Empty slots are not counted. With players in slots 0, 2 and 5, the player in slot 2 has position
// 1 and the one in slot 5 has position 2.
int SaveGamePlayerGetIndex(const Player *player)
{
    int position = 0;
    for (const Player *p : players)
    {
        if (p == nullptr)
            continue;
        if (p == player)
            return position;
        position++;
    }
    ExitWithError("Internal error in SaveGamePlayerGetIndex: No such PlayerPtr: %p\n",
                  static_cast<const void *>(player));
    return -1;
}

// Counts in the same way as SaveGamePlayerGetIndex, so the two stay inverses only while the same
// slots are filled. If the slots hold fewer players than total_players says, the loop runs out and
// the index is reported as well.
Player *SaveGamePlayerFindByIndex(int index)
{
    if (index >= 0 && index < total_players)
    {
        int position = 0;
        for (Player *p : players)
        {
            if (p == nullptr)
                continue;
            if (position++ == index)
                return p;
        }
    }
    SV_ReportCorrupt("LOADGAME: Invalid player index: %d\n", index);
    return nullptr;
}

void SR_PlayerGetIndex(void *storage, int index)
{
    const int number = static_cast<int32_t>(SV_GetInt());
    Element<Player *>(storage, index) =
        number == 0 ? nullptr : SaveGamePlayerFindByIndex(number - 1);
}

void SR_PlayerPutIndex(void *storage, int index)
{
    const Player *player = Element<Player *>(storage, index);
    SV_PutInt(player == nullptr ? 0 : static_cast<uint32_t>(SaveGamePlayerGetIndex(player) + 1));
}

// ---- Images and definitions ----------------------------------------------------------------

std::string SV_ImageReference(const Image *image)
{
    // The letter and the zeroed buffer are starting values for ImageMakeSaveString to overwrite.
    // Letter 'P' with the name "ABC" gives "P:ABC".
    char letter = 'P';
    char name[kLongestName] = {};
    ImageMakeSaveString(image, &letter, name, sizeof(name));
    return std::string(1, letter) + ":" + name;
}

const Image *SV_FindImageByReference(const char *text)
{
    // An empty text reads as no image, and testing for it first also makes the look at text[1]
    // valid.
    if (text[0] == 0)
        return nullptr;
    // A wrong separator only warns; the lookup goes on with whatever follows the second character.
    if (text[1] != ':')
        PrintWarning("SaveGameLevelGetImage: invalid image string `%s'\n", text);
    // For a text of one letter the name is the empty string at text + 1, since text + 2 would lie
    // beyond the terminator.
    const char *name = text[1] != 0 ? text + 2 : text + 1;
    return ImageParseSaveString(text[0], name);
}

void SR_LevelGetImage(void *storage, int index)
{
    const Image *&image = Element<const Image *>(storage, index);
    char *text = SV_GetString();
    // The lookup reads from the text, so the string is released only afterwards.
    image = text != nullptr ? SV_FindImageByReference(text) : nullptr;
    SV_FreeString(text);
}

void SR_LevelPutImage(void *storage, int index)
{
    const Image *image = Element<const Image *>(storage, index);
    // The temporary string lives until the end of this statement, so its c_str() stays valid
    // throughout the call.
    SV_PutString(image != nullptr ? SV_ImageReference(image).c_str() : nullptr);
}

std::string SV_LineTypeReference(const LineType *type)
{
    return ":" + std::to_string(type->number_);
}

// After a corruption report that returns, the type number looked up is 0.
const LineType *SV_FindLineTypeByReference(const char *text)
{
    return P_LookupLineType(ReadTypeNumber(text, "SaveGameLineGetSpecial: invalid special `%s'\n"));
}

const SectorType *SV_FindSectorTypeByReference(const char *text)
{
    return P_LookupSectorType(
        ReadTypeNumber(text, "SaveGameSectorGetSpecial: invalid special `%s'\n"));
}

void SR_LineGetSpecial(void *storage, int index)
{
    // A null string stands for no special and skips the lookup, which would otherwise read its
    // first character.
    char *text = SV_GetString();
    Element<const LineType *>(storage, index) =
        text != nullptr ? SV_FindLineTypeByReference(text) : nullptr;
    SV_FreeString(text);
}

void SR_LinePutSpecial(void *storage, int index)
{
    const LineType *type = Element<const LineType *>(storage, index);
    SV_PutString(type != nullptr ? SV_LineTypeReference(type).c_str() : nullptr);
}

void SR_SectorGetSpecial(void *storage, int index)
{
    char *text = SV_GetString();
    Element<const SectorType *>(storage, index) =
        text != nullptr ? SV_FindSectorTypeByReference(text) : nullptr;
    SV_FreeString(text);
}

void SR_SectorPutSpecial(void *storage, int index)
{
    const SectorType *type = Element<const SectorType *>(storage, index);
    SV_PutString(type != nullptr ? (":" + std::to_string(type->number_)).c_str() : nullptr);
}

// The name must not be null. Both the "atk:" prefix and the comparison with the default thing
// ignore case.
const MapObjectDefinition *SV_FindThingTypeByName(const char *name)
{
    const MapObjectDefinition *found = nullptr;
    if (strncasecmp(name, "atk:", 4) == 0)
    {
        const AttackDefinition *attack = ddf_attacks.FindByName(name + 4);
        // An attack that exists but has no thing of its own gives null too, and so gets the same
        // warning as an unknown name.
        found = attack != nullptr ? attack->atk_mobj_ : nullptr;
    }
    else
    {
        found = mapobject_definitions.FindByName(name, true);
        // The lax fallback gives the default thing for any name; a name that is gone reads
        // as none here, so that the object loader's own fallback and warning apply.
        if (found != nullptr && found == mapobject_definitions.FindByNumber(0) &&
            strcasecmp(found->name_.c_str(), name) != 0)
            found = nullptr;
    }
    if (found == nullptr)
        PrintWarning("LOADGAME: no such thing type '%s'\n", name);
    return found;
}

void SR_MobjGetType(void *storage, int index)
{
    char *text = SV_GetString();
    Element<const MapObjectDefinition *>(storage, index) =
        text != nullptr ? SV_FindThingTypeByName(text) : nullptr;
    SV_FreeString(text);
}

void SR_MobjPutType(void *storage, int index)
{
    const MapObjectDefinition *type = Element<const MapObjectDefinition *>(storage, index);
    SV_PutString(type != nullptr ? type->name_.c_str() : nullptr);
}

// With a range 100 to 120 and a label on 105, state 108 gives that label and offset 4, and state
// 105 itself gives offset 1. If nothing from 100 to 103 has a label, state 103 gives "*" and 4.
// When false is returned, label and offset are left untouched.
bool SV_NearestStateLabel(const std::vector<StateRange> &group, int number, std::string *label,
                          int *offset)
{
    for (const StateRange &range : group)
    {
        // A range starting at state 0 counts as empty.
        if (range.first == 0 || number < range.first || number > range.last)
            continue;
        // The walk stops at the start of the range, so a label belonging to an earlier range is
        // not picked up.
        for (int walk = number; walk >= range.first; walk--)
        {
            if (!ddf_states[walk].label.empty())
            {
                *label = ddf_states[walk].label;
                *offset = 1 + number - walk;
                return true;
            }
        }
        *label = "*";
        *offset = 1 + number - range.first;
        return true;
    }
    return false;
}

long long SV_ReadStateOffset(const char *text)
{
    constexpr long long kLimit = 1000000000LL;
    // Text without a leading number gives 0, and strtoll saturates on overflow, so
    // "99999999999999999999" still ends up at 1000000000 below.
    const long long offset = std::strtoll(text, nullptr, 10);
    return offset < -kLimit ? -kLimit : offset > kLimit ? kLimit : offset;
}
