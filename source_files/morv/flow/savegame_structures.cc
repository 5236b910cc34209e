// Savegame definition lists and the numeric field routines.

#include "morv/flow/savegame_structures.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "kri/message.h"
#include "morv/flow/savegame_chunk.h"
#include "morv/flow/savegame_level_tables.h"
#include "morv/flow/savegame_player_tables.h"
#include "morv/flow/savegame_mover_tables.h"
#include "morv/flow/savegame_thing_tables.h"
#include "morv/flow/savegame_tip_tables.h"
#include "morv/flow/savegame_trigger_tables.h"

// Links the program's savegame definitions into two lists and supplies the field routines for
// numbers, angles, vectors and text. SV_LinkDefinitions hands the two null-ended tables to
// SV_LinkDefinitionTables, which rebuilds sv_known_structs and sv_known_arrays in table order;
// this has to happen before either list is walked. Each reading routine takes values from the
// savegame stream and stores them in one element of a member, and its writing partner sends the
// same values in the same order, so the two must be changed together.
SaveStructDef *sv_known_structs = nullptr;
SaveArrayDef *sv_known_arrays = nullptr;
void *sv_current_elem = nullptr;

namespace
{
// A full circle is 2^32 BAM units, so a quarter turn is 0x40000000.
constexpr BAMAngle kSlopeAngle90 = 0x40000000;
constexpr BAMAngle kSlopeAngle270 = 0xC0000000;
constexpr BAMAngle kSlopeAngle180 = 0x80000000;
constexpr double kBAMPerRadian = 683565275.42;  // 2^32 / 2 pi
constexpr double kTwoPi = 6.28318530717958647692;

// The savegame writer follows these orders.
SaveStructDef *const kProgramStructs[] = {
    &sv_struct_slider_move,   &sv_struct_plane_move, &sv_struct_drawtip,
    &sv_struct_rad_trigger,   &sv_struct_light,      &sv_struct_button,
    &sv_struct_sector,        &sv_struct_extrafloor, &sv_struct_region_properties,
    &sv_struct_line,          &sv_struct_side,       &sv_struct_surface,
    &sv_struct_pspdef,        &sv_struct_playercounter, &sv_struct_playerinv,
    &sv_struct_playerammo,    &sv_struct_playerweapon, &sv_struct_player,
    &sv_struct_iteminque,     &sv_struct_spawnpoint, &sv_struct_mobj,
    nullptr,
};
// The closing nullptr ends the loop in SV_LinkDefinitionTables; an entry placed after it would not
// be linked.
SaveArrayDef *const kProgramArrays[] = {
    &sv_array_active_sliders, &sv_array_plane_movers, &sv_array_tip_slots,
    &sv_array_r_triggers,     &sv_array_lights,       &sv_array_buttonlist,
    &sv_array_sectors,        &sv_array_extrafloors,  &sv_array_lines,
    &sv_array_sides,          &sv_array_players,      &sv_array_itemquehead,
    &sv_array_mobjs,          nullptr,
};

template <typename Value>
Value &Element(void *storage, int index)
{
    return static_cast<Value *>(storage)[index];
}
// Element `index` of a member holding vectors of `Size` floats.
template <int Size>
void GetFloats(void *storage, int index)
{
    // The index counts whole vectors, so element 1 of a three-float member starts at float 3. The
    // floats must lie next to each other in memory.
    float *vector = &Element<float>(storage, index * Size);
    for (int axis = 0; axis < Size; axis++)
        vector[axis] = SV_GetFloat();
}

template <int Size>
void PutFloats(void *storage, int index)
{
    const float *vector = &Element<float>(storage, index * Size);
    for (int axis = 0; axis < Size; axis++)
        SV_PutFloat(vector[axis]);
}
}  // namespace

// Both tables must end in nullptr. The links live in the definitions themselves, so a definition
// can be in one list at a time, and calling again replaces the lists instead of adding to them.
void SV_LinkDefinitionTables(SaveStructDef *const *structs, SaveArrayDef *const *arrays)
{
    SaveStructDef **struct_tail = &sv_known_structs;
    *struct_tail = nullptr;
    for (SaveStructDef *const *entry = structs; *entry != nullptr; entry++)
    {
        (*entry)->next = nullptr;
        *struct_tail = *entry;
        // The tail points at the link to fill next, first the list head and then the last entry's
        // next member, which keeps table order without a special case for the first entry.
        struct_tail = &(*entry)->next;
    }
    SaveArrayDef **array_tail = &sv_known_arrays;
    *array_tail = nullptr;
    for (SaveArrayDef *const *entry = arrays; *entry != nullptr; entry++)
    {
        (*entry)->next = nullptr;
        *array_tail = *entry;
        array_tail = &(*entry)->next;
    }
}

void SV_LinkDefinitions()
{
    SV_LinkDefinitionTables(kProgramStructs, kProgramArrays);
}

// ---- Numeric field routines ----------------------------------------------------------------

void SR_GetInt(void *storage, int index)
{
    // The casts keep the bit pattern, so -1 is written as 0xFFFFFFFF and comes back as -1.
    Element<int32_t>(storage, index) = static_cast<int32_t>(SV_GetInt());
}

void SR_PutInt(void *storage, int index)
{
    SV_PutInt(static_cast<uint32_t>(Element<int32_t>(storage, index)));
}

void SR_GetAngle(void *storage, int index)
{
    Element<BAMAngle>(storage, index) = SV_GetAngle();
}

void SR_PutAngle(void *storage, int index)
{
    SV_PutAngle(Element<BAMAngle>(storage, index));
}

void SR_GetFloat(void *storage, int index)
{
    Element<float>(storage, index) = SV_GetFloat();
}

void SR_PutFloat(void *storage, int index)
{
    SV_PutFloat(Element<float>(storage, index));
}

void SR_GetBoolean(void *storage, int index)
{
    // Stored as a whole integer, 1 or 0 when written here; reading takes a value other than 0 as
    // true.
    Element<bool>(storage, index) = SV_GetInt() != 0;
}

void SR_PutBoolean(void *storage, int index)
{
    SV_PutInt(Element<bool>(storage, index) ? 1 : 0);
}

void SR_GetVec2(void *storage, int index)
{
    GetFloats<2>(storage, index);
}

void SR_PutVec2(void *storage, int index)
{
    PutFloats<2>(storage, index);
}

void SR_GetVec3(void *storage, int index)
{
    GetFloats<3>(storage, index);
}

void SR_PutVec3(void *storage, int index)
{
    PutFloats<3>(storage, index);
}

void SR_GetAngleFromSlope(void *storage, int index)
{
    // atan gives -90 to 90 degrees, and a negative result is moved up by a full turn because BAM
    // angles are unsigned. Slope 1.0 is 45 degrees and gives 0x20000000.
    double angle = std::atan(static_cast<double>(SV_GetFloat()));
    if (angle < 0)
        angle += kTwoPi;
    // To the nearest BAM unit, so that most angles come back exactly as they were written.
    Element<BAMAngle>(storage, index) =
        static_cast<BAMAngle>(static_cast<uint64_t>(std::llround(angle * kBAMPerRadian)) &
                              0xFFFFFFFFu);
}

// The member owns its text on the C heap: the old one goes to free(), so it must be null or come
// from malloc or strdup. The new text is a copy made with strdup, as the string from SV_GetString
// is released separately.
void SR_GetText(void *storage, int index)
{
    char *&text = Element<char *>(storage, index);
    char *read = SV_GetString();
    std::free(text);
    text = read != nullptr ? strdup(read) : nullptr;
    SV_FreeString(read);
}

void SR_PutText(void *storage, int index)
{
    SV_PutString(Element<char *>(storage, index));
}

// The angle 0x40000000 is written as the slope of 0x3FFFFFFF, and 0xA0000000 as that of
// 0xC0000001. Such angles therefore come back near the clamped end, not as they were. The member
// itself is left unchanged.
void SR_PutAngleToSlope(void *storage, int index)
{
    BAMAngle angle = Element<BAMAngle>(storage, index);
    // A slope has no tangent from 90 to 270 degrees; repeated turning actions can reach
    // there, so the angle is clamped to the nearest end of the range that has one.
    if (angle >= kSlopeAngle90 && angle <= kSlopeAngle270)
        angle = angle <= kSlopeAngle180 ? kSlopeAngle90 - 1 : kSlopeAngle270 + 1;
    SV_PutFloat(static_cast<float>(std::tan(angle / kBAMPerRadian)));
}
