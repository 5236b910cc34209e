// Line types: what a linedef special number does when its line is crossed, pushed, shot or
// used, or what it changes at level start (movers, doors, teleports, lights, exits,
// scrolling, extrafloors, slopes, portals ...).
//
// lines.ddf texts (kind Lines, lump DDFLINE) fill line_types; generalized Boom numbers are
// made on demand into generated_line_types (ddf/boom_types.h). Both are found by number;
// number 0 is default_line_type, which DDFLinetypeInit makes. An entry named again is reset
// in place (or extended with [++N]), so pointers to line types stay valid for the run.
// Thing names stay text until DDFLinetypeCleanUp (run by DDFFinishAll) resolves them.

#pragma once

#include <cstdint>
#include <string>

#include "ddf/numbered_list.h"
#include "ddf/plane_mover.h"
#include "ddf/value_parsers.h"
#include "kri/colour.h"

class Colourmap;
class MapObjectDefinition;
struct SoundEffect;

// The marker of a physics value no entry gave: about 3.18082, exactly the bits 0x404B928D.
constexpr float kUnsetFloat = 0x1.97251Ap+1f;
// True when the value counts as the marker: finite, not negative and within four float
// steps of it.
bool DDFIsUnsetFloat(float value);

// How a line type is activated (TYPE).
enum LineTrigger : int32_t
{
    kLineTriggerNone = 0,
    kLineTriggerShootable = 1,  // SHOOT
    kLineTriggerWalkable = 2,   // WALK
    kLineTriggerPushable = 3,   // PUSH
    kLineTriggerManual = 4,     // MANUAL: a door opened by use, from either side
};

// Who may activate it (ACTIVATORS bits).
enum LineActivator : int32_t
{
    kLineActivatorPlayer = 0x1,
    kLineActivatorMonster = 0x2,
    kLineActivatorOther = 0x4,
    kLineActivatorNoBot = 0x8,  // bots never use it
};

// The keys a line needs (KEYS bits).
enum LineKeys : int32_t
{
    kKeysBlueCard = 0x0001,
    kKeysYellowCard = 0x0002,
    kKeysRedCard = 0x0004,
    kKeysGreenCard = 0x0008,
    kKeysBlueSkull = 0x0010,
    kKeysYellowSkull = 0x0020,
    kKeysRedSkull = 0x0040,
    kKeysGreenSkull = 0x0080,
    kKeysGoldKey = 0x0100,
    kKeysSilverKey = 0x0200,
    kKeysBrassKey = 0x0400,
    kKeysCopperKey = 0x0800,
    kKeysSteelKey = 0x1000,
    kKeysWoodenKey = 0x2000,
    kKeysFireKey = 0x4000,
    kKeysWaterKey = 0x8000,
    kKeysDoomCardsAndSkulls = 0x0077,  // the six Doom keys
    kKeysAllRequired = 0x10000,        // every listed key is needed, not any one
    kKeysCardOrSkull = 0x20000,        // a card and its skull count as one colour
};

// Extrafloor kinds (EXTRAFLOOR_TYPE bits).
enum ExtraFloorType : int32_t
{
    kExtraFloorTypePresent = 0x0001,
    kExtraFloorTypeThick = 0x0002,
    kExtraFloorTypeLiquid = 0x0004,
    kExtraFloorTypeFallThrough = 0x0004,
    kExtraFloorTypeSeeThrough = 0x0010,
    kExtraFloorTypeWater = 0x0020,
    kExtraFloorTypeFlooder = 0x0040,
    kExtraFloorTypeNoShade = 0x0080,
    kExtraFloorTypeSideUpper = 0x0100,
    kExtraFloorTypeSideLower = 0x0200,
    kExtraFloorTypeSideMidY = 0x0800,
    kExtraFloorTypeBoomTex = 0x1000,
};

// EXTRAFLOOR_CONTROL values.
enum ExtraFloorControl : int32_t
{
    kExtraFloorControlNone = 0,
    kExtraFloorControlRemove = 1,
};

// Sliding door kinds (SLIDER.TYPE).
enum SlidingDoorType : int32_t
{
    kSlidingDoorNone = 0,
    kSlidingDoorLeft = 1,
    kSlidingDoorRight = 2,
    kSlidingDoorCenter = 3,
};

// Wall parts (SCROLL_PARTS, LINE_PARTS bits).
enum LinePart : int32_t
{
    kLinePartRightUpper = 0x001,
    kLinePartRightMiddle = 0x002,
    kLinePartRightLower = 0x004,
    kLinePartRight = 0x007,
    kLinePartLeftUpper = 0x010,
    kLinePartLeftMiddle = 0x020,
    kLinePartLeftLower = 0x040,
    kLinePartLeft = 0x070,
    kLinePartLeftReverseX = 0x100,
    kLinePartLeftReverseY = 0x200,
};

// SPECIAL bits.
enum LineSpecial : int32_t
{
    kLineSpecialMustReach = 1,
    kLineSpecialSwitchSeparate = 2,
    kLineSpecialBackSector = 4,
};

// TELEPORT_SPECIAL bits.
enum TeleportSpecial : int32_t
{
    kTeleportSpecialRelative = 0x001,
    kTeleportSpecialSameHeight = 0x002,
    kTeleportSpecialSameSpeed = 0x004,
    kTeleportSpecialSameOffset = 0x008,
    kTeleportSpecialSameDirection = 0x010,
    kTeleportSpecialRotate = 0x020,
    kTeleportSpecialLine = 0x100,
    kTeleportSpecialFlipped = 0x200,
    kTeleportSpecialSilent = 0x400,
};

// LINE_EFFECT bits.
enum LineEffect : int32_t
{
    kLineEffectTranslucency = 0x0001,
    kLineEffectVectorScroll = 0x0002,
    kLineEffectOffsetScroll = 0x0004,
    kLineEffectScale = 0x0008,
    kLineEffectSkew = 0x0010,
    kLineEffectLightWall = 0x0020,
    kLineEffectUnblockThings = 0x0040,
    kLineEffectBlockShots = 0x0080,
    kLineEffectBlockSight = 0x0100,
    kLineEffectSkyTransfer = 0x0200,
    kLineEffectTaggedOffsetScroll = 0x0400,
    kLineEffectBlockGroundedMonsters = 0x0800,
    kLineEffectBlockPlayers = 0x1000,
    kLineEffectStretchWidth = 0x2000,
    kLineEffectStretchHeight = 0x4000,
    kLineEffectFlipSky = 0x8000,  // with SKY_TRANSFER: the sky drawn mirrored left to right
};

// SCROLL_TYPE bits.
enum ScrollType : int32_t
{
    kScrollTypeDisplace = 1,
    kScrollTypeAccel = 2,
};

// SECTOR_EFFECT bits.
enum SectorEffect : int32_t
{
    kSectorEffectLightFloor = 0x0001,
    kSectorEffectLightCeiling = 0x0002,
    kSectorEffectScrollFloor = 0x0004,
    kSectorEffectScrollCeiling = 0x0008,
    kSectorEffectPushThings = 0x0010,
    kSectorEffectResetFloor = 0x0040,
    kSectorEffectResetCeiling = 0x0080,
    kSectorEffectScaleFloor = 0x0100,
    kSectorEffectScaleCeiling = 0x0200,
    kSectorEffectAlignFloor = 0x0400,
    kSectorEffectAlignCeiling = 0x0800,
    kSectorEffectSetFriction = 0x1000,
    kSectorEffectWindForce = 0x2000,
    kSectorEffectCurrentForce = 0x4000,
    kSectorEffectPointForce = 0x8000,
    kSectorEffectBoomHeights = 0x10000,
};

// PORTAL_TYPE bits.
enum PortalEffect : int32_t
{
    kPortalEffectStandard = 1,
    kPortalEffectMirror = 2,
    kPortalEffectCamera = 4,
};

// SLOPE_TYPE bits.
enum SlopeType : int32_t
{
    kSlopeTypeFakeFloor = 1,
    kSlopeTypeFakeCeiling = 2,
};

class DonutDefinition
{
public:
    void SetDefaults() { *this = DonutDefinition(); }
    void CopyDetail(const DonutDefinition &source) { *this = source; }

    bool enabled_ = false;
    const SoundEffect *in_sfx_ = nullptr;
    const SoundEffect *in_sfx_stop_ = nullptr;
    const SoundEffect *out_sfx_ = nullptr;
    const SoundEffect *out_sfx_stop_ = nullptr;
};

class SliderDefinition
{
public:
    void SetDefaults() { *this = SliderDefinition(); }
    void CopyDetail(const SliderDefinition &source) { *this = source; }

    int32_t type_ = kSlidingDoorNone;  // SlidingDoorType
    float speed_ = 4.0f;
    int32_t pause_time_ = 150;  // tics
    bool see_through_ = false;
    float distance_ = 0.9f;  // 0..1 of the line's length
    const SoundEffect *sfx_start_ = nullptr;
    const SoundEffect *sfx_open_ = nullptr;
    const SoundEffect *sfx_close_ = nullptr;
    const SoundEffect *sfx_stop_ = nullptr;
};

class LadderDefinition
{
public:
    void SetDefaults() { *this = LadderDefinition(); }
    void CopyDetail(const LadderDefinition &source) { *this = source; }

    float height_ = 0.0f;
};

class TeleportDefinition
{
public:
    void SetDefaults() { *this = TeleportDefinition(); }
    void CopyDetail(const TeleportDefinition &source) { *this = source; }

    bool teleport_ = false;
    const MapObjectDefinition *in_effect_ = nullptr;  // from in_effect_name_ at clean-up
    std::string in_effect_name_;
    const MapObjectDefinition *out_effect_ = nullptr;  // from out_effect_name_
    std::string out_effect_name_;
    int32_t delay_ = 0;    // tics
    int32_t special_ = 0;  // TeleportSpecial bits
};

class ExtraFloorDefinition
{
public:
    void SetDefaults() { *this = ExtraFloorDefinition(); }
    void CopyDetail(const ExtraFloorDefinition &source) { *this = source; }

    int32_t type_ = 0;     // ExtraFloorType bits
    int32_t control_ = 0;  // ExtraFloorControl
};

class LineType
{
public:
    LineType();

    // Every member back to its default except number_.
    void SetDefaults();
    // Every member of the source except number_.
    void CopyDetail(const LineType &source);

    int32_t number_ = 0;
    int32_t new_trigger_ = 0;   // the type a line gets once activated, 0 none
    int32_t trigger_type_ = 0;  // LineTrigger
    int32_t activators_ = 0;    // LineActivator bits
    int32_t keys_ = 0;          // LineKeys bits
    int32_t count_ = -1;        // activations allowed, -1 unlimited
    PlaneMoverDefinition floor_;
    PlaneMoverDefinition ceiling_;
    DonutDefinition donut_;
    SliderDefinition slider_;
    LadderDefinition ladder_;
    TeleportDefinition teleport_;
    const MapObjectDefinition *effect_object_ = nullptr;  // from effect_object_name_
    std::string effect_object_name_;
    bool glass_ = false;
    std::string broken_texture_;
    lightdef_c light_;
    int32_t exit_ = kExitTypeNone;  // ExitType
    int32_t hub_exit_ = 0;          // above 0 makes the exit a hub exit
    float scroll_x_speed_ = 0;
    float scroll_y_speed_ = 0;
    int32_t scroll_parts_ = 0;    // LinePart bits
    std::string failed_message_;  // a language key
    const SoundEffect *failed_sfx_ = nullptr;
    const Colourmap *use_colourmap_ = nullptr;
    float gravity_ = kUnsetFloat;
    float friction_ = kUnsetFloat;
    float viscosity_ = kUnsetFloat;
    float drag_ = kUnsetFloat;
    const SoundEffect *ambient_sfx_ = nullptr;
    const SoundEffect *activate_sfx_ = nullptr;
    int32_t music_ = 0;  // playlist entry number
    bool auto_ = false;
    bool single_sided_ = false;
    ExtraFloorDefinition ef_;
    float translucency_ = 1.0f;
    uint32_t appear_ = 0xFFFF;    // DDFAppearance bits
    int32_t special_flags_ = 0;   // LineSpecial bits
    int32_t radius_trigger_ = 0;  // 1 enables, -1 disables the tagged RTS triggers
    int32_t line_effect_ = 0;     // LineEffect bits
    int32_t line_parts_ = 0;      // LinePart bits
    int32_t scroll_type_ = 0;     // ScrollType bits
    int32_t sector_effect_ = 0;   // SectorEffect bits
    int32_t portal_effect_ = 0;   // PortalEffect bits
    int32_t slope_type_ = 0;      // SlopeType bits
    PackedColour fx_colour_ = kPackedColourNone;  // COLOUR; none given: the glass as it is
};

class LineTypeContainer : public DDFNumberedList<LineType>
{
public:
    // 0 gives default_line_type; otherwise the newest line type of that number, or null
    // (always null for a negative number).
    LineType *FindByNumber(int32_t number);
};

extern LineTypeContainer line_types;
extern LineType *default_line_type;

// The lines.ddf reader and its start-up and finishing passes.
void DDFReadLines(const std::string &text);
void DDFLinetypeInit();     // empties line_types and makes a new default_line_type
void DDFLinetypeCleanUp();  // resolves the thing names of every line type

// Value parsers of line type members (each stores an int32_t).
void DDFLineGetTriggerKind(const char *contents, void *storage);
void DDFLineGetActivatorSet(const char *contents, void *storage);
void DDFLineGetKeys(const char *contents, void *storage);
void DDFLineGetExtrafloorFlags(const char *contents, void *storage);
void DDFLineGetExtrafloorControl(const char *contents, void *storage);
void DDFLineGetLineSpecials(const char *contents, void *storage);
void DDFLineGetTeleportSpecial(const char *contents, void *storage);
void DDFLineGetScrollPart(const char *contents, void *storage);
void DDFLineGetSlideType(const char *contents, void *storage);
void DDFLineGetLineEffectFlags(const char *contents, void *storage);
void DDFLineGetScrollFlags(const char *contents, void *storage);
void DDFLineGetSectorEffectFlags(const char *contents, void *storage);
void DDFLineGetPortalFlags(const char *contents, void *storage);
void DDFLineGetSlopeFlags(const char *contents, void *storage);
void DDFLineGetRadTrig(const char *contents, void *storage);
