// Plane movers, lights and exits: defaults, the FLOOR/CEILING sub-table and the keyword
// tables of their parsers.

#include "ddf/plane_mover.h"

#include "ddf/keyword_bits.h"
#include "ddf/reader.h"
#include "ddf/sound.h"
#include "ddf/value_parsers.h"

namespace
{
// Supplies the starting values and value parsers that fill mover, light and exit records.
// SetDefaults resets a mover and copies one row of the defaults table into it; the command table
// then pairs each keyword with a member and the parser that writes it. The keyword parsers search
// a table of their own and store the code found through an untyped pointer, so the member behind
// it must be an int32_t. Nothing is kept between calls: the tables are constant and the results
// live in the caller's record.
struct MoverDefaultValues
{
    bool is_ceiling;
    float speed;   // up and down
    float offset;  // destination and other
    int32_t other_reference;
};

// Indexed by PlaneMoverDefaults; the last row serves every other value too.
constexpr MoverDefaultValues kMoverDefaultValues[] = {
    {true, -1.0f, 0.0f, kMoverReferenceCeiling},            // line ceiling
    {true, 0.0f, 0.0f, kMoverReferenceAbsolute},            // sector ceiling
    {false, 0.5f, 2147483648.0f, kMoverReferenceAbsolute},  // donut floor
    {false, -1.0f, 0.0f, kMoverReferenceInclude | kMoverReferenceHighSurroundFloor},  // line floor
    {false, 0.0f, 0.0f, kMoverReferenceAbsolute},  // sector floor
};
// Taken from the array, so the range check in SetDefaults follows when a row is added. The rows
// must stay in the order of the PlaneMoverDefaults values, because the kind is used directly as
// the index.
constexpr int kTotalMoverDefaults = sizeof(kMoverDefaultValues) / sizeof(kMoverDefaultValues[0]);

// No word here gives kPlaneMoverUndefined, so a TYPE command can replace a movement but cannot
// take it back to none.
const DDFSpecialFlag kMoverTypes[] = {
    {"MOVE", kPlaneMoverOnce, false},
    {"MOVEWAITRETURN", kPlaneMoverMoveWaitReturn, false},
    {"CONTINUOUS", kPlaneMoverContinuous, false},
    {"PLAT", kPlaneMoverPlatform, false},
    {"BUILDSTAIRS", kPlaneMoverStairs, false},
    {"STOP", kPlaneMoverStop, false},
    {"TOGGLE", kPlaneMoverToggle, false},
    {"ELEVATOR", kPlaneMoverElevator, false},
    {nullptr, 0, false},
};

// The surrounding words store combined codes: HISURROUNDINGCEILING is 0x302, the search base 0x002
// plus the ceiling form 0x100 plus highest 0x200. None of these codes holds the include bit 0x800.
const DDFSpecialFlag kReferenceTypes[] = {
    {"ABSOLUTE", kMoverReferenceAbsolute, false},
    {"FLOOR", kMoverReferenceFloor, false},
    {"CEILING", kMoverReferenceCeiling, false},
    {"TRIGGERFLOOR", kMoverReferenceTriggerFloor, false},
    {"TRIGGERCEILING", kMoverReferenceTriggerCeiling, false},
    {"LOSURROUNDINGCEILING", kMoverReferenceLowSurroundCeiling, false},
    {"HISURROUNDINGCEILING", kMoverReferenceHighSurroundCeiling, false},
    {"LOSURROUNDINGFLOOR", kMoverReferenceLowSurroundFloor, false},
    {"HISURROUNDINGFLOOR", kMoverReferenceHighSurroundFloor, false},
    {"NEXTLOWESTFLOOR", kMoverReferenceNextLowestFloor, false},
    {"NEXTHIGHESTFLOOR", kMoverReferenceNextHighestFloor, false},
    {"NEXTLOWESTCEILING", kMoverReferenceNextLowestCeiling, false},
    {"NEXTHIGHESTCEILING", kMoverReferenceNextHighestCeiling, false},
    {"LOWESTBOTTOMTEXTURE", kMoverReferenceLowestLowTexture, false},
    {nullptr, 0, false},
};

const DDFSpecialFlag kLightTypes[] = {
    {"NONE", kLightTypeNone, false},     {"SET", kLightTypeSet, false},
    {"FADE", kLightTypeFade, false},     {"FLICKER", kLightTypeFlicker, false},
    {"GLOW", kLightTypeGlow, false},     {"FLASH", kLightTypeFlash, false},
    {"STROBE", kLightTypeStrobe, false}, {nullptr, 0, false},
};

// "!EXIT" is a second spelling of NORMAL; both store kExitTypeNormal.
const DDFSpecialFlag kExitTypes[] = {
    {"NONE", kExitTypeNone, false},
    {"NORMAL", kExitTypeNormal, false},
    {"SECRET", kExitTypeSecret, false},
    {"!EXIT", kExitTypeNormal, false},
    {nullptr, 0, false},
};

// Stores the value of the keyword, or reports it with the message.
void ReadKeyword(const char *contents, void *storage, const DDFSpecialFlag *table,
                 const char *message)
{
    // The report ends the run under strict_errors; otherwise it returns and reading goes on with
    // the next value.
    if (!DDFLookupWord(contents, table, static_cast<int32_t *>(storage)))
        DDFReportProblem(message, contents);
}
}  // namespace

// Each parser must fit the type of its member, since it sees just an untyped pointer. No row sets
// is_ceiling_: that comes from SetDefaults or from a copied record.
const DDFCommand ddf_plane_mover_commands[] = {
    {"TYPE", DDFSectorGetMoverKind, DDF_MEMBER(PlaneMoverDefinition, type_), nullptr},
    {"SPEED_UP", DDFMainGetFloat, DDF_MEMBER(PlaneMoverDefinition, speed_up_), nullptr},
    {"SPEED_DOWN", DDFMainGetFloat, DDF_MEMBER(PlaneMoverDefinition, speed_down_), nullptr},
    {"DEST_REF", DDFSectorGetReference, DDF_MEMBER(PlaneMoverDefinition, destination_reference_),
     nullptr},
    {"DEST_OFFSET", DDFMainGetFloat, DDF_MEMBER(PlaneMoverDefinition, destination_offset_),
     nullptr},
    {"OTHER_REF", DDFSectorGetReference, DDF_MEMBER(PlaneMoverDefinition, other_reference_),
     nullptr},
    {"OTHER_OFFSET", DDFMainGetFloat, DDF_MEMBER(PlaneMoverDefinition, other_offset_), nullptr},
    {"CRUSH_DAMAGE", DDFMainGetInteger, DDF_MEMBER(PlaneMoverDefinition, crush_damage_), nullptr},
    {"TEXTURE", DDFMainGetLumpName, DDF_MEMBER(PlaneMoverDefinition, texture_), nullptr},
    {"PAUSE_TIME", DDFMainGetTime, DDF_MEMBER(PlaneMoverDefinition, pause_time_), nullptr},
    {"WAIT_TIME", DDFMainGetTime, DDF_MEMBER(PlaneMoverDefinition, wait_time_), nullptr},
    {"SFX_START", DDFMainLookupSound, DDF_MEMBER(PlaneMoverDefinition, sfx_start_), nullptr},
    {"SFX_UP", DDFMainLookupSound, DDF_MEMBER(PlaneMoverDefinition, sfx_up_), nullptr},
    {"SFX_DOWN", DDFMainLookupSound, DDF_MEMBER(PlaneMoverDefinition, sfx_down_), nullptr},
    {"SFX_STOP", DDFMainLookupSound, DDF_MEMBER(PlaneMoverDefinition, sfx_stop_), nullptr},
    {"SCROLL_ANGLE", DDFMainGetAngle, DDF_MEMBER(PlaneMoverDefinition, scroll_angle_), nullptr},
    {"SCROLL_SPEED", DDFMainGetFloat, DDF_MEMBER(PlaneMoverDefinition, scroll_speed_), nullptr},
    {"IGNORE_TEXTURE", DDFMainGetBoolean, DDF_MEMBER(PlaneMoverDefinition, ignore_texture_),
     nullptr},
    {nullptr, nullptr, nullptr, nullptr},
};

void PlaneMoverDefinition::SetDefaults(PlaneMoverDefaults kind)
{
    // A kind outside the table, such as -1 or 7, takes the sector floor row instead of reading
    // past the array.
    const int row = (kind >= 0 && kind < kTotalMoverDefaults) ? kind : kMoverSectorFloor;
    const MoverDefaultValues &values = kMoverDefaultValues[row];
    *this = PlaneMoverDefinition();
    // These assignments must follow the reset above, which would wipe them. The reset also clears
    // what the table has no column for, such as the sounds, the texture and
    // destination_reference_, so a reused record keeps nothing from before.
    is_ceiling_ = values.is_ceiling;
    speed_up_ = values.speed;
    speed_down_ = values.speed;
    destination_offset_ = values.offset;
    other_offset_ = values.offset;
    // A line floor starts at 0xA02 here: include 0x800 with the highest surrounding floor 0x202.
    other_reference_ = values.other_reference;
}

void DDFSectorGetMoverKind(const char *contents, void *storage)
{
    ReadKeyword(contents, storage, kMoverTypes, "Unknown Movement type: %s\n");
}

void DDFSectorGetReference(const char *contents, void *storage)
{
    int32_t *code = static_cast<int32_t *>(storage);
    // INCLUDE and EXCLUDE change one bit of the code already stored, so order matters.
    // LOSURROUNDINGFLOOR then INCLUDE gives 0x002, then 0x802; the other way round the reference
    // word overwrites the bit and 0x002 remains. EXCLUDE alone turns a line floor's default other
    // reference 0xA02 into 0x202.
    if (DDFLooseCompare(contents, "INCLUDE") == 0)
        *code |= kMoverReferenceInclude;
    else if (DDFLooseCompare(contents, "EXCLUDE") == 0)
        *code &= ~kMoverReferenceInclude;
    else
        ReadKeyword(contents, storage, kReferenceTypes, "Unknown Reference Point: %s\n");
}

void DDFSectorGetLightKind(const char *contents, void *storage)
{
    ReadKeyword(contents, storage, kLightTypes, "Unknown light type: %s\n");
}

void DDFSectorGetExitKind(const char *contents, void *storage)
{
    // Stores 0, 1 or 2; kExitTypeHub has no word in the table, so text read here cannot produce
    // it.
    ReadKeyword(contents, storage, kExitTypes, "Unknown Exit type: %s\n");
}
