// Savegame tables of the active level specials.

#include "morv/flow/savegame_mover_tables.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "ddf/boom_types.h"
#include "ddf/line_type.h"
#include "ddf/sector_type.h"
#include "kri/message.h"
#include "morv/flow/savegame_chunk.h"
#include "morv/flow/savegame_references.h"
#include "morv/flow/savegame_structures.h"
#include "morv/level/type_lookups.h"
#include "morv/rules/plane_movers.h"
#include "morv/rules/sector_lights.h"
#include "morv/rules/sliding_doors.h"
#include "morv/rules/switches.h"
#include "morv/world/level_records.h"
#include "morv/world/slider_move.h"

namespace
{
// The index steps in units of Value, so Value has to be exactly the type the member was declared
// with. The cast checks nothing, and a wrong type would move by the wrong size and touch
// neighbouring members.
template <typename Value>
Value &Element(void *storage, int index)
{
    return static_cast<Value *>(storage)[index];
}

// Calls visit on every line type, the defined ones first, then the generated ones, until it
// returns true; the type visited last, or null.
template <typename Container, typename Visit>
auto FindType(Container &defined, Container &generated, Visit visit) -> decltype(defined.At(0))
{
    // The visit gets a reference and the caller a pointer, so a match made by comparing member
    // addresses leads straight to the type that owns the member.
    for (auto *type : defined)
        if (visit(*type))
            return type;
    for (auto *type : generated)
        if (visit(*type))
            return type;
    // Reached when no visit returned true. The reference writers test for this null before they
    // read a number from the result.
    return nullptr;
}

// ---- References ----------------------------------------------------------------------------

void GetSlider(void *storage, int index)
{
    // The reader of references looks at text[0] at once, so a null string has to be sorted out
    // here. It stands for a slider without a definition and becomes a null pointer.
    char *text = SV_GetString();
    Element<const SliderDefinition *>(storage, index) =
        text != nullptr ? SV_FindSliderByReference(text) : nullptr;
    // The string belongs to this function and is freed only after the lookup. The pointer stored
    // above leads into a line type, not into the text, so it outlives the string.
    SV_FreeString(text);
}

// Counterpart of GetSlider: an address means nothing in the next run, so the number of the owning
// line type is written instead.
void PutSlider(void *storage, int index)
{
    const SliderDefinition *slider = Element<const SliderDefinition *>(storage, index);
    // The temporary string of SV_SliderReference lives until the end of this statement, long
    // enough for the call. Keeping its c_str() in a variable first would leave a dangling pointer.
    SV_PutString(slider != nullptr ? SV_SliderReference(slider).c_str() : nullptr);
}

// A null text gives a null type; any other goes through SV_FindMoverTypeByReference, which may
// itself give null after reporting a bad text. The member is written in both cases.
void GetMoverType(void *storage, int index)
{
    char *text = SV_GetString();
    Element<const PlaneMoverDefinition *>(storage, index) =
        text != nullptr ? SV_FindMoverTypeByReference(text) : nullptr;
    SV_FreeString(text);
}

// Writes the text GetMoverType takes apart again. A change to the format has to be made in
// SV_MoverTypeReference and SV_FindMoverTypeByReference together.
void PutMoverType(void *storage, int index)
{
    const PlaneMoverDefinition *mover = Element<const PlaneMoverDefinition *>(storage, index);
    SV_PutString(mover != nullptr ? SV_MoverTypeReference(mover).c_str() : nullptr);
}

// Overwrites the default type that CreateLights put into the record, also with null when the text
// is null or refused.
void GetLightType(void *storage, int index)
{
    char *text = SV_GetString();
    Element<const lightdef_c *>(storage, index) =
        text != nullptr ? SV_FindLightTypeByReference(text) : nullptr;
    SV_FreeString(text);
}

// A light without a type is written as a null string, which GetLightType keeps apart from a
// reference that has to be looked up.
void PutLightType(void *storage, int index)
{
    const lightdef_c *light = Element<const lightdef_c *>(storage, index);
    SV_PutString(light != nullptr ? SV_LightTypeReference(light).c_str() : nullptr);
}

// ---- Field tables --------------------------------------------------------------------------

slider_move_t slider_dummy;
// The dummies are there for measuring where a member lies within its struct. They are not put into
// any of the active lists.
plane_move_t plane_dummy;
light_t light_dummy;
button_t button_dummy;

// Naming the real member lets the compiler catch a renamed or removed one. The quoted name beside
// it in each entry is separate text and does not follow such a change.
#define SV_MEMBER(dummy, member) SaveMemberOffset(dummy, dummy.member)

// There is no entry for line_length, because FinishSliders works it out from the line. The struct
// definition gets a bare pointer without a count, so the empty entry has to stay last.
SaveField slider_fields[] = {
    {SV_MEMBER(slider_dummy, info), "info", 1, kSaveTypeString, GetSlider, PutSlider},
    {SV_MEMBER(slider_dummy, line), "line", 1, kSaveIndexLines, SR_LineGetIndex, SR_LinePutIndex},
    {SV_MEMBER(slider_dummy, opening), "opening", 1, kSaveTypeFloat, SR_GetFloat, SR_PutFloat},
    {SV_MEMBER(slider_dummy, target), "target", 1, kSaveTypeFloat, SR_GetFloat, SR_PutFloat},
    {SV_MEMBER(slider_dummy, direction), "direction", 1, kSaveTypeInteger, SR_GetInt, SR_PutInt},
    {SV_MEMBER(slider_dummy, waited), "waited", 1, kSaveTypeInteger, SR_GetInt, SR_PutInt},
    {SV_MEMBER(slider_dummy, sfxstarted), "sfxstarted", 1, kSaveTypeInteger, SR_GetBoolean,
     SR_PutBoolean},
    {SV_MEMBER(slider_dummy, final_open), "final_open", 1, kSaveTypeInteger, SR_GetBoolean,
     SR_PutBoolean},
    {},
};

// Pointers are turned into something that survives a reload: the type into a reference text,
// sector and model into sector indexes, new_image into an image text. The get and put functions of
// an entry must suit the C++ type of its member.
SaveField plane_fields[] = {
    {SV_MEMBER(plane_dummy, type), "type", 1, kSaveTypeString, GetMoverType, PutMoverType},
    {SV_MEMBER(plane_dummy, sector), "sector", 1, kSaveIndexSectors, SR_SectorGetIndex,
     SR_SectorPutIndex},
    {SV_MEMBER(plane_dummy, model), "model", 1, kSaveIndexSectors, SR_SectorGetIndex,
     SR_SectorPutIndex},
    {SV_MEMBER(plane_dummy, is_ceiling), "is_ceiling", 1, kSaveTypeInteger, SR_GetBoolean,
     SR_PutBoolean},
    {SV_MEMBER(plane_dummy, is_elevator), "is_elevator", 1, kSaveTypeInteger, SR_GetBoolean,
     SR_PutBoolean},
    {SV_MEMBER(plane_dummy, startheight), "startheight", 1, kSaveTypeFloat, SR_GetFloat,
     SR_PutFloat},
    {SV_MEMBER(plane_dummy, destheight), "destheight", 1, kSaveTypeFloat, SR_GetFloat,
     SR_PutFloat},
    {SV_MEMBER(plane_dummy, elevheight), "elevheight", 1, kSaveTypeFloat, SR_GetFloat,
     SR_PutFloat},
    {SV_MEMBER(plane_dummy, speed), "speed", 1, kSaveTypeFloat, SR_GetFloat, SR_PutFloat},
    // The member is the crush damage: written as the number itself so that a reloaded
    // crusher hurts as much as before (0 still never crushes).
    {SV_MEMBER(plane_dummy, crush), "crush", 1, kSaveTypeInteger, SR_GetInt, SR_PutInt},
    {SV_MEMBER(plane_dummy, direction), "direction", 1, kSaveTypeInteger, SR_GetInt, SR_PutInt},
    {SV_MEMBER(plane_dummy, olddirection), "olddirection", 1, kSaveTypeInteger, SR_GetInt,
     SR_PutInt},
    {SV_MEMBER(plane_dummy, tag), "tag", 1, kSaveTypeInteger, SR_GetInt, SR_PutInt},
    {SV_MEMBER(plane_dummy, waited), "waited", 1, kSaveTypeInteger, SR_GetInt, SR_PutInt},
    {SV_MEMBER(plane_dummy, sfxstarted), "sfxstarted", 1, kSaveTypeInteger, SR_GetBoolean,
     SR_PutBoolean},
    {SV_MEMBER(plane_dummy, newspecial), "newspecial", 1, kSaveTypeInteger, SR_GetInt, SR_PutInt},
    {SV_MEMBER(plane_dummy, new_image), "new_image", 1, kSaveTypeString, SR_LevelGetImage,
     SR_LevelPutImage},
    {},
};

// The type and sector entries replace the defaults set by CreateLights; the remaining ones are
// plain integers copied as they stand.
SaveField light_fields[] = {
    {SV_MEMBER(light_dummy, type), "type", 1, kSaveTypeString, GetLightType, PutLightType},
    {SV_MEMBER(light_dummy, sector), "sector", 1, kSaveIndexSectors, SR_SectorGetIndex,
     SR_SectorPutIndex},
    {SV_MEMBER(light_dummy, count), "count", 1, kSaveTypeInteger, SR_GetInt, SR_PutInt},
    {SV_MEMBER(light_dummy, minlight), "minlight", 1, kSaveTypeInteger, SR_GetInt, SR_PutInt},
    {SV_MEMBER(light_dummy, maxlight), "maxlight", 1, kSaveTypeInteger, SR_GetInt, SR_PutInt},
    {SV_MEMBER(light_dummy, direction), "direction", 1, kSaveTypeInteger, SR_GetInt, SR_PutInt},
    {SV_MEMBER(light_dummy, fade_count), "fade_count", 1, kSaveTypeInteger, SR_GetInt, SR_PutInt},
    {},
};

// The line goes through the line index functions and the image through the level image functions,
// since both members refer to things outside the button.
SaveField button_fields[] = {
    {SV_MEMBER(button_dummy, line), "line", 1, kSaveIndexLines, SR_LineGetIndex, SR_LinePutIndex},
    {SV_MEMBER(button_dummy, where), "where", 1, kSaveTypeInteger, SR_GetInt, SR_PutInt},
    {SV_MEMBER(button_dummy, bimage), "bimage", 1, kSaveTypeString, SR_LevelGetImage,
     SR_LevelPutImage},
    {SV_MEMBER(button_dummy, btimer), "btimer", 1, kSaveTypeInteger, SR_GetInt, SR_PutInt},
    {},
};

#undef SV_MEMBER

// ---- Arrays --------------------------------------------------------------------------------

int CountSliders()
{
    return static_cast<int>(ActiveSliders().size());
}

// Valid indexes run from 0 to the count less one: with three sliders, 2 is accepted, while 3 and
// -1 are reported as corrupt and give null.
void *FetchSlider(int index)
{
    if (index < 0 || index >= CountSliders())
    {
        SV_ReportCorrupt("LOADGAME: Invalid SliderMove: %d\n", index);
        return nullptr;
    }
    return ActiveSliders()[index];
}

// The old sliders go first, because FetchSlider finds records by their place in the list:
// leftovers from the level set-up would take the places meant for the loaded ones.
void CreateSliders(int count)
{
    DeleteAllSliders();
    for (int i = 0; i < count; i++)
        AddActiveSlider(new slider_move_t);
}

// Has to run after the fields are loaded, as it needs the line of each slider. A line with dx 48
// and dy 64 gives a length of 80; a slider without a line is passed over.
void FinishSliders()
{
    for (slider_move_t *slider : ActiveSliders())
    {
        if (slider->line != nullptr)
            slider->line_length = std::hypot(slider->line->dx, slider->line->dy);
    }
}

int CountPlanes()
{
    return static_cast<int>(ActivePlanes().size());
}

// Same bounds rule as FetchSlider, but over the list of plane movers; an empty list refuses every
// index, 0 included.
void *GetPlane(int index)
{
    if (index < 0 || index >= CountPlanes())
    {
        SV_ReportCorrupt("LOADGAME: Invalid PlaneMove: %d\n", index);
        return nullptr;
    }
    return ActivePlanes()[index];
}

// Makes the records that plane_fields then fills. Nothing is derived from the loaded fields
// afterwards, so this array has no finish routine.
void CreatePlanes(int count)
{
    DeleteAllPlaneMovers();
    for (int i = 0; i < count; i++)
        AddActivePlane(new plane_move_t);
}

int CountLights()
{
    return static_cast<int>(active_lights.size());
}

void *GetLight(int index)
{
    // The test has to come before the step through the container below, since moving an iterator
    // past the end is undefined.
    if (index < 0 || index >= CountLights())
    {
        SV_ReportCorrupt("LOADGAME: Invalid Light: %d\n", index);
        return nullptr;
    }
    // The step is taken with std::next from the beginning, and &* turns the iterator into the
    // plain address that the field functions work on.
    return &*std::next(active_lights.begin(), index);
}

// New lights get a type and a sector before loading, so a record whose file lacks one of these
// fields still holds usable pointers.
void CreateLights(int count)
{
    DestroyAllSectorLights();
    // Relies on sector type 0 being present, since the address of its light record is formed
    // without a test.
    const lightdef_c *light = &sector_types.FindByNumber(0)->light_;
    for (int i = 0; i < count; i++)
    {
        light_t *record = NewLight();
        record->type = light;
        // The first sector of the level serves as the default; a level without sectors has none to
        // offer, hence the null.
        record->sector = total_level_sectors > 0 ? level_sectors : nullptr;
    }
}

int CountButtons()
{
    return static_cast<int>(ButtonList().size());
}

void *GetButton(int index)
{
    std::vector<button_t *> &buttons = ButtonList();
    if (index < 0 || index >= static_cast<int>(buttons.size()))
    {
        PrintWarning("LOADGAME: Invalid Button: %d\n", index);
        index = 0;
    }
    // With an empty list even index 0 names nothing, so null is returned instead of reading beyond
    // the end.
    return buttons.empty() ? nullptr : buttons[index];
}

// Empties the list before adding, so that it holds exactly count buttons and the element numbers
// of the file match the places in the list.
void CreateButtons(int count)
{
    ClearButtons();
    for (int i = 0; i < count; i++)
        ButtonList().push_back(new button_t);
}
}  // namespace

// Finds the owner by address: the definition must be the slider_ member inside a line type, as a
// copy with equal contents would not match. The record of line type 12 gives ":12".
std::string SV_SliderReference(const SliderDefinition *slider)
{
    const LineType *owner = FindType(line_types, generated_line_types,
                                     [slider](const LineType &type)
                                     { return &type.slider_ == slider; });
    if (owner == nullptr)
    {
        PrintWarning("SAVEGAME: could not find sliding door %p !\n",
                      static_cast<const void *>(slider));
        return ":1";
    }
    return ":" + std::to_string(owner->number_);
}

const SliderDefinition *SV_FindSliderByReference(const char *text)
{
    // Only the colon is checked. The number is read from the second character on, so ":12" gives
    // 12, and a colon with no digits after it gives 0.
    if (text[0] != ':')
    {
        SV_ReportCorrupt("SR_SliderGetInfo: invalid special `%s'\n", text);
        return nullptr;
    }
    const LineType *type = P_LookupLineType(static_cast<int>(std::strtol(text + 1, nullptr, 10)));
    // A number without a line type gives null here, unlike the mover and light readers, which fall
    // back to type 0.
    return type != nullptr ? &type->slider_ : nullptr;
}

std::string SV_MoverTypeReference(const PlaneMoverDefinition *mover)
{
    // The place in this array is the number written after "D:", and SV_FindMoverTypeByReference
    // maps 0 to the ring and 1 to the pillar. Swapping the two would make existing files load the
    // wrong mover.
    const LineType *const donuts[2] = {DonutRingLineType(), DonutPillarLineType()};
    char text[64];
    for (int donut = 0; donut < 2; donut++)
    {
        // A donut type that is absent must be skipped before the address of one of its members is
        // formed.
        if (donuts[donut] == nullptr)
            continue;
        if (&donuts[donut]->floor_ == mover || &donuts[donut]->ceiling_ == mover)
        {
            // The ceiling record of the pillar type, for example, becomes "D:C:1". Returning the
            // local buffer is fine, since the result is a std::string copied from it.
            std::snprintf(text, sizeof(text), "D:%c:%d",
                          &donuts[donut]->floor_ == mover ? 'F' : 'C', donut);
            return text;
        }
    }
    // Matches either record of a line type; the comparison with floor_ below then picks the
    // letter. The floor record of line type 36 gives "L:F:36".
    const LineType *line = FindType(
        line_types, generated_line_types, [mover](const LineType &type)
        { return &type.floor_ == mover || &type.ceiling_ == mover; });
    if (line != nullptr)
    {
        std::snprintf(text, sizeof(text), "L:%c:%d", &line->floor_ == mover ? 'F' : 'C',
                      line->number_);
        return text;
    }
    // Tried once no line type owns the record. Since a member belongs to just one object, the
    // order of the searches does not change which owner is found.
    const SectorType *sector = FindType(
        sector_types, generated_sector_types, [mover](const SectorType &type)
        { return &type.floor_ == mover || &type.ceiling_ == mover; });
    if (sector != nullptr)
    {
        std::snprintf(text, sizeof(text), "S:%c:%d", &sector->floor_ == mover ? 'F' : 'C',
                      sector->number_);
        return text;
    }
    PrintWarning("SAVEGAME: could not find moving_plane %p !\n", static_cast<const void *>(mover));
    return "L:C:1";
}

const PlaneMoverDefinition *SV_FindMoverTypeByReference(const char *text)
{
    const size_t length = std::strlen(text);
    // Five characters are the least a reference can have, as in "S:F:7". The length is tested
    // first so that the separators are not looked for beyond the end of a short text.
    if (length < 5 || text[1] != ':' || text[3] != ':')
    {
        SV_ReportCorrupt("SR_PlaneMoveGetType: invalid movestr `%s'\n", text);
        return nullptr;
    }
    // Anything but F is taken as a ceiling from here on, which is why letters other than C are
    // refused right after.
    const bool floor = text[2] == 'F';
    if (!floor && text[2] != 'C')
    {
        SV_ReportCorrupt("SR_PlaneMoveGetType: invalid floortype `%s'\n", text);
        return nullptr;
    }
    // The number starts after the four characters of the prefix: "L:C:120" gives 120. Text without
    // digits gives 0.
    const int number = static_cast<int>(std::strtol(text + 4, nullptr, 10));
    switch (text[0])
    {
        case 'S':
        {
            const SectorType *type = P_LookupSectorType(number);
            // A sector type that is no longer known is replaced by type 0, because the return
            // below forms the address of a member and needs an object.
            if (type == nullptr)
                type = sector_types.FindByNumber(0);
            return floor ? &type->floor_ : &type->ceiling_;
        }
        case 'L':
        {
            const LineType *type = P_LookupLineType(number);
            if (type == nullptr)
                type = line_types.FindByNumber(0);
            return floor ? &type->floor_ : &type->ceiling_;
        }
        case 'D':
        {
            // Only the two built-in donut movers exist; any other number names nothing a
            // mover could run.
            if (number != 0 && number != 1)
            {
                SV_ReportCorrupt("SR_PlaneMoveGetType: invalid movestr `%s'\n", text);
                return nullptr;
            }
            const LineType *type = number == 0 ? DonutRingLineType() : DonutPillarLineType();
            return floor ? &type->floor_ : &type->ceiling_;
        }
        // A report does not leave the function by itself; control drops out of the switch to the
        // shared null below.
        default:
            SV_ReportCorrupt("SR_PlaneMoveGetType: invalid srctype `%s'\n", text);
    }
    return nullptr;
}

std::string SV_LightTypeReference(const lightdef_c *light)
{
    // Line types are asked before sector types, and the letter tells the reader which of the two
    // tables the number belongs to: line type 8 gives "L:8", sector type 8 gives "S:8".
    const LineType *line = FindType(line_types, generated_line_types,
                                    [light](const LineType &type) { return &type.light_ == light; });
    if (line != nullptr)
        return "L:" + std::to_string(line->number_);
    const SectorType *sector =
        FindType(sector_types, generated_sector_types,
                 [light](const SectorType &type) { return &type.light_ == light; });
    if (sector != nullptr)
        return "S:" + std::to_string(sector->number_);
    PrintWarning("SAVEGAME: could not find lightdef_c %p !\n", static_cast<const void *>(light));
    return "S:1";
}

const lightdef_c *SV_FindLightTypeByReference(const char *text)
{
    // The empty text is ruled out first, so text[1] is read only when there is a first character.
    // The prefix is two characters long here, as a light has no floor or ceiling part.
    if (text[0] == 0 || text[1] != ':' || (text[0] != 'S' && text[0] != 'L'))
    {
        SV_ReportCorrupt("SR_LightGetType: invalid lighttype `%s'\n", text);
        return nullptr;
    }
    const int number = static_cast<int>(std::strtol(text + 2, nullptr, 10));
    if (text[0] == 'S')
    {
        const SectorType *type = P_LookupSectorType(number);
        if (type == nullptr)
            type = sector_types.FindByNumber(0);
        return &type->light_;
    }
    // Only the letter L is left at this point, since other letters were refused above and S has
    // returned.
    const LineType *type = P_LookupLineType(number);
    if (type == nullptr)
        type = line_types.FindByNumber(0);
    return &type->light_;
}

// The definitions stand outside the unnamed namespace because the header declares them extern; the
// tables and functions they point to can stay local to this file.
SaveStructDef sv_struct_slider_move = {nullptr, "slider_move_t", "pmov", slider_fields};
SaveStructDef sv_struct_plane_move = {nullptr, "plane_move_t", "pmov", plane_fields};
SaveStructDef sv_struct_light = {nullptr, "light_t", "lite", light_fields};
SaveStructDef sv_struct_button = {nullptr, "button_t", "butn", button_fields};

// The only one of the four arrays with a finish routine, which restores the line length that the
// file does not carry.
SaveArrayDef sv_array_active_sliders = {
    nullptr,      "active_sliders", &sv_struct_slider_move, true,         true,
    CountSliders, FetchSlider,      CreateSliders,          FinishSliders};
SaveArrayDef sv_array_plane_movers = {nullptr,     "plane_movers", &sv_struct_plane_move,
                                      true,        true,           CountPlanes,
                                      GetPlane,    CreatePlanes,   nullptr};
SaveArrayDef sv_array_lights = {nullptr,     "lights",  &sv_struct_light, true,   true,
                                CountLights, GetLight,  CreateLights,     nullptr};
SaveArrayDef sv_array_buttonlist = {nullptr,      "buttonlist",  &sv_struct_button, true,   true,
                                    CountButtons, GetButton,     CreateButtons,     nullptr};
