// Savegame struct and array definitions: the self-describing tables under every save.
//
// For every kind of record it saves, the program keeps a static SaveStructDef (a savegame
// name, a four-character marker and a table of SaveField rows), and for every list of live
// records a SaveArrayDef (a name, its struct and the routines that count, create, fetch and
// finish the records). SV_LinkDefinitions links them at start-up into the two lists that
// the writer walks in order (savegame_contents.h). A loaded file brings definitions of its
// own, matched by name against the program's, so files written with more, fewer, reordered
// or changed fields still load.
//
// Field routines read or write element `index` of the member at `storage`; the numeric
// ones below serve every kind-1 field. Main thread only.

#pragma once

#include <cstddef>
#include <cstdint>

#include "kri/bam_angle.h"

// What one element of a field is.
enum SaveFieldKind : uint8_t
{
    kSaveFieldInvalid = 0,  // ends a field table
    kSaveFieldNumeric = 1,  // a number of `size` bytes in the file
    kSaveFieldIndex = 2,    // an index into the array named by the sub-name
    kSaveFieldString = 3,   // a string
    kSaveFieldStruct = 4,   // an element chunk of the struct named by the sub-name
};

struct SaveFieldType
{
    SaveFieldKind kind = kSaveFieldInvalid;
    int size = 0;                    // bytes in the file for kinds 1 and 2, else 0
    const char *sub_name = nullptr;  // the array (kind 2) or struct (kind 4) named
    // The size files written by earlier builds declare for the same bytes, when it differs
    // (floats took 6 bytes each while declared as 4); 0 when it is `size`.
    int legacy_size = 0;
};

using SaveFieldGetter = void (*)(void *storage, int index);
using SaveFieldPutter = void (*)(void *storage, int index);

// One row of a field table; a table ends with a row of kind 0.
struct SaveField
{
    ptrdiff_t offset = 0;              // bytes from the record's start to the member
    const char *field_name = nullptr;  // the name in the file
    int count = 1;                     // elements: 1 for plain members
    SaveFieldType type;
    SaveFieldGetter field_get = nullptr;     // reads element i from the file into the member
    SaveFieldPutter field_put = nullptr;     // writes element i
    const SaveField *known_field = nullptr;  // loaded definitions: the program's field, or null
};

struct SaveStructDef
{
    SaveStructDef *next = nullptr;
    const char *struct_name = nullptr;  // such as "sector_t"
    const char *marker = nullptr;       // four characters, the element chunks' id
    SaveField *fields = nullptr;
    bool define_me = true;  // written to savegames
    // Program definition: the loaded one matched to it during a load; loaded: the program's.
    SaveStructDef *counterpart = nullptr;
    int field_count = 0;  // loaded definitions: the rows of `fields`, as the file gives them
};

struct SaveArrayDef
{
    SaveArrayDef *next = nullptr;
    const char *array_name = nullptr;  // such as "sectors"
    SaveStructDef *sdef = nullptr;
    bool define_me = true;  // written to savegames
    bool allow_hub = true;  // loaded when a hub map is loaded
    int (*count_elems)() = nullptr;
    void *(*get_elem)(int index) = nullptr;
    void (*create_elems)(int count) = nullptr;  // before any data is read
    void (*finalise_elems)() = nullptr;         // once all data is read
    SaveArrayDef *counterpart = nullptr;
    int loaded_size = 0;  // loaded definitions: the element count in the file
};

// The program's definitions, in the order the writer follows.
extern SaveStructDef *sv_known_structs;
extern SaveArrayDef *sv_known_arrays;

// The record being written or read, for field routines that need their owner.
extern void *sv_current_elem;

// Links the program's static definitions into the two lists, once at start-up.
void SV_LinkDefinitions();
// Links the given null-terminated tables into the lists in their order.
void SV_LinkDefinitionTables(SaveStructDef *const *structs, SaveArrayDef *const *arrays);

// The byte offset of a member, taken from a dummy instance of its record.
template <typename Record, typename Member>
ptrdiff_t SaveMemberOffset(const Record &dummy, const Member &member)
{
    return reinterpret_cast<const char *>(&member) - reinterpret_cast<const char *>(&dummy);
}

// ---- Numeric field routines (kind 1) -------------------------------------------------------

// 32-bit integers, size 4.
void SR_GetInt(void *storage, int index);
void SR_PutInt(void *storage, int index);
// BAMAngle, size 4.
void SR_GetAngle(void *storage, int index);
void SR_PutAngle(void *storage, int index);
// float, size 6.
void SR_GetFloat(void *storage, int index);
void SR_PutFloat(void *storage, int index);
// A one-byte bool stored as the int 0 or 1 (any non-zero int reads as 1), size 4.
void SR_GetBoolean(void *storage, int index);
void SR_PutBoolean(void *storage, int index);
// Two floats, size 12, and three floats, size 18.
void SR_GetVec2(void *storage, int index);
void SR_PutVec2(void *storage, int index);
void SR_GetVec3(void *storage, int index);
void SR_PutVec3(void *storage, int index);
// A BAMAngle slope stored as one float, its tangent, size 6. Writing clamps an angle
// between 90 and 270 degrees to the nearest angle outside that range.
void SR_GetAngleFromSlope(void *storage, int index);
void SR_PutAngleToSlope(void *storage, int index);

// ---- Text field routine (kind 3) ----------------------------------------------------------

// An owned text of a record (a char pointer from malloc, or null): reading replaces and frees
// the previous text.
void SR_GetText(void *storage, int index);
void SR_PutText(void *storage, int index);

// Field types of the numeric routines. A float takes 6 bytes (exponent field and mantissa);
// earlier builds declared it as 4, so a reader that skipped an unknown float misaligned.
constexpr SaveFieldType kSaveTypeInteger = {kSaveFieldNumeric, 4, nullptr};
constexpr SaveFieldType kSaveTypeFloat = {kSaveFieldNumeric, 6, nullptr, 4};
constexpr SaveFieldType kSaveTypeVec2 = {kSaveFieldNumeric, 12, nullptr, 8};
constexpr SaveFieldType kSaveTypeVec3 = {kSaveFieldNumeric, 18, nullptr, 12};
