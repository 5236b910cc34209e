// Line types: the record, the container, the lines.ddf reader and the clean-up pass.

#include "ddf/line_type.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "ddf/colourmap.h"
#include "ddf/command_table.h"
#include "ddf/keyword_bits.h"
#include "ddf/reader.h"
#include "ddf/sound.h"
#include "ddf/thing_container.h"

// The reader looks an entry up here by number and appends it when it is new, so each number read
// through StartEntry has one record, and a later entry with the same number changes that record in
// place.
LineTypeContainer line_types;
// Null until DDFLinetypeInit has run. The default record is held apart from line_types, so
// ClearAll does not remove it and the clean-up loop does not visit it.
LineType *default_line_type = nullptr;

namespace
{
std::unique_ptr<LineType> default_line_type_holder;  // frees the default at exit
// The bit pattern of the float that marks a value as not given. It is kept as bits because
// DDFIsUnsetFloat compares bit patterns, with kUnsetFloatSteps as the distance allowed on either
// side.
constexpr uint32_t kUnsetFloatBits = 0x404B928D;
constexpr int32_t kUnsetFloatSteps = 4;
// Both limits are themselves allowed values: CheckPhysics changes a friction below this one or a
// viscosity above the next, and leaves an equal one alone.
constexpr float kLowestFriction = 0.05f;
constexpr float kHighestViscosity = 0.95f;
constexpr int32_t kCrushDamage = 10;

// Scroll directions of SCROLL: bit 1 vertical, bit 2 upwards, bit 4 horizontal, bit 8
// leftwards.
enum ScrollDirection : int32_t
{
    kScrollVertical = 1,
    kScrollUpwards = 2,
    kScrollHorizontal = 4,
    kScrollLeftwards = 8,
};

// UP and LEFT carry two bits each, an axis and a sign on it, while DOWN and RIGHT are the bare
// axis. UP is 1 + 2 = 3 and LEFT is 4 + 8 = 12, so one direction of each axis can be joined
// without a clash.
const DDFSpecialFlag kScrollDirections[] = {
    {"NONE", 0, false},
    {"UP", kScrollVertical | kScrollUpwards, false},
    {"DOWN", kScrollVertical, false},
    {"LEFT", kScrollHorizontal | kScrollLeftwards, false},
    {"RIGHT", kScrollHorizontal, false},
    {nullptr, 0, false},
};

// These values are stored whole, not joined: a line type has one trigger kind.
const DDFSpecialFlag kTriggerTypes[] = {
    {"WALK", kLineTriggerWalkable, false},
    {"PUSH", kLineTriggerPushable, false},
    {"SHOOT", kLineTriggerShootable, false},
    {"MANUAL", kLineTriggerManual, false},
    {nullptr, 0, false},
};

// MISSILE is a known word with no bits, so it is accepted without a report and changes nothing in
// the set.
const DDFSpecialFlag kActivators[] = {
    {"PLAYER", kLineActivatorPlayer, false},
    {"MONSTER", kLineActivatorMonster, false},
    {"OTHER", kLineActivatorOther, false},
    {"NOBOT", kLineActivatorNoBot, false},
    {"MISSILE", 0, false},
    {nullptr, 0, false},
};

// REQUIRES_ALL joins the all-required bit to the cards and skulls. Because of that bit,
// DDFLineGetKeys skips later keys that have no '+'.
const DDFSpecialFlag kKeyNames[] = {
    {"NONE", 0x0000, false},
    {"BLUE_CARD", kKeysBlueCard, false},
    {"YELLOW_CARD", kKeysYellowCard, false},
    {"RED_CARD", kKeysRedCard, false},
    {"BLUE_SKULL", kKeysBlueSkull, false},
    {"YELLOW_SKULL", kKeysYellowSkull, false},
    {"RED_SKULL", kKeysRedSkull, false},
    {"GREEN_CARD", kKeysGreenCard, false},
    {"GREEN_SKULL", kKeysGreenSkull, false},
    {"GOLD_KEY", kKeysGoldKey, false},
    {"SILVER_KEY", kKeysSilverKey, false},
    {"BRASS_KEY", kKeysBrassKey, false},
    {"COPPER_KEY", kKeysCopperKey, false},
    {"STEEL_KEY", kKeysSteelKey, false},
    {"WOODEN_KEY", kKeysWoodenKey, false},
    {"FIRE_KEY", kKeysFireKey, false},
    {"WATER_KEY", kKeysWaterKey, false},
    {"REQUIRES_ALL", kKeysAllRequired | kKeysDoomCardsAndSkulls, false},
    {nullptr, 0, false},
};

// THIN, THICK and LIQUID are the rows that spell out the Present bit, which CheckExtraFloor
// demands of a finished entry. The other words refine a kind and are meant to be given along with
// one of these three.
const DDFSpecialFlag kExtraFloorTypes[] = {
    {"THIN", kExtraFloorTypePresent, false},
    {"THICK", kExtraFloorTypePresent | kExtraFloorTypeThick, false},
    {"LIQUID", kExtraFloorTypePresent | kExtraFloorTypeLiquid, false},
    {"SEE_THROUGH", kExtraFloorTypeSeeThrough, false},
    {"WATER", kExtraFloorTypeWater, false},
    {"SHADE", kExtraFloorTypeNoShade, true},
    {"FLOODER", kExtraFloorTypeFlooder, false},
    {"SIDE_UPPER", kExtraFloorTypeSideUpper, false},
    {"SIDE_LOWER", kExtraFloorTypeSideLower, false},
    {"SIDE_MIDY", kExtraFloorTypeSideMidY, false},
    {"BOOMTEX", kExtraFloorTypeBoomTex, false},
    {"FALL_THROUGH", kExtraFloorTypeFallThrough, false},
    {"SHOOT_THROUGH", 0, false},
    {nullptr, 0, false},
};

const DDFSpecialFlag kExtraFloorControls[] = {
    {"NONE", kExtraFloorControlNone, false},
    {"REMOVE", kExtraFloorControlRemove, false},
    {nullptr, 0, false},
};

const DDFSpecialFlag kLineSpecials[] = {
    {"MUST_REACH", kLineSpecialMustReach, false},
    {"SWITCH_SEPARATE", kLineSpecialSwitchSeparate, false},
    {"BACK_SECTOR", kLineSpecialBackSector, false},
    {nullptr, 0, false},
};

// ALL_SAME and PRESERVE are not the same mix: ALL_SAME holds relative, height, speed and offset
// but no direction, while PRESERVE holds direction, speed and height but neither relative nor
// offset.
const DDFSpecialFlag kTeleportSpecials[] = {
    {"RELATIVE", kTeleportSpecialRelative, false},
    {"SAME_HEIGHT", kTeleportSpecialSameHeight, false},
    {"SAME_SPEED", kTeleportSpecialSameSpeed, false},
    {"SAME_OFFSET", kTeleportSpecialSameOffset, false},
    {"ALL_SAME",
     kTeleportSpecialRelative | kTeleportSpecialSameHeight | kTeleportSpecialSameSpeed |
         kTeleportSpecialSameOffset,
     false},
    {"LINE", kTeleportSpecialLine, false},
    {"FLIPPED", kTeleportSpecialFlipped, false},
    {"SILENT", kTeleportSpecialSilent, false},
    {"SAME_DIR", kTeleportSpecialSameDirection, false},
    {"ROTATE", kTeleportSpecialRotate, false},
    {"PRESERVE",
     kTeleportSpecialSameDirection | kTeleportSpecialSameSpeed | kTeleportSpecialSameHeight, false},
    {nullptr, 0, false},
};

// Serves both SCROLL_PARTS and LINE_PARTS, which share one parser, so a row added here is accepted
// by both commands.
const DDFSpecialFlag kLineParts[] = {
    {"RIGHT_UPPER", kLinePartRightUpper, false},
    {"RIGHT_MIDDLE", kLinePartRightMiddle, false},
    {"RIGHT_LOWER", kLinePartRightLower, false},
    {"RIGHT", kLinePartRight, false},
    {"LEFT_UPPER", kLinePartLeftUpper, false},
    {"LEFT_MIDDLE", kLinePartLeftMiddle, false},
    {"LEFT_LOWER", kLinePartLeftLower, false},
    {"LEFT", kLinePartLeft, false},
    {"LEFT_REVERSE_X", kLinePartLeftReverseX, false},
    {"LEFT_REVERSE_Y", kLinePartLeftReverseY, false},
    {nullptr, 0, false},
};

// Two spellings of the centre door give the same value. The row with a null name ends the table,
// as in the other tables here.
const DDFSpecialFlag kSlidingDoorTypes[] = {
    {"NONE", kSlidingDoorNone, false},     {"LEFT", kSlidingDoorLeft, false},
    {"RIGHT", kSlidingDoorRight, false},   {"CENTER", kSlidingDoorCenter, false},
    {"CENTRE", kSlidingDoorCenter, false}, {nullptr, 0, false},
};

const DDFSpecialFlag kLineEffects[] = {
    {"TRANSLUCENT", kLineEffectTranslucency, false},
    {"VECTOR_SCROLL", kLineEffectVectorScroll, false},
    {"OFFSET_SCROLL", kLineEffectOffsetScroll, false},
    {"SCALE_TEX", kLineEffectScale, false},
    {"SKEW_TEX", kLineEffectSkew, false},
    {"LIGHT_WALL", kLineEffectLightWall, false},
    {"UNBLOCK_THINGS", kLineEffectUnblockThings, false},
    {"BLOCK_SHOTS", kLineEffectBlockShots, false},
    {"BLOCK_SIGHT", kLineEffectBlockSight, false},
    {"SKY_TRANSFER", kLineEffectSkyTransfer, false},
    {"TAGGED_OFFSET_SCROLL", kLineEffectTaggedOffsetScroll, false},
    {"BLOCK_LAND_MONSTERS", kLineEffectBlockGroundedMonsters, false},
    {"BLOCK_PLAYERS", kLineEffectBlockPlayers, false},
    {"STRETCH_TEX_WIDTH", kLineEffectStretchWidth, false},
    {"STRETCH_TEX_HEIGHT", kLineEffectStretchHeight, false},
    {"FLIP_SKY", kLineEffectFlipSky, false},
    {nullptr, 0, false},
};

const DDFSpecialFlag kScrollTypes[] = {
    {"DISPLACE", kScrollTypeDisplace, false},
    {"ACCEL", kScrollTypeAccel, false},
    {nullptr, 0, false},
};

const DDFSpecialFlag kSectorEffects[] = {
    {"LIGHT_FLOOR", kSectorEffectLightFloor, false},
    {"LIGHT_CEILING", kSectorEffectLightCeiling, false},
    {"SCROLL_FLOOR", kSectorEffectScrollFloor, false},
    {"SCROLL_CEILING", kSectorEffectScrollCeiling, false},
    {"PUSH_THINGS", kSectorEffectPushThings, false},
    {"SET_FRICTION", kSectorEffectSetFriction, false},
    {"WIND_FORCE", kSectorEffectWindForce, false},
    {"CURRENT_FORCE", kSectorEffectCurrentForce, false},
    {"POINT_FORCE", kSectorEffectPointForce, false},
    {"RESET_FLOOR", kSectorEffectResetFloor, false},
    {"RESET_CEILING", kSectorEffectResetCeiling, false},
    {"ALIGN_FLOOR", kSectorEffectAlignFloor, false},
    {"ALIGN_CEILING", kSectorEffectAlignCeiling, false},
    {"SCALE_FLOOR", kSectorEffectScaleFloor, false},
    {"SCALE_CEILING", kSectorEffectScaleCeiling, false},
    {"BOOM_HEIGHTS", kSectorEffectBoomHeights, false},
    {nullptr, 0, false},
};

const DDFSpecialFlag kPortalEffects[] = {
    {"STANDARD", kPortalEffectStandard, false},
    {"MIRROR", kPortalEffectMirror, false},
    {"CAMERA", kPortalEffectCamera, false},
    {nullptr, 0, false},
};

const DDFSpecialFlag kSlopeTypes[] = {
    {"FAKE_FLOOR", kSlopeTypeFakeFloor, false},
    {"FAKE_CEILING", kSlopeTypeFakeCeiling, false},
    {nullptr, 0, false},
};

const DDFCommand kSliderCommands[] = {
    {"TYPE", DDFLineGetSlideType, DDF_MEMBER(SliderDefinition, type_), nullptr},
    {"SPEED", DDFMainGetFloat, DDF_MEMBER(SliderDefinition, speed_), nullptr},
    {"PAUSE_TIME", DDFMainGetTime, DDF_MEMBER(SliderDefinition, pause_time_), nullptr},
    {"SEE_THROUGH", DDFMainGetBoolean, DDF_MEMBER(SliderDefinition, see_through_), nullptr},
    {"DISTANCE", DDFMainGetPercent, DDF_MEMBER(SliderDefinition, distance_), nullptr},
    {"SFX_START", DDFMainLookupSound, DDF_MEMBER(SliderDefinition, sfx_start_), nullptr},
    {"SFX_OPEN", DDFMainLookupSound, DDF_MEMBER(SliderDefinition, sfx_open_), nullptr},
    {"SFX_CLOSE", DDFMainLookupSound, DDF_MEMBER(SliderDefinition, sfx_close_), nullptr},
    {"SFX_STOP", DDFMainLookupSound, DDF_MEMBER(SliderDefinition, sfx_stop_), nullptr},
    {nullptr, nullptr, nullptr, nullptr},
};

const DDFCommand kLadderCommands[] = {
    {"HEIGHT", DDFMainGetFloat, DDF_MEMBER(LadderDefinition, height_), nullptr},
    {nullptr, nullptr, nullptr, nullptr},
};

// Short forms for the table below, undefined right after it.
#define LINE_MEMBER(member) DDF_MEMBER(LineType, member)
#define LINE_SUB_MEMBER(sub, member) DDF_NESTED_MEMBER(LineType, sub, member)

// Rows with a leading '*' have no parser of their own; they name a nested record and the command
// table for its fields. TRANSLUCENCY and EXTRAFLOOR_TRANSLUCENCY are two names for one member.
// TEMPLATE, SECSPECIAL, CRUSH, SCROLL and SCROLLING_SPEED are absent because DDFLinetypeParseField
// handles them before it turns to this table.
const DDFCommand kLineCommands[] = {
    {"*FLOOR", nullptr, LINE_MEMBER(floor_), ddf_plane_mover_commands},
    {"*CEILING", nullptr, LINE_MEMBER(ceiling_), ddf_plane_mover_commands},
    {"*SLIDER", nullptr, LINE_MEMBER(slider_), kSliderCommands},
    {"*LADDER", nullptr, LINE_MEMBER(ladder_), kLadderCommands},
    {"NEWTRIGGER", DDFMainGetInteger, LINE_MEMBER(new_trigger_), nullptr},
    {"ACTIVATORS", DDFLineGetActivatorSet, LINE_MEMBER(activators_), nullptr},
    {"TYPE", DDFLineGetTriggerKind, LINE_MEMBER(trigger_type_), nullptr},
    {"KEYS", DDFLineGetKeys, LINE_MEMBER(keys_), nullptr},
    {"FAILED_MESSAGE", DDFMainGetString, LINE_MEMBER(failed_message_), nullptr},
    {"FAILED_SFX", DDFMainLookupSound, LINE_MEMBER(failed_sfx_), nullptr},
    {"COUNT", DDFMainGetInteger, LINE_MEMBER(count_), nullptr},
    {"DONUT", DDFMainGetBoolean, LINE_SUB_MEMBER(donut_, enabled_), nullptr},
    {"DONUT_IN_SFX", DDFMainLookupSound, LINE_SUB_MEMBER(donut_, in_sfx_), nullptr},
    {"DONUT_IN_SFXSTOP", DDFMainLookupSound, LINE_SUB_MEMBER(donut_, in_sfx_stop_), nullptr},
    {"DONUT_OUT_SFX", DDFMainLookupSound, LINE_SUB_MEMBER(donut_, out_sfx_), nullptr},
    {"DONUT_OUT_SFXSTOP", DDFMainLookupSound, LINE_SUB_MEMBER(donut_, out_sfx_stop_), nullptr},
    {"TELEPORT", DDFMainGetBoolean, LINE_SUB_MEMBER(teleport_, teleport_), nullptr},
    {"TELEPORT_DELAY", DDFMainGetTime, LINE_SUB_MEMBER(teleport_, delay_), nullptr},
    {"TELEIN_EFFECTOBJ", DDFMainGetString, LINE_SUB_MEMBER(teleport_, in_effect_name_), nullptr},
    {"TELEOUT_EFFECTOBJ", DDFMainGetString, LINE_SUB_MEMBER(teleport_, out_effect_name_), nullptr},
    {"TELEPORT_SPECIAL", DDFLineGetTeleportSpecial, LINE_SUB_MEMBER(teleport_, special_), nullptr},
    {"LIGHT_TYPE", DDFSectorGetLightKind, LINE_SUB_MEMBER(light_, type_), nullptr},
    {"LIGHT_LEVEL", DDFMainGetInteger, LINE_SUB_MEMBER(light_, level_), nullptr},
    {"LIGHT_DARK_TIME", DDFMainGetTime, LINE_SUB_MEMBER(light_, dark_time_), nullptr},
    {"LIGHT_BRIGHT_TIME", DDFMainGetTime, LINE_SUB_MEMBER(light_, bright_time_), nullptr},
    {"LIGHT_CHANCE", DDFMainGetPercent, LINE_SUB_MEMBER(light_, chance_), nullptr},
    {"LIGHT_SYNC", DDFMainGetTime, LINE_SUB_MEMBER(light_, sync_), nullptr},
    {"LIGHT_STEP", DDFMainGetInteger, LINE_SUB_MEMBER(light_, step_), nullptr},
    {"EXIT", DDFSectorGetExitKind, LINE_MEMBER(exit_), nullptr},
    {"HUB_EXIT", DDFMainGetInteger, LINE_MEMBER(hub_exit_), nullptr},
    {"SCROLL_XSPEED", DDFMainGetFloat, LINE_MEMBER(scroll_x_speed_), nullptr},
    {"SCROLL_YSPEED", DDFMainGetFloat, LINE_MEMBER(scroll_y_speed_), nullptr},
    {"SCROLL_PARTS", DDFLineGetScrollPart, LINE_MEMBER(scroll_parts_), nullptr},
    {"USE_COLOURMAP", DDFMainGetColourmap, LINE_MEMBER(use_colourmap_), nullptr},
    {"GRAVITY", DDFMainGetFloat, LINE_MEMBER(gravity_), nullptr},
    {"FRICTION", DDFMainGetFloat, LINE_MEMBER(friction_), nullptr},
    {"VISCOSITY", DDFMainGetFloat, LINE_MEMBER(viscosity_), nullptr},
    {"DRAG", DDFMainGetFloat, LINE_MEMBER(drag_), nullptr},
    {"AMBIENT_SOUND", DDFMainLookupSound, LINE_MEMBER(ambient_sfx_), nullptr},
    {"ACTIVATE_SOUND", DDFMainLookupSound, LINE_MEMBER(activate_sfx_), nullptr},
    {"MUSIC", DDFMainGetInteger, LINE_MEMBER(music_), nullptr},
    {"AUTO", DDFMainGetBoolean, LINE_MEMBER(auto_), nullptr},
    {"SINGLESIDED", DDFMainGetBoolean, LINE_MEMBER(single_sided_), nullptr},
    {"EXTRAFLOOR_TYPE", DDFLineGetExtrafloorFlags, LINE_SUB_MEMBER(ef_, type_), nullptr},
    {"EXTRAFLOOR_CONTROL", DDFLineGetExtrafloorControl, LINE_SUB_MEMBER(ef_, control_), nullptr},
    {"TRANSLUCENCY", DDFMainGetPercent, LINE_MEMBER(translucency_), nullptr},
    {"WHEN_APPEAR", DDFReadWhenAppear, LINE_MEMBER(appear_), nullptr},
    {"SPECIAL", DDFLineGetLineSpecials, LINE_MEMBER(special_flags_), nullptr},
    {"RADIUS_TRIGGER", DDFLineGetRadTrig, LINE_MEMBER(radius_trigger_), nullptr},
    {"LINE_EFFECT", DDFLineGetLineEffectFlags, LINE_MEMBER(line_effect_), nullptr},
    {"SCROLL_TYPE", DDFLineGetScrollFlags, LINE_MEMBER(scroll_type_), nullptr},
    {"LINE_PARTS", DDFLineGetScrollPart, LINE_MEMBER(line_parts_), nullptr},
    {"SECTOR_EFFECT", DDFLineGetSectorEffectFlags, LINE_MEMBER(sector_effect_), nullptr},
    {"PORTAL_TYPE", DDFLineGetPortalFlags, LINE_MEMBER(portal_effect_), nullptr},
    {"SLOPE_TYPE", DDFLineGetSlopeFlags, LINE_MEMBER(slope_type_), nullptr},
    {"COLOUR", DDFMainGetRGB, LINE_MEMBER(fx_colour_), nullptr},
    {"EXTRAFLOOR_TRANSLUCENCY", DDFMainGetPercent, LINE_MEMBER(translucency_), nullptr},
    {"EFFECT_OBJECT", DDFMainGetString, LINE_MEMBER(effect_object_name_), nullptr},
    {"GLASS", DDFMainGetBoolean, LINE_MEMBER(glass_), nullptr},
    {"BROKEN_TEXTURE", DDFMainGetLumpName, LINE_MEMBER(broken_texture_), nullptr},
    {nullptr, nullptr, nullptr, nullptr},
};

#undef LINE_MEMBER
#undef LINE_SUB_MEMBER

// The entry being read, and the scroll direction and speed of its SCROLL and
// SCROLLING_SPEED commands (they belong to the reader, not to the line type).
LineType *current_line = nullptr;
// The two are kept aside until the entry ends, so SCROLL and SCROLLING_SPEED may come in either
// order and a TEMPLATE between them does not wipe them.
int32_t scroll_direction = 0;
float scroll_speed = 1.0f;

// The row of a word, searching the table from its last row to its first; false when none.
bool FindWordFromLast(const char *word, const DDFSpecialFlag *table, int32_t *value)
{
    // Counts the rows before the null name, as the table carries no length and the search has to
    // begin at its end.
    int count = 0;
    while (table[count].name != nullptr)
        count++;
    // Going backwards makes the later of two matching rows win. When nothing matches, the value is
    // left untouched, and DDFLineGetTriggerKind relies on that to keep the earlier trigger.
    for (int row = count - 1; row >= 0; row--)
    {
        const char *name = table[row].name;
        if (name[0] == '!')
            name++;
        if (DDFLooseCompare(name, word) == 0)
        {
            *value = static_cast<int32_t>(table[row].flags);
            return true;
        }
    }
    return false;
}

// A keyword of a bit set with the ENABLE_/NO_/NOT_/DISABLE_ forms; "NONE" empties the set
// when `none_empties` is set.
void ReadFlagSet(const char *contents, void *storage, const DDFSpecialFlag *table,
                 const char *message, bool none_empties)
{
    int32_t *bits = static_cast<int32_t *>(storage);
    // NONE is caught before the table is searched, because most sets have no row for it and it has
    // to clear bits, which joining a zero could not do.
    if (none_empties && DDFLooseCompare(contents, "NONE") == 0)
    {
        *bits = 0;
        return;
    }
    // Works on the bits already stored, so keywords build on earlier ones, on a template's or on
    // those of an extended entry.
    if (!DDFApplyKeywordBits(contents, table, bits, true))
        DDFReportProblem(message, contents);
}

// A keyword whose value is stored whole.
void ReadWord(const char *contents, void *storage, const DDFSpecialFlag *table, const char *message)
{
    if (!DDFLookupWord(contents, table, static_cast<int32_t *>(storage)))
        DDFReportProblem(message, contents);
}

// Leaves current_line pointing at the record that the parse and finish callbacks then fill. A
// known number is reused, a new one is created, and extending a number that does not exist is an
// error.
void DDFLinetypeStartEntry(const char *name, bool extend)
{
    int32_t number = 0;
    if (!DDFReadEntryNumber(name, &number))
        DDFError("Bad linetype number in lines.ddf: %s\n", name);

    // This state outlives an entry. Without the reset, a line type with SCROLL=UP would leave 3
    // behind and the next entry would scroll upwards too.
    scroll_direction = 0;
    scroll_speed = 1.0f;

    current_line = line_types.Lookup(number);
    if (current_line != nullptr)
    {
        // A plain redefinition starts again from the defaults but keeps the same object, so
        // pointers to it stay valid. An extending entry skips this and adds to what is there.
        if (!extend)
            current_line->SetDefaults();
        return;
    }
    if (extend)
        DDFError("Unknown linetype to extend: %s\n", name);
    current_line = new LineType;
    // The number is the key that Lookup finds the record by, so it is set before the record joins
    // the container.
    current_line->number_ = number;
    line_types.Append(current_line);
}

void CopyTemplate(const char *contents)
{
    int32_t number = 0;
    if (!DDFReadEntryNumber(contents, &number))
        DDFError("Bad linetype number for template: %s\n", contents);
    const LineType *source = line_types.Lookup(number);
    // A line type may not be its own template. Both cases must stop here, since the copy below
    // dereferences the source.
    if (source == nullptr || source == current_line)
        DDFError("Unknown linetype template: '%s'\n", contents);
    // Replaces every field but the number, so commands that came earlier in the entry are lost.
    // TEMPLATE belongs first, apart from the scroll direction and speed, which are held outside
    // the record.
    current_line->CopyDetail(*source);
}

// The words with special handling are tested first; whatever is left goes to kLineCommands, and a
// word unknown there is reported and skipped.
void DDFLinetypeParseField(const char *field, const char *contents, int index, bool is_last)
{
    (void)index;
    (void)is_last;
    if (DDFLooseCompare(field, "TEMPLATE") == 0)
    {
        CopyTemplate(contents);
        return;
    }
    // Accepted and ignored, so texts that still use it do not raise an unknown command report.
    if (DDFLooseCompare(field, "SECSPECIAL") == 0)
        return;
    if (DDFLooseCompare(field, "CRUSH") == 0)
    {
        // The contents are not looked at: the command itself sets the damage of both planes to 10.
        // A crush damage set earlier in the entry for either plane is replaced.
        current_line->floor_.crush_damage_ = kCrushDamage;
        current_line->ceiling_.crush_damage_ = kCrushDamage;
        return;
    }
    if (DDFLooseCompare(field, "SCROLL") == 0)
    {
        // Directions add up over several SCROLL commands. UP then LEFT gives 3 | 12 = 15, a
        // diagonal scroll, while UP then DOWN gives 3 | 1 = 3 and remains upwards. NONE adds 0 and
        // takes nothing back.
        int32_t direction = 0;
        if (DDFLookupWord(contents, kScrollDirections, &direction))
            scroll_direction |= direction;
        else
            DDFReportProblem("Unknown scroll direction %s\n", contents);
        return;
    }
    if (DDFLooseCompare(field, "SCROLLING_SPEED") == 0)
    {
        // Text that does not begin with a number gives 0, which makes the SCROLL direction a speed
        // of 0.
        scroll_speed = static_cast<float>(std::strtod(contents, nullptr));
        return;
    }
    if (!DDFParseCommand(kLineCommands, field, contents, current_line))
        DDFReportProblem("Unknown lines.ddf command: %s\n", field);
}

// An extrafloor needs a kind, and a flooder must be shaded.
void CheckExtraFloor(LineType &line)
{
    if (line.ef_.type_ == 0)
        return;
    // Done before the kind is checked, so an entry whose type is reset to 0 below has lost its
    // AUTO setting as well.
    line.auto_ = false;
    const int32_t flooder_and_no_shade = kExtraFloorTypeFlooder | kExtraFloorTypeNoShade;
    // Compares with both bits, since either one alone is allowed. When the two meet, the flooder
    // bit is dropped and the rest of the type is kept.
    if ((line.ef_.type_ & flooder_and_no_shade) == flooder_and_no_shade)
    {
        DDFReportProblem("FLOODER and NOSHADE tags cannot be used together.\n");
        line.ef_.type_ &= ~kExtraFloorTypeFlooder;
    }
    // A type made only of refining words has no kind to refine, so the whole type goes back to 0,
    // which the first test of this function treats as no extrafloor.
    if ((line.ef_.type_ & kExtraFloorTypePresent) == 0)
    {
        DDFReportProblem("Extrafloor type missing THIN, THICK or LIQUID.\n");
        line.ef_.type_ = 0;
    }
}

// Friction and viscosity that would stop all movement are pulled back into range.
void CheckPhysics(LineType &line)
{
    // The unset test comes first so that a value nobody gave keeps its marker and is not judged as
    // a real one. A friction of 0.02 becomes 0.05; a negative one is not taken for the marker and
    // is raised as well.
    if (!DDFIsUnsetFloat(line.friction_) && line.friction_ < kLowestFriction)
    {
        DDFReportProblem("Friction value too low (%1.2f), it would prevent all movement.\n",
                         line.friction_);
        line.friction_ = kLowestFriction;
    }
    // The mirror case with an upper limit: a viscosity of 1.0 becomes 0.95, and an unset one
    // passes through.
    if (!DDFIsUnsetFloat(line.viscosity_) && line.viscosity_ > kHighestViscosity)
    {
        DDFReportProblem("Viscosity value too high (%1.2f), it would prevent all movement.\n",
                         line.viscosity_);
        line.viscosity_ = kHighestViscosity;
    }
}

// Settles what depends on several commands, which can only be known once the whole entry has been
// read.
void DDFLinetypeFinishEntry()
{
    LineType &line = *current_line;
    // Up and left are positive speeds, down and right negative. With SCROLLING_SPEED=2, DOWN gives
    // a y speed of -2 and LEFT an x speed of 2. An axis without a direction is not written, so
    // SCROLL_XSPEED or SCROLL_YSPEED stands there; on an axis with one, SCROLL wins whatever the
    // order.
    if (scroll_direction & kScrollVertical)
        line.scroll_y_speed_ = (scroll_direction & kScrollUpwards) ? scroll_speed : -scroll_speed;
    if (scroll_direction & kScrollHorizontal)
        line.scroll_x_speed_ = (scroll_direction & kScrollLeftwards) ? scroll_speed : -scroll_speed;
    // A count of 0 is turned into -1, so no entry leaves the reader with a count of 0.
    if (line.count_ == 0)
        line.count_ = -1;
    // A hub exit above 0 overrides whatever EXIT chose, in either order.
    if (line.hub_exit_ > 0)
        line.exit_ = kExitTypeHub;
    CheckExtraFloor(line);
    CheckPhysics(line);
}

void DDFLinetypeClearAll()
{
    line_types.Reset();
    // Cleared with the container so that it does not go on pointing at a removed record.
    current_line = nullptr;
}

// The thing of a name (fatal when no thing has it, unless lax); null for no name.
const MapObjectDefinition *FindEffectThing(const std::string &name)
{
    if (name.empty())
        return nullptr;
    return mapobject_definitions.FindByName(name.c_str());
}
}  // namespace

// True when the value lies within four representable floats of the marker, so a marker that has
// picked up a slight rounding difference is still recognised.
bool DDFIsUnsetFloat(float value)
{
    // For positive finite floats the bit patterns rise in the same order as the values, which is
    // what lets the subtraction below count steps. Infinities, NaN and values below zero are
    // turned away first.
    if (!std::isfinite(value) || value < 0)
        return false;
    int32_t bits = 0;
    // Copying the bytes reads the bit pattern without breaking the aliasing rules, as a pointer
    // cast would.
    std::memcpy(&bits, &value, sizeof(bits));
    // The float next above the marker gives 1 and counts as unset; one five steps away gives 5 and
    // counts as a real value.
    const int32_t steps = bits - static_cast<int32_t>(kUnsetFloatBits);
    return steps >= -kUnsetFloatSteps && steps <= kUnsetFloatSteps;
}

// The two movers need different defaults, so they are set up here. SetDefaults builds a fresh
// LineType and gets them by the same route.
LineType::LineType()
{
    floor_.SetDefaults(kMoverLineFloor);
    ceiling_.SetDefaults(kMoverLineCeiling);
}

void LineType::SetDefaults()
{
    // The assignment overwrites every member, so the number is carried across it; otherwise a
    // redefined entry would no longer match its own number.
    const int32_t number = number_;
    *this = LineType();
    number_ = number;
}

void LineType::CopyDetail(const LineType &source)
{
    // Without this the copy would take the source's number, and two records would answer to the
    // same one.
    const int32_t number = number_;
    *this = source;
    number_ = number;
}

LineType *LineTypeContainer::FindByNumber(int32_t number)
{
    // Number 0 stands for the default line type, which is not in the list. This gives null before
    // DDFLinetypeInit has run.
    if (number == 0)
        return default_line_type;
    return Lookup(number);
}

void DDFLineGetTriggerKind(const char *contents, void *storage)
{
    // A later TYPE replaces an earlier one, and an unknown word leaves the earlier one in place.
    if (!FindWordFromLast(contents, kTriggerTypes, static_cast<int32_t *>(storage)))
        DDFReportProblem("Unknown Trigger type %s\n", contents);
}

void DDFLineGetActivatorSet(const char *contents, void *storage)
{
    int32_t value = 0;
    // Activators add up: PLAYER then MONSTER allows both. An extending entry can thus add
    // activators but has no word here to remove one.
    if (FindWordFromLast(contents, kActivators, &value))
        *static_cast<int32_t *>(storage) |= value;
    else
        DDFReportProblem("Unknown Activator type %s\n", contents);
}

void DDFLineGetKeys(const char *contents, void *storage)
{
    int32_t *keys = static_cast<int32_t *>(storage);
    // A '+' marks a key as one of a set that is needed in full, and the mark covers the whole set.
    // RED_CARD then +BLUE_CARD keeps both keys as required; +BLUE_CARD then RED_CARD keeps only
    // the blue one, as the second has no '+'.
    if (contents[0] == '+')
    {
        // Steps past the '+' so that the lookup sees the bare name. The all-required bit is set
        // before that lookup, so it stays even if the name proves unknown.
        contents++;
        *keys |= kKeysAllRequired;
    }
    else if (*keys & kKeysAllRequired)
    {
        return;  // once every key is needed, a key without '+' says nothing
    }
    int32_t value = 0;
    // Keys are joined to those already there, so NONE adds nothing and does not empty the set.
    if (FindWordFromLast(contents, kKeyNames, &value))
        *keys |= value;
    else
        DDFReportProblem("Unknown key type %s\n", contents);
}

void DDFLineGetExtrafloorFlags(const char *contents, void *storage)
{
    ReadFlagSet(contents, storage, kExtraFloorTypes, "Unknown Extrafloor Type: %s\n", true);
}

void DDFLineGetExtrafloorControl(const char *contents, void *storage)
{
    ReadWord(contents, storage, kExtraFloorControls, "Unknown CONTROL_EXTRAFLOOR tag: %s");
}

void DDFLineGetLineSpecials(const char *contents, void *storage)
{
    // NONE is not special here or for teleports, unlike in the other flag sets: it goes to the
    // table, which has no such row.
    ReadFlagSet(contents, storage, kLineSpecials, "Unknown line special: %s", false);
}

void DDFLineGetTeleportSpecial(const char *contents, void *storage)
{
    ReadFlagSet(contents, storage, kTeleportSpecials,
                "DDFLineGetTeleportSpecial: Unknown Special: %s\n", false);
}

void DDFLineGetScrollPart(const char *contents, void *storage)
{
    ReadFlagSet(contents, storage, kLineParts, "DDFLineGetScrollPart: Unknown Part: %s", true);
}

void DDFLineGetSlideType(const char *contents, void *storage)
{
    ReadWord(contents, storage, kSlidingDoorTypes, "DDFLineGetSlideType: Unknown slider: %s\n");
}

void DDFLineGetLineEffectFlags(const char *contents, void *storage)
{
    ReadFlagSet(contents, storage, kLineEffects, "Unknown line effect type: %s", true);
}

void DDFLineGetScrollFlags(const char *contents, void *storage)
{
    ReadFlagSet(contents, storage, kScrollTypes, "Unknown scroll type: %s", true);
}

void DDFLineGetSectorEffectFlags(const char *contents, void *storage)
{
    ReadFlagSet(contents, storage, kSectorEffects, "Unknown sector effect type: %s", true);
}

void DDFLineGetPortalFlags(const char *contents, void *storage)
{
    ReadFlagSet(contents, storage, kPortalEffects, "Unknown portal type: %s", true);
}

void DDFLineGetSlopeFlags(const char *contents, void *storage)
{
    ReadFlagSet(contents, storage, kSlopeTypes, "Unknown slope type: %s", true);
}

void DDFLineGetRadTrig(const char *contents, void *storage)
{
    int32_t *value = static_cast<int32_t *>(storage);
    // Three states share one number: 1 enables, -1 disables, and an unknown word is reported and
    // leaves the value as it was.
    if (DDFLooseCompare(contents, "ENABLE_TAGGED") == 0)
        *value = 1;
    else if (DDFLooseCompare(contents, "DISABLE_TAGGED") == 0)
        *value = -1;
    else
        DDFReportProblem("DDFLineGetRadTrig: Unknown effect: %s\n", contents);
}

void DDFReadLines(const std::string &text)
{
    // The start callback has to run before the other two entry callbacks, because they use
    // current_line without a null test.
    const DDFReadInfo info = {
        "DDFLINE",
        "LINES",
        DDFLinetypeStartEntry,
        DDFLinetypeParseField,
        DDFLinetypeFinishEntry,
        DDFLinetypeClearAll,
    };
    DDFReadText(info, text);
}

void DDFLinetypeInit()
{
    DDFLinetypeClearAll();
    // Calling this again frees the previous default, so a pointer obtained earlier through
    // FindByNumber(0) must not be kept across it.
    default_line_type_holder.reset(new LineType);
    default_line_type = default_line_type_holder.get();
}

// Turns the thing names of each line type into pointers, so the things must have been read by
// then. Until this has run, the names are filled in but the pointers are not reliable, even in an
// entry copied from a template.
void DDFLinetypeCleanUp()
{
    for (LineType *line : line_types)
    {
        // Names the entry being resolved, such as "[11]  (lines.ddf)" for line type 11. It is
        // cleared after the loop so that the last line type does not linger as the current entry.
        ddf_entry_name = "[" + std::to_string(line->number_) + "]  (lines.ddf)";
        line->teleport_.in_effect_ = FindEffectThing(line->teleport_.in_effect_name_);
        line->teleport_.out_effect_ = FindEffectThing(line->teleport_.out_effect_name_);
        line->effect_object_ = FindEffectThing(line->effect_object_name_);
    }
    ddf_entry_name.clear();
}
