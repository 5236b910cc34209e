// Savegame tables of the level records.

#include "morv/flow/savegame_level_tables.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ddf/colourmap.h"
#include "ddf/line_type.h"
#include "kri/message.h"
#include "morv/flow/savegame_chunk.h"
#include "morv/flow/savegame_contents.h"
#include "morv/flow/savegame_references.h"
#include "morv/flow/savegame_structures.h"
#include "morv/rules/plane_movers.h"
#include "morv/rules/scrollers.h"
#include "morv/rules/sector_lights.h"
#include "morv/rules/sliding_doors.h"
#include "morv/world/level_records.h"
#include "morv/world/slider_move.h"
#include "morv/world/vertical_gaps.h"

namespace
{
// Views storage as an array of Value and returns a reference to one element, so the getters can
// assign through it. Nothing checks the cast: the Value named in a getter or putter has to be the
// declared type of the member its table row points at.
template <typename Value>
Value &Element(void *storage, int index)
{
    return static_cast<Value *>(storage)[index];
}

// ---- Sub-structs ---------------------------------------------------------------------------

template <SaveStructDef *Struct>
void GetSubStruct(void *storage, int index)
{
    // The element chunk of a struct the file does not describe is skipped by the contents
    // loader; one it describes is read through its loaded definition.
    if (Struct->counterpart != nullptr)
        SV_LoadStruct(static_cast<char *>(storage), Struct->counterpart);
    (void)index;
}

// Writing uses this program's own definition of the struct, while GetSubStruct reads through the
// definition loaded from the file. That lets the two layouts differ. Struct is a template
// argument, so each nested struct gets a plain function that fits a table row.
template <SaveStructDef *Struct>
void PutSubStruct(void *storage, int)
{
    SV_WriteStruct(storage, Struct);
}

// ---- Surfaces, properties and colourmaps -------------------------------------------------

void GetSurfaceReference(void *storage, int index)
{
    // A reference to the pointer member itself, so the assignments below change the level record.
    // It is cleared before the text is examined, so the early returns leave null rather than an
    // old pointer.
    surface_t *&surface = Element<surface_t *>(storage, index);
    char *text = SV_GetString();
    surface = nullptr;
    if (text == nullptr)
        return;
    // The test for an empty string comes first because text[1] may only be read when text[0] is
    // not the terminator. Accepted text is a plane letter, a colon and a sector number, such as
    // "C:12".
    if (text[0] == 0 || text[1] != ':' || (text[0] != 'F' && text[0] != 'C'))
    {
        // Picks the message: "F5" lacks the colon and is an invalid string, while "X:5" has the
        // right shape but an unknown plane letter.
        if (text[0] == 0 || text[1] != ':')
            SV_ReportCorrupt("SaveGameLevelGetSurfPtr: invalid surface string `%s'\n", text);
        else
            SV_ReportCorrupt("SaveGameLevelGetSurfPtr: invalid surface plane `%s'\n", text);
        SV_FreeString(text);
        return;
    }
    // Skips the letter and colon. Base 0 also accepts prefixed numbers, so "F:0x10" gives 16 and
    // "F:010" gives 8; PutSurfaceReference writes plain decimals without leading zeros. Text
    // without digits gives 0.
    int number = static_cast<int>(std::strtol(text + 2, nullptr, 0));
    if (number < 0 || number >= total_level_sectors)
    {
        // A number outside the level is replaced by sector 0, keeping the plane letter: with 40
        // sectors, "C:40" becomes the ceiling of sector 0.
        PrintWarning("SaveGameLevelGetSurfPtr: bad sector ref %d\n", number);
        number = 0;
    }
    // With no sectors even the substitute 0 has no record behind it, so the reference stays null.
    if (total_level_sectors > 0)
        surface = text[0] == 'F' ? &level_sectors[number].floor : &level_sectors[number].ceil;
    SV_FreeString(text);
}

// Turns a pointer to a sector's floor or ceiling into text that GetSurfaceReference can resolve in
// a later run, when the records sit at other addresses. The address of level_sectors[12].ceil is
// written as "C:12".
void PutSurfaceReference(void *storage, int index)
{
    const surface_t *surface = Element<surface_t *>(storage, index);
    if (surface == nullptr)
    {
        // A null pointer is written as a null string, distinct from the "F:0" used for a surface
        // that cannot be found.
        SV_PutString(nullptr);
        return;
    }
    char text[32];
    // The fallback is set before the search. A surface that belongs to no sector, for instance one
    // of a side, is therefore saved as the floor of sector 0 after a warning, and does not load as
    // null.
    std::snprintf(text, sizeof(text), "F:0");
    bool found = false;
    // A linear search over the sectors for each saved pointer, comparing addresses and not
    // contents: two surfaces that look alike are still different targets.
    for (int i = 0; i < total_level_sectors && !found; i++)
    {
        if (surface == &level_sectors[i].floor || surface == &level_sectors[i].ceil)
        {
            std::snprintf(text, sizeof(text), "%c:%d",
                          surface == &level_sectors[i].floor ? 'F' : 'C', i);
            found = true;
        }
    }
    if (!found)
        PrintWarning("SaveGameLevelPutSurfPtr: surface %p not found !\n",
                     static_cast<const void *>(surface));
    SV_PutString(text);
}

// Resolves a bare decimal sector number to that sector's own props record. "7" gives the address
// of level_sectors[7].props; a null string gives a null pointer.
void GetPropertiesReference(void *storage, int index)
{
    region_properties_t *&properties = Element<region_properties_t *>(storage, index);
    char *text = SV_GetString();
    properties = nullptr;
    if (text == nullptr)
        return;
    // The number is taken out before the string is freed, as nothing below needs the text. Text
    // without digits counts as sector 0.
    int number = static_cast<int>(std::strtol(text, nullptr, 10));
    SV_FreeString(text);
    if (number < 0 || number >= total_level_sectors)
    {
        PrintWarning("SaveGameSectorGetPropRef: bad sector ref %d\n", number);
        number = 0;
    }
    // As with surfaces, sector 0 can stand in for a bad number only when the level has sectors at
    // all.
    if (total_level_sectors > 0)
        properties = &level_sectors[number].props;
}

// The inverse of GetPropertiesReference: finds the sector whose embedded props has this address
// and writes its index. Only props held inside a sector can be named this way.
void PutPropertiesReference(void *storage, int index)
{
    const region_properties_t *properties = Element<region_properties_t *>(storage, index);
    if (properties == nullptr)
    {
        SV_PutString(nullptr);
        return;
    }
    int found = -1;
    for (int i = 0; i < total_level_sectors && found < 0; i++)
    {
        if (properties == &level_sectors[i].props)
            found = i;
    }
    if (found < 0)
    {
        PrintWarning("SaveGameSectorPutPropRef: properties %p not found !\n",
                     static_cast<const void *>(properties));
        // Unknown properties are saved as sector 0, so after loading the pointer refers to that
        // sector's properties instead of being null.
        found = 0;
    }
    SV_PutString(std::to_string(found).c_str());
}

// Colourmaps are stored by name and looked up again on loading. A null string and "NORMAL" in
// upper or lower case both mean no colourmap, and skip the lookup.
void GetColourmap(void *storage, int index)
{
    const Colourmap *&colourmap = Element<const Colourmap *>(storage, index);
    char *text = SV_GetString();
    colourmap = nullptr;
    if (text != nullptr && strcasecmp(text, "NORMAL") != 0)
        colourmap = colourmaps.FindByName(text);
    SV_FreeString(text);
}

// Writes the name, since the pointer means nothing in another run. No colourmap becomes a null
// string, not "NORMAL"; GetColourmap takes either.
void PutColourmap(void *storage, int index)
{
    const Colourmap *colourmap = Element<const Colourmap *>(storage, index);
    SV_PutString(colourmap != nullptr ? colourmap->name_.c_str() : nullptr);
}

// A generated fog-wall image never reaches the file: the renderer makes a new one.
void PutSurfaceImage(void *storage, int index)
{
    // Steps back from the image member to the surface holding it, to reach its fogwall flag. This
    // putter therefore works only for the image member of a surface_t; on any other field the
    // computed address would be meaningless.
    surface_t *surface = reinterpret_cast<surface_t *>(static_cast<char *>(storage) -
                                                       offsetof(surface_t, image));
    // The image is cleared in the live surface, not in a copy, so saving changes the running level
    // as well as the file.
    if (surface->fogwall)
        surface->image = nullptr;
    SR_LevelPutImage(storage, index);
}

// Reads a 16-bit member from a full integer in the file. Going through the 32-bit getter directly
// would overwrite the two bytes after the member.
void GetShortAsInt(void *storage, int index)
{
    Element<int16_t>(storage, index) = static_cast<int16_t>(SV_GetInt());
}

// Widens with the sign before the unsigned cast: -1 is written as 0xFFFFFFFF, and GetShortAsInt
// narrows it back to -1.
void PutShortAsInt(void *storage, int index)
{
    SV_PutInt(static_cast<uint32_t>(static_cast<int32_t>(Element<int16_t>(storage, index))));
}

// ---- Field tables --------------------------------------------------------------------------

constexpr SaveFieldType kSurfaceType = {kSaveFieldStruct, 0, "surface_t"};
// The name is the same text as in sv_struct_region_properties below, just as kSurfaceType matches
// sv_struct_surface; keep each pair in step.
constexpr SaveFieldType kPropertiesType = {kSaveFieldStruct, 0, "region_properties_t"};

// These six objects exist so that SV_MEMBER can measure member offsets. They hold no level data,
// and the level's records are never copied from them.
surface_t surface_dummy;
region_properties_t properties_dummy;
sector_t sector_dummy;
extrafloor_t extrafloor_dummy;
line_t line_dummy;
side_t side_dummy;

// Gives the member's offset from a sample object. Each table has to pass the dummy of its own
// record type, because the offset is later applied to real records of that type.
#define SV_MEMBER(dummy, member) SaveMemberOffset(dummy, dummy.member)

// Rows for the surface nested in sectors and sides. The image and override_p are pointers, so they
// travel as text; the scroll vectors saved here are what SurfaceScrolls examines after loading.
// The fogwall flag has no row.
SaveField surface_fields[] = {
    {SV_MEMBER(surface_dummy, image), "image", 1, kSaveTypeString, SR_LevelGetImage,
     PutSurfaceImage},
    {SV_MEMBER(surface_dummy, translucency), "translucency", 1, kSaveTypeFloat, SR_GetFloat,
     SR_PutFloat},
    {SV_MEMBER(surface_dummy, offset), "offset", 1, kSaveTypeVec2, SR_GetVec2, SR_PutVec2},
    {SV_MEMBER(surface_dummy, scroll), "scroll", 1, kSaveTypeVec2, SR_GetVec2, SR_PutVec2},
    {SV_MEMBER(surface_dummy, x_mat), "x_mat", 1, kSaveTypeVec2, SR_GetVec2, SR_PutVec2},
    {SV_MEMBER(surface_dummy, y_mat), "y_mat", 1, kSaveTypeVec2, SR_GetVec2, SR_PutVec2},
    {SV_MEMBER(surface_dummy, net_scroll), "net_scroll", 1, kSaveTypeVec2, SR_GetVec2,
     SR_PutVec2},
    {SV_MEMBER(surface_dummy, old_scroll), "old_scroll", 1, kSaveTypeVec2, SR_GetVec2,
     SR_PutVec2},
    {SV_MEMBER(surface_dummy, override_p), "override_p", 1, kSaveTypeString,
     GetPropertiesReference, PutPropertiesReference},
    {},
};

// Rows for the properties embedded in a sector. Other records do not store them again but name the
// sector that owns them, through PutPropertiesReference. The colourmap and special go out as
// strings, and the two yes/no members as integers.
SaveField properties_fields[] = {
    {SV_MEMBER(properties_dummy, lightlevel_i), "lightlevel_i", 1, kSaveTypeInteger, SR_GetInt,
     SR_PutInt},
    {SV_MEMBER(properties_dummy, colourmap), "colourmap", 1, kSaveTypeString, GetColourmap,
     PutColourmap},
    {SV_MEMBER(properties_dummy, type), "type", 1, kSaveTypeInteger, SR_GetInt, SR_PutInt},
    {SV_MEMBER(properties_dummy, special), "special", 1, kSaveTypeString, SR_SectorGetSpecial,
     SR_SectorPutSpecial},
    {SV_MEMBER(properties_dummy, secret_found), "secret_found", 1, kSaveTypeInteger,
     SR_GetBoolean, SR_PutBoolean},
    {SV_MEMBER(properties_dummy, gravity), "gravity", 1, kSaveTypeFloat, SR_GetFloat,
     SR_PutFloat},
    {SV_MEMBER(properties_dummy, friction), "friction", 1, kSaveTypeFloat, SR_GetFloat,
     SR_PutFloat},
    {SV_MEMBER(properties_dummy, viscosity), "viscosity", 1, kSaveTypeFloat, SR_GetFloat,
     SR_PutFloat},
    {SV_MEMBER(properties_dummy, drag), "drag", 1, kSaveTypeFloat, SR_GetFloat, SR_PutFloat},
    {SV_MEMBER(properties_dummy, push), "push", 1, kSaveTypeVec3, SR_GetVec3, SR_PutVec3},
    {SV_MEMBER(properties_dummy, push_constant), "push_constant", 1, kSaveTypeInteger,
     SR_GetBoolean, SR_PutBoolean},
    {SV_MEMBER(properties_dummy, net_push), "net_push", 1, kSaveTypeVec3, SR_GetVec3,
     SR_PutVec3},
    {SV_MEMBER(properties_dummy, old_push), "old_push", 1, kSaveTypeVec3, SR_GetVec3,
     SR_PutVec3},
    {SV_MEMBER(properties_dummy, fog_color), "fog_color", 1, kSaveTypeInteger, SR_GetInt,
     SR_PutInt},
    {SV_MEMBER(properties_dummy, fog_density), "fog_density", 1, kSaveTypeFloat, SR_GetFloat,
     SR_PutFloat},
    {},
};

// The floor, ceiling and props are stored in place as nested structs, while p and the extrafloor
// links are references. floor_move and ceil_move have no rows: FinishSectors sets them from the
// loaded movers. The member extrafloor_used is written under the name "exfloor_used", so changing
// that string changes the file format.
SaveField sector_fields[] = {
    {SV_MEMBER(sector_dummy, floor), "floor", 1, kSurfaceType, GetSubStruct<&sv_struct_surface>,
     PutSubStruct<&sv_struct_surface>},
    {SV_MEMBER(sector_dummy, ceil), "ceil", 1, kSurfaceType, GetSubStruct<&sv_struct_surface>,
     PutSubStruct<&sv_struct_surface>},
    {SV_MEMBER(sector_dummy, f_h), "f_h", 1, kSaveTypeFloat, SR_GetFloat, SR_PutFloat},
    {SV_MEMBER(sector_dummy, c_h), "c_h", 1, kSaveTypeFloat, SR_GetFloat, SR_PutFloat},
    {SV_MEMBER(sector_dummy, i_f_h), "i_f_h", 1, kSaveTypeFloat, SR_GetFloat, SR_PutFloat},
    {SV_MEMBER(sector_dummy, i_c_h), "i_c_h", 1, kSaveTypeFloat, SR_GetFloat, SR_PutFloat},
    {SV_MEMBER(sector_dummy, o_f_h), "o_f_h", 1, kSaveTypeFloat, SR_GetFloat, SR_PutFloat},
    {SV_MEMBER(sector_dummy, o_c_h), "o_c_h", 1, kSaveTypeFloat, SR_GetFloat, SR_PutFloat},
    {SV_MEMBER(sector_dummy, props), "props", 1, kPropertiesType,
     GetSubStruct<&sv_struct_region_properties>, PutSubStruct<&sv_struct_region_properties>},
    {SV_MEMBER(sector_dummy, p), "p", 1, kSaveTypeString, GetPropertiesReference,
     PutPropertiesReference},
    {SV_MEMBER(sector_dummy, extrafloor_used), "exfloor_used", 1, kSaveTypeInteger,
     GetShortAsInt, PutShortAsInt},
    {SV_MEMBER(sector_dummy, control_floors), "control_floors", 1, kSaveIndexExtrafloors,
     SR_ExtrafloorGetIndex, SR_ExtrafloorPutIndex},
    {SV_MEMBER(sector_dummy, sound_player), "sound_player", 1, kSaveTypeInteger, SR_GetInt,
     SR_PutInt},
    {SV_MEMBER(sector_dummy, bottom_ef), "bottom_ef", 1, kSaveIndexExtrafloors,
     SR_ExtrafloorGetIndex, SR_ExtrafloorPutIndex},
    {SV_MEMBER(sector_dummy, top_ef), "top_ef", 1, kSaveIndexExtrafloors, SR_ExtrafloorGetIndex,
     SR_ExtrafloorPutIndex},
    {SV_MEMBER(sector_dummy, bottom_liq), "bottom_liq", 1, kSaveIndexExtrafloors,
     SR_ExtrafloorGetIndex, SR_ExtrafloorPutIndex},
    {SV_MEMBER(sector_dummy, top_liq), "top_liq", 1, kSaveIndexExtrafloors, SR_ExtrafloorGetIndex,
     SR_ExtrafloorPutIndex},
    {SV_MEMBER(sector_dummy, old_stored), "old_stored", 1, kSaveTypeInteger, SR_GetBoolean,
     SR_PutBoolean},
    {},
};

// The top and bottom surfaces belong to sectors and are saved as references such as "F:3". The
// definition pointer has no row; FinishExtrafloors derives it from the special of ef_line, so
// ef_line must be kept.
SaveField extrafloor_fields[] = {
    {SV_MEMBER(extrafloor_dummy, higher), "higher", 1, kSaveIndexExtrafloors,
     SR_ExtrafloorGetIndex, SR_ExtrafloorPutIndex},
    {SV_MEMBER(extrafloor_dummy, lower), "lower", 1, kSaveIndexExtrafloors, SR_ExtrafloorGetIndex,
     SR_ExtrafloorPutIndex},
    {SV_MEMBER(extrafloor_dummy, sector), "sector", 1, kSaveIndexSectors, SR_SectorGetIndex,
     SR_SectorPutIndex},
    {SV_MEMBER(extrafloor_dummy, top_h), "top_h", 1, kSaveTypeFloat, SR_GetFloat, SR_PutFloat},
    {SV_MEMBER(extrafloor_dummy, bottom_h), "bottom_h", 1, kSaveTypeFloat, SR_GetFloat,
     SR_PutFloat},
    {SV_MEMBER(extrafloor_dummy, top), "top", 1, kSaveTypeString, GetSurfaceReference,
     PutSurfaceReference},
    {SV_MEMBER(extrafloor_dummy, bottom), "bottom", 1, kSaveTypeString, GetSurfaceReference,
     PutSurfaceReference},
    {SV_MEMBER(extrafloor_dummy, p), "p", 1, kSaveTypeString, GetPropertiesReference,
     PutPropertiesReference},
    {SV_MEMBER(extrafloor_dummy, ef_line), "ef_line", 1, kSaveIndexLines, SR_LineGetIndex,
     SR_LinePutIndex},
    {SV_MEMBER(extrafloor_dummy, ctrl_next), "ctrl_next", 1, kSaveIndexExtrafloors,
     SR_ExtrafloorGetIndex, SR_ExtrafloorPutIndex},
    {},
};

// Both special and slide_door point at line types and share one getter and putter. The slider_move
// pointer has no row, because FinishLines sets it from the active sliders.
SaveField line_fields[] = {
    {SV_MEMBER(line_dummy, flags), "flags", 1, kSaveTypeInteger, SR_GetInt, SR_PutInt},
    {SV_MEMBER(line_dummy, tag), "tag", 1, kSaveTypeInteger, SR_GetInt, SR_PutInt},
    {SV_MEMBER(line_dummy, arg0), "arg0", 1, kSaveTypeInteger, SR_GetInt, SR_PutInt},
    {SV_MEMBER(line_dummy, count), "count", 1, kSaveTypeInteger, SR_GetInt, SR_PutInt},
    {SV_MEMBER(line_dummy, side), "side", 1, kSaveIndexSides, SR_SideGetIndex, SR_SidePutIndex},
    {SV_MEMBER(line_dummy, special), "special", 1, kSaveTypeString, SR_LineGetSpecial,
     SR_LinePutSpecial},
    {SV_MEMBER(line_dummy, slide_door), "slide_door", 1, kSaveTypeString, SR_LineGetSpecial,
     SR_LinePutSpecial},
    {SV_MEMBER(line_dummy, old_stored), "old_stored", 1, kSaveTypeInteger, SR_GetBoolean,
     SR_PutBoolean},
    {},
};

// A side saves just its three surfaces. Their scroll values decide in FinishLines whether the
// owning line is registered as scrolling again.
SaveField side_fields[] = {
    {SV_MEMBER(side_dummy, top), "top", 1, kSurfaceType, GetSubStruct<&sv_struct_surface>,
     PutSubStruct<&sv_struct_surface>},
    {SV_MEMBER(side_dummy, middle), "middle", 1, kSurfaceType, GetSubStruct<&sv_struct_surface>,
     PutSubStruct<&sv_struct_surface>},
    {SV_MEMBER(side_dummy, bottom), "bottom", 1, kSurfaceType, GetSubStruct<&sv_struct_surface>,
     PutSubStruct<&sv_struct_surface>},
    {},
};

#undef SV_MEMBER

// ---- Arrays --------------------------------------------------------------------------------

// The level records of one kind: counted, fetched (a bad index warns and gives element 0)
// and checked against the file's count.
template <typename Record>
struct LevelRecords
{
    // References to the globals, not copies: base and count change when a level is set up, and the
    // functions below have to see the values current at the time of the call.
    Record *const &base;
    const int &count;
    // Both texts are used as format strings. This one takes the bad index; mismatch takes the
    // file's count first and the level's count second.
    const char *invalid;   // "LOADGAME: Invalid Sector: %d\n"
    const char *mismatch;  // "LOADGAME: SECTOR MISMATCH !  (%d != %d)\n"
};

// This and the three objects after it are template arguments, so they have to be named objects
// with static storage and cannot be built on the fly inside the array definitions.
const LevelRecords<sector_t> kSectorRecords = {level_sectors, total_level_sectors,
                                               "LOADGAME: Invalid Sector: %d\n",
                                               "LOADGAME: SECTOR MISMATCH !  (%d != %d)\n"};
const LevelRecords<extrafloor_t> kExtrafloorRecords = {
    level_extrafloors, total_level_extrafloors, "LOADGAME: Invalid Extrafloor: %d\n",
    "LOADGAME: Extrafloor MISMATCH !  (%d != %d)\n"};
const LevelRecords<line_t> kLineRecords = {level_lines, total_level_lines,
                                           "LOADGAME: Invalid Line: %d\n",
                                           "LOADGAME: LINE MISMATCH !  (%d != %d)\n"};
const LevelRecords<side_t> kSideRecords = {level_sides, total_level_sides,
                                           "LOADGAME: Invalid Side: %d\n",
                                           "LOADGAME: SIDE MISMATCH !  (%d != %d)\n"};

// Passing the record set as a template argument yields an ordinary function without extra
// parameters, which is what the array definitions at the end store. One body thus serves sectors,
// extrafloors, lines and sides.
template <typename Record, const LevelRecords<Record> &Records>
int CountRecords()
{
    return Records.count;
}

// Valid indexes run from 0 to count - 1. With 3 records, index 3 warns and returns record 0, so
// data saved for a record that does not exist lands on the first one.
template <typename Record, const LevelRecords<Record> &Records>
void *GetRecord(int index)
{
    if (index < 0 || index >= Records.count)
    {
        PrintWarning(Records.invalid, index);
        index = 0;
    }
    // An empty array has nothing to stand in; the loader stops at the null.
    return Records.count > 0 ? Records.base + index : nullptr;
}

// The level's arrays already have their size and are not resized here; a different count in the
// file is only reported.
template <typename Record, const LevelRecords<Record> &Records>
void CheckRecordCount(int count)
{
    if (count != Records.count)
        SV_ReportCorrupt(Records.mismatch, count, Records.count);
}

// True when one of the six components of the present, net or old scroll is not zero. A surface
// that merely has a shifted offset does not count as scrolling.
bool SurfaceScrolls(const surface_t &surface)
{
    return surface.scroll[0] != 0 || surface.scroll[1] != 0 || surface.net_scroll[0] != 0 ||
           surface.net_scroll[1] != 0 || surface.old_scroll[0] != 0 || surface.old_scroll[1] != 0;
}

// Accepts null because the callers pass both sides of a line, and a line may lack one.
bool SideScrolls(const side_t *side)
{
    return side != nullptr &&
           (SurfaceScrolls(side->top) || SurfaceScrolls(side->middle) ||
            SurfaceScrolls(side->bottom));
}

// Restores what the line table leaves out: the set of scrolling lines and the links from lines to
// their sliders. The sides and sliders must be loaded first, since the scroll values and
// slider->line are read here.
void FinishLines()
{
    for (int i = 0; i < total_level_lines; i++)
    {
        line_t *line = &level_lines[i];
        // Both sides are joined in one test, so a line that scrolls on both is added once by this
        // loop.
        if (SideScrolls(line->side[0]) || SideScrolls(line->side[1]))
            AddScrollingLine(line);
    }
    for (slider_move_t *slider : ActiveSliders())
    {
        if (slider->line == nullptr)
        {
            SV_ReportCorrupt("LOADGAME: SliderMove without a line\n");
            // Skips the slider, as there is no line to link it from; the remaining sliders are
            // still linked.
            continue;
        }
        // The saved link runs from slider to line; this sets the opposite one.
        slider->line->slider_move = slider;
    }
}

// Gives extrafloors their definition again from the line that made them. The specials of the lines
// must be restored by then, because ef_line->special is read here.
void FinishExtrafloors()
{
    for (int i = 0; i < total_level_extrafloors; i++)
    {
        extrafloor_t *ef = &level_extrafloors[i];
        if (ef->ef_line == nullptr)
            continue;
        const LineType *special = ef->ef_line->special;
        // A line type whose extrafloor part has type 0 describes no extrafloor, so it is treated
        // like a missing special.
        if (special != nullptr && special->ef_.type_ != 0)
        {
            // Points into the line type itself. The extrafloor owns nothing here, and the line
            // type has to outlive it.
            ef->definition = &special->ef_;
            continue;
        }
        PrintWarning("LOADGAME: Missing Extrafloor Special !\n");
        // The extrafloor part of line type 0 stands in, so the pointer is not left as it was.
        ef->definition = &line_types.FindByNumber(0)->ef_;
    }
}

// Rebuilds the sector state that has no row in the table. Heights, surfaces, scrollers and movers
// must all be loaded beforehand. The three loops depend on their order: move pointers are cleared
// first and set from the active movers last.
void FinishSectors()
{
    for (int i = 0; i < total_level_sectors; i++)
    {
        sector_t *sector = &level_sectors[i];
        RecalcSectorGaps(sector);
        PropagateRegionProperties(sector);
        if (SurfaceScrolls(sector->floor) || SurfaceScrolls(sector->ceil))
            AddScrollingSector(sector);
    }
    for (const SectorScroller &scroller : sector_scrollers)
    {
        if (scroller.sector == nullptr)
            continue;
        // Clears both pointers for sectors with a scroller. If this ran after the mover loop, a
        // sector that scrolls and also has a rising floor would lose the link to its floor mover.
        scroller.sector->floor_move = nullptr;
        scroller.sector->ceil_move = nullptr;
    }
    for (const LightFollowsDoor &record : light_follows_door)
    {
        // Only the ceiling pointer is cleared for a door sector; the last loop sets it again if a
        // ceiling mover is active there.
        if (record.door_sector != nullptr)
            record.door_sector->ceil_move = nullptr;
    }
    for (plane_move_t *mover : ActivePlanes())
    {
        if (mover->sector == nullptr)
        {
            SV_ReportCorrupt("LOADGAME: PlaneMove without a sector\n");
            continue;
        }
        // A sector has one slot per plane, so a floor mover and a ceiling mover can coexist. If
        // two movers name the same plane, the later one in the list keeps the slot.
        if (mover->is_ceiling)
            mover->sector->ceil_move = mover;
        else
            mover->sector->floor_move = mover;
    }
}
}  // namespace

// Each definition joins a type name, a four-letter chunk marker and a field table. The names and
// markers go with the file format, so they should stay fixed even if the C++ types are renamed.
SaveStructDef sv_struct_sector = {nullptr, "sector_t", "sect", sector_fields};
SaveStructDef sv_struct_extrafloor = {nullptr, "extrafloor_t", "exfl", extrafloor_fields};
SaveStructDef sv_struct_region_properties = {nullptr, "region_properties_t", "rprp",
                                             properties_fields};
SaveStructDef sv_struct_line = {nullptr, "line_t", "line", line_fields};
SaveStructDef sv_struct_side = {nullptr, "side_t", "side", side_fields};
SaveStructDef sv_struct_surface = {nullptr, "surface_t", "surf", surface_fields};

// The callbacks are the shared templates bound to the sector records, with FinishSectors as the
// last step. The struct, the record type and the record set must belong together, since GetRecord
// hands out an untyped pointer to which the field offsets are applied.
SaveArrayDef sv_array_sectors = {nullptr,
                                 "sectors",
                                 &sv_struct_sector,
                                 true,
                                 true,
                                 CountRecords<sector_t, kSectorRecords>,
                                 GetRecord<sector_t, kSectorRecords>,
                                 CheckRecordCount<sector_t, kSectorRecords>,
                                 FinishSectors};
SaveArrayDef sv_array_extrafloors = {nullptr,
                                     "extrafloors",
                                     &sv_struct_extrafloor,
                                     true,
                                     true,
                                     CountRecords<extrafloor_t, kExtrafloorRecords>,
                                     GetRecord<extrafloor_t, kExtrafloorRecords>,
                                     CheckRecordCount<extrafloor_t, kExtrafloorRecords>,
                                     FinishExtrafloors};
// FinishLines also reads the sides and sliders, so it must not run as soon as the lines alone are
// read.
SaveArrayDef sv_array_lines = {nullptr,
                               "lines",
                               &sv_struct_line,
                               true,
                               true,
                               CountRecords<line_t, kLineRecords>,
                               GetRecord<line_t, kLineRecords>,
                               CheckRecordCount<line_t, kLineRecords>,
                               FinishLines};
// Sides need no finishing step of their own, hence the null at the end: their scrolling is handled
// per line in FinishLines.
SaveArrayDef sv_array_sides = {nullptr,
                               "sides",
                               &sv_struct_side,
                               true,
                               true,
                               CountRecords<side_t, kSideRecords>,
                               GetRecord<side_t, kSideRecords>,
                               CheckRecordCount<side_t, kSideRecords>,
                               nullptr};
