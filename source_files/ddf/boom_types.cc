// Generalized Boom types: the decoders of the line and sector bit fields and the containers
// of the types they make.

#include "ddf/boom_types.h"

#include "ddf/benefits_and_conditions.h"
#include "ddf/sound.h"
#include "kri/message.h"

// Turns generalized Boom numbers into ordinary line and sector types by reading their bit fields.
// The obtain functions at the end check the range, search the containers below and, on a miss,
// create a type, stamp its number, decode it and keep it, so a repeated request returns the same
// object until the containers are reset. The line decoder handles the repeat and trigger bits
// itself, then hands the number to one range decoder; the sector decoder applies light, damage,
// secret and kill bits in turn, with later steps overriding earlier ones. Decoders write just the
// fields their bits speak for, so they rely on a type that still has its defaults.
LineTypeContainer generated_line_types;
SectorTypeContainer generated_sector_types;

namespace
{
// 12160 is 0x2F80, the start of the crusher range, so an accepted line number always reaches one
// of the branches in DDFDecodeBoomLine. For sectors, 32 is the lowest number with a bit above the
// light code in bits 0-4.
constexpr int32_t kFirstBoomLine = 12160;
constexpr int32_t kLastBoomLine = 32767;
constexpr int32_t kFirstBoomSector = 32;
constexpr int32_t kLastBoomSector = 65535;

// The generalized line ranges, each starting above the one below it.
constexpr int32_t kBoomCrushersStart = 0x2F80;
// A range ends just below the next start, so stairs run from 0x3000 to 0x33FF. DDFDecodeBoomLine
// depends on this and tests the starts from the highest down.
constexpr int32_t kBoomStairsStart = 0x3000;
constexpr int32_t kBoomLiftsStart = 0x3400;
constexpr int32_t kBoomLockedDoorsStart = 0x3800;
constexpr int32_t kBoomDoorsStart = 0x3C00;
constexpr int32_t kBoomCeilingsStart = 0x4000;
constexpr int32_t kBoomFloorsStart = 0x6000;

constexpr int32_t kCrushDamage = 10;
constexpr int32_t kPlayerOnly = kLineActivatorPlayer;
constexpr int32_t kPlayerAndMonster = kLineActivatorPlayer | kLineActivatorMonster;

// Bits of a generalized line number common to every range.
constexpr int32_t kBoomRepeatable = 0x0001;
constexpr int kBoomTriggerShift = 1;
constexpr int kBoomSpeedShift = 3;

// The trigger code (bits 1-2): walk, push (switch), shoot (gun), manual.
constexpr int32_t kBoomTriggers[4] = {kLineTriggerWalkable, kLineTriggerPushable,
                                      kLineTriggerShootable, kLineTriggerManual};

// Shifts first and masks afterwards, so the mask is written as if the field began at bit 0:
// Field(0x6349, 7, 7) is 0xC6 & 7, which gives 6.
int32_t Field(int32_t number, int shift, int32_t mask)
{
    return (number >> shift) & mask;
}

bool Bit(int32_t number, int bit)
{
    return ((number >> bit) & 1) != 0;
}

const SoundEffect *Sound(const char *name)
{
    return ddf_sounds.FindSound(name, true);
}

// A target of a floor or ceiling: the reference and whether it has a fixed offset (the
// +-24 and +-32 rows), and the reference used instead when moving down.
struct BoomTarget
{
    // The up and down references differ only in the next-highest and next-lowest rows of the two
    // tables.
    int32_t reference;
    int32_t reference_down;
    float offset;  // up; negated when down
};

// Indexed by the target code in bits 7-9, so the row order is part of the number format. Eight
// rows cover every value of the 3-bit field, which keeps the lookup in DecodePlane inside the
// table.
constexpr BoomTarget kFloorTargets[8] = {
    {kMoverReferenceHighSurroundFloor, kMoverReferenceHighSurroundFloor, 0.0f},
    {kMoverReferenceLowSurroundFloor, kMoverReferenceLowSurroundFloor, 0.0f},
    {kMoverReferenceNextHighestFloor, kMoverReferenceNextLowestFloor, 0.0f},
    {kMoverReferenceLowSurroundCeiling, kMoverReferenceLowSurroundCeiling, 0.0f},
    {kMoverReferenceCeiling, kMoverReferenceCeiling, 0.0f},
    {kMoverReferenceLowestLowTexture, kMoverReferenceLowestLowTexture, 0.0f},
    {kMoverReferenceFloor, kMoverReferenceFloor, 24.0f},
    {kMoverReferenceFloor, kMoverReferenceFloor, 32.0f},
};

// Follows the same code order from the ceiling's side: rows 6 and 7 offset from the ceiling
// itself, and row 5 adds the ceiling form flag to the texture reference that the floor table uses
// alone.
constexpr BoomTarget kCeilingTargets[8] = {
    {kMoverReferenceHighSurroundCeiling, kMoverReferenceHighSurroundCeiling, 0.0f},
    {kMoverReferenceLowSurroundCeiling, kMoverReferenceLowSurroundCeiling, 0.0f},
    {kMoverReferenceNextHighestCeiling, kMoverReferenceNextLowestCeiling, 0.0f},
    {kMoverReferenceHighSurroundFloor, kMoverReferenceHighSurroundFloor, 0.0f},
    {kMoverReferenceFloor, kMoverReferenceFloor, 0.0f},
    {kMoverReferenceCeilingForm | kMoverReferenceLowestLowTexture,
     kMoverReferenceCeilingForm | kMoverReferenceLowestLowTexture, 0.0f},
    {kMoverReferenceCeiling, kMoverReferenceCeiling, 24.0f},
    {kMoverReferenceCeiling, kMoverReferenceCeiling, 32.0f},
};

// Door pauses are picked by bits 8-9 and lift pauses by bits 6-7. A locked door has no room for a
// pause code, because its bits 6-9 describe the lock, so it takes one fixed value equal to door
// code 1.
constexpr int32_t kDoorPauses[4] = {35, 150, 300, 1050};
constexpr int32_t kLiftPauses[4] = {35, 105, 165, 350};
constexpr int32_t kLockedDoorPause = 150;

struct BoomLock
{
    int32_t keys;              // bit 9 clear
    int32_t keys_same_colour;  // bit 9 set: a card and its skull count alike
    const char *message;
    const char *message_same_colour;
};

// Indexed by bits 6-8. With bit 9 set, the card row and the skull row of a colour end up with the
// same mask: rows 1 and 4 both become red card plus red skull. Only the last row also changes its
// message.
constexpr BoomLock kBoomLocks[8] = {
    {kKeysDoomCardsAndSkulls, kKeysDoomCardsAndSkulls, "NeedAnyForDoor", "NeedAnyForDoor"},
    {kKeysRedCard, kKeysRedCard | kKeysRedSkull, "NeedRedCardForDoor", "NeedRedCardForDoor"},
    {kKeysBlueCard, kKeysBlueCard | kKeysBlueSkull, "NeedBlueCardForDoor", "NeedBlueCardForDoor"},
    {kKeysYellowCard, kKeysYellowCard | kKeysYellowSkull, "NeedYellowCardForDoor",
     "NeedYellowCardForDoor"},
    {kKeysRedSkull, kKeysRedCard | kKeysRedSkull, "NeedRedSkullForDoor", "NeedRedSkullForDoor"},
    {kKeysBlueSkull, kKeysBlueCard | kKeysBlueSkull, "NeedBlueSkullForDoor",
     "NeedBlueSkullForDoor"},
    {kKeysYellowSkull, kKeysYellowCard | kKeysYellowSkull, "NeedYellowSkullForDoor",
     "NeedYellowSkullForDoor"},
    {kKeysAllRequired | kKeysDoomCardsAndSkulls,
     kKeysAllRequired | kKeysCardOrSkull | kKeysDoomCardsAndSkulls, "NeedAll6ForDoor",
     "NeedAll3ForDoor"},
};

// Floors (0x6000-0x7FFF) and ceilings (0x4000-0x5FFF) share one layout.
void DecodePlane(LineType *line, int32_t number, PlaneMoverDefinition *mover,
                 const BoomTarget *targets)
{
    // Example: floor number 0x6349 has speed code 1 (rate 2), bit 6 set (up), target 6 and change
    // 0, so the floor rises 24 units from its own height. Clearing bit 6 gives 0x6309, which
    // lowers it by 24 instead.
    const int32_t speed = Field(number, kBoomSpeedShift, 3);
    const bool model = Bit(number, 5);
    const bool up = Bit(number, 6);
    const int32_t target = Field(number, 7, 7);
    const int32_t change = Field(number, 10, 3);
    const bool crush = Bit(number, 12);

    // Bit 5 has two meanings. Without a change code it lets monsters use the line; with one it
    // selects the texture prefix further down, and the line stays with players.
    line->activators_ = (change == 0 && model) ? kPlayerAndMonster : kPlayerOnly;
    mover->type_ = kPlaneMoverOnce;
    mover->destination_offset_ = 0.0f;
    if (crush)
        mover->crush_damage_ = kCrushDamage;

    const BoomTarget &row = targets[target];
    mover->destination_reference_ = up ? row.reference : row.reference_down;
    mover->destination_offset_ = up ? row.offset : -row.offset;

    const float rate = static_cast<float>(1 << speed);
    // Only the speed and sound of the chosen direction are written; those of the other direction
    // keep the type's defaults.
    if (up)
    {
        mover->speed_up_ = rate;
        mover->sfx_up_ = Sound("STNMOV");
    }
    else
    {
        mover->speed_down_ = rate;
        mover->sfx_down_ = Sound("STNMOV");
    }

    // The change code: the game rules read it when the mover runs.
    if (change != 0)
    {
        // Change code 1 with bit 5 set gives "-changezero", and code 2 with it clear gives
        // "+changetexonly". Code 3 adds no word, so the bare sign is the whole value.
        mover->texture_ = model ? "-" : "+";
        if (change == 1)
            mover->texture_ += "changezero";
        else if (change == 2)
            mover->texture_ += "changetexonly";
    }
}

// The speeds and sounds of both door ranges.
void SetDoorMotion(PlaneMoverDefinition *ceiling, int32_t number)
{
    // Speed codes 0 to 3 give rates 2, 4, 8 and 16. The 7.0 limit therefore puts codes 2 and 3 on
    // the fast door sounds.
    const float rate = static_cast<float>(2 << Field(number, kBoomSpeedShift, 3));
    ceiling->speed_up_ = rate;
    ceiling->speed_down_ = rate;
    const bool fast = rate > 7.0f;
    ceiling->sfx_up_ = Sound(fast ? "BDOPN" : "DOROPN");
    ceiling->sfx_down_ = Sound(fast ? "BDCLS" : "DORCLS");
}

// Bits 5 and 6 together give four kinds: both clear opens, waits and closes; bit 5 alone opens and
// stays; bit 6 alone closes, waits and reopens; both set closes and stays. The pause is filled in
// for the one-way kinds too.
void DecodeDoor(LineType *line, int32_t number)
{
    PlaneMoverDefinition &ceiling = line->ceiling_;
    line->activators_ = Bit(number, 7) ? kPlayerAndMonster : kPlayerOnly;
    ceiling.type_ = Bit(number, 5) ? kPlaneMoverOnce : kPlaneMoverMoveWaitReturn;
    SetDoorMotion(&ceiling, number);
    if (Bit(number, 6))
    {
        ceiling.destination_reference_ = kMoverReferenceFloor;  // the closing kinds
        ceiling.destination_offset_ = 0.0f;
    }
    else
    {
        ceiling.destination_reference_ = kMoverReferenceLowSurroundCeiling;
        // An open door stops 4 units short of the reference: with a lowest surrounding ceiling of
        // 128, it halts at 124.
        ceiling.destination_offset_ = -4.0f;
    }
    ceiling.pause_time_ = kDoorPauses[Field(number, 8, 3)];
}

// Locked doors exist only as opening kinds, and this range has no monster bit, so the activator is
// fixed to players. Speed sits in the same bits as for plain doors, which lets SetDoorMotion serve
// both.
void DecodeLockedDoor(LineType *line, int32_t number)
{
    PlaneMoverDefinition &ceiling = line->ceiling_;
    line->activators_ = kPlayerOnly;
    ceiling.type_ = Bit(number, 5) ? kPlaneMoverOnce : kPlaneMoverMoveWaitReturn;
    ceiling.destination_reference_ = kMoverReferenceLowSurroundCeiling;
    ceiling.destination_offset_ = -4.0f;
    SetDoorMotion(&ceiling, number);
    ceiling.pause_time_ = kLockedDoorPause;

    const BoomLock &lock = kBoomLocks[Field(number, 6, 7)];
    const bool same_colour = Bit(number, 9);
    line->keys_ = same_colour ? lock.keys_same_colour : lock.keys;
    line->failed_message_ = same_colour ? lock.message_same_colour : lock.message;
}

void DecodeLift(LineType *line, int32_t number)
{
    PlaneMoverDefinition &floor = line->floor_;
    line->activators_ = Bit(number, 5) ? kPlayerAndMonster : kPlayerOnly;
    // Holds for target codes 0 to 2; the perpetual case in the switch replaces it, so this
    // assignment has to come first.
    floor.type_ = kPlaneMoverMoveWaitReturn;
    floor.destination_offset_ = 0.0f;
    floor.other_offset_ = 0.0f;
    const float rate = static_cast<float>(2 << Field(number, kBoomSpeedShift, 3));
    floor.speed_up_ = rate;
    floor.speed_down_ = rate;
    floor.sfx_start_ = Sound("PSTART");
    floor.sfx_stop_ = Sound("PSTOP");

    switch (Field(number, 8, 3))
    {
        case 0:
            floor.destination_reference_ = kMoverReferenceInclude | kMoverReferenceLowSurroundFloor;
            break;
        case 1:
            floor.destination_reference_ = kMoverReferenceNextLowestFloor;
            break;
        case 2:
            floor.destination_reference_ =
                kMoverReferenceInclude | kMoverReferenceLowSurroundCeiling;
            break;
        default:  // perpetual
            floor.type_ = kPlaneMoverContinuous;
            floor.destination_reference_ = kMoverReferenceInclude | kMoverReferenceLowSurroundFloor;
            // A continuous mover travels between two heights, so this is the one lift kind that
            // needs the second reference.
            floor.other_reference_ = kMoverReferenceInclude | kMoverReferenceHighSurroundFloor;
            break;
    }
    floor.pause_time_ = kLiftPauses[Field(number, 6, 3)];
}

// Flipping 0x100 toggles bit 8, the direction: 0x3001 builds down and names 0x3101 as its
// successor, which builds up and names 0x3001 again. The flip touches no other bit, so the new
// number is still a repeatable stair in this range.
void DecodeStairs(LineType *line, int32_t number)
{
    PlaneMoverDefinition &floor = line->floor_;
    const int32_t speed = Field(number, kBoomSpeedShift, 3);
    const int32_t step = Field(number, 6, 3);
    const bool up = Bit(number, 8);

    floor.type_ = kPlaneMoverStairs;
    line->activators_ = Bit(number, 5) ? kPlayerAndMonster : kPlayerOnly;
    // A repeatable stair builds the other way next time.
    if (number & kBoomRepeatable)
        line->new_trigger_ = number ^ 0x100;

    floor.destination_reference_ = kMoverReferenceFloor;
    // Step codes 0 to 3 give heights of 4, 8, 16 and 24; code 0 needs its own case because the
    // product would be 0.
    const float height = (step == 0) ? 4.0f : static_cast<float>(step * 8);
    floor.destination_offset_ = up ? height : -height;

    // Bit 4 is the upper bit of the speed code, so codes 2 and 3 get one extra shift. The four
    // rates come out as 0.25, 0.5, 2 and 4.
    const int shift = Bit(number, 4) ? speed + 1 : speed;
    const float rate = static_cast<float>(1 << shift) * 0.25f;
    floor.speed_up_ = rate;
    floor.speed_down_ = rate;
    floor.sfx_up_ = Sound("STNMOV");
    floor.sfx_down_ = Sound("STNMOV");
    if (Bit(number, 9))
        floor.ignore_texture_ = true;
}

void DecodeCrusher(LineType *line, int32_t number)
{
    PlaneMoverDefinition &ceiling = line->ceiling_;
    line->activators_ = Bit(number, 5) ? kPlayerAndMonster : kPlayerOnly;
    ceiling.type_ = kPlaneMoverContinuous;
    ceiling.destination_reference_ = kMoverReferenceFloor;
    // The low point is 8 units above the floor, so the ceiling never aims to close the gap
    // completely.
    ceiling.destination_offset_ = 8.0f;
    ceiling.crush_damage_ = kCrushDamage;
    const float rate = static_cast<float>(1 << Field(number, kBoomSpeedShift, 3));
    ceiling.speed_up_ = rate;
    ceiling.speed_down_ = rate;
    // Bit 6 marks the silent kind: 0x2F80 sets the movement sounds, while 0x2FC0 leaves both at
    // their defaults.
    if (!Bit(number, 6))
    {
        ceiling.sfx_up_ = Sound("STNMOV");
        ceiling.sfx_down_ = Sound("STNMOV");
    }
}

// Sector light codes (bits 0-4); unset fields of a row are -1 and keep their value.
struct BoomSectorLight
{
    int32_t code;
    int32_t type;
    float chance;
    int32_t dark_time;
    int32_t bright_time;
    int32_t sync;
};

constexpr BoomSectorLight kBoomSectorLights[] = {
    {1, kLightTypeFlash, 0.1f, 8, 8, -1},  {2, kLightTypeStrobe, -1, 15, 5, -1},
    {3, kLightTypeStrobe, -1, 35, 5, -1},  {4, kLightTypeStrobe, -1, 15, 5, -1},
    {8, kLightTypeGlow, -1, 1, 1, -1},     {12, kLightTypeStrobe, -1, 35, 5, 20},
    {13, kLightTypeStrobe, -1, 15, 5, 40}, {17, kLightTypeFlicker, -1, 4, 4, -1},
};

// Code 0 and codes with no row, such as 5, leave the sector's light untouched. The two times are
// written for any match, but chance and sync only when the row sets them.
void DecodeSectorLight(SectorType *sector, int32_t code)
{
    for (const BoomSectorLight &row : kBoomSectorLights)
    {
        if (row.code != code)
            continue;
        lightdef_c &light = sector->light_;
        light.type_ = row.type;
        if (row.chance >= 0)
            light.chance_ = row.chance;
        light.dark_time_ = row.dark_time;
        light.bright_time_ = row.bright_time;
        if (row.sync >= 0)
            light.sync_ = row.sync;
        return;
    }
}

// Indexed by bits 5-6. Entry 0 is a placeholder for the index, since DDFDecodeBoomSector skips
// code 0 and keeps the default damage.
constexpr float kBoomSectorDamage[4] = {0.0f, 5.0f, 10.0f, 20.0f};
// Damage comes every 32 tics: the sector rules hurt when the level time is divisible by the
// delay + 1.
constexpr int32_t kBoomSectorDamageDelay = 31;
// The bit position is the letter's place in the alphabet counted from 0: P gives bit 15 (0x8000)
// and M gives bit 12 (0x1000).
constexpr uint32_t kOnlyAffectsPlayers = 1u << ('P' - 'A');
constexpr uint32_t kOnlyAffectsMonsters = 1u << ('M' - 'A');

// Puts a new node in front of next and returns it as the head, so nested calls build a list from
// the tail up. The nodes are heap-allocated and pass to whoever stores the head.
Benefit *MakePowerupBenefit(int32_t power, Benefit *next)
{
    Benefit *benefit = new Benefit;
    benefit->type = kBenefitTypePowerup;
    benefit->sub.type = power;
    benefit->next = next;
    return benefit;
}

// Bit 12: the damage of an "alternate" sector kills players outright.
void DecodeSectorKill(DamageDefinition &damage, int32_t *exit, int32_t code)
{
    damage.only_affects_ |= kOnlyAffectsPlayers;
    // With the divisibility rule above, a delay of 0 tests against 1 and so applies on every tic.
    damage.delay_ = 0;
    damage.instakill_ = true;
    // The ordinary damage code is read a second time here as a severity: 0 kills unless a powerup
    // protects, 1 bypasses protection, and 2 and 3 also hit all players and end the level by the
    // normal or secret exit.
    if (code >= 2)
    {
        damage.all_players_ = true;
        damage.bypass_all_ = true;
        *exit = (code == 2) ? kExitTypeNormal : kExitTypeSecret;
    }
    else if (code == 1)
    {
        damage.bypass_all_ = true;
    }
    else
    {
        // The existing list is released before its pointer is overwritten. The new one names the
        // acid suit first, then invulnerability.
        FreeBenefitList(damage.unless_benefit_);
        damage.unless_benefit_ = MakePowerupBenefit(
            kPowerTypeAcidSuit, MakePowerupBenefit(kPowerTypeInvulnerable, nullptr));
    }
}

// The generated type for a number: the one made before, else a new one decoded and kept.
template <typename Type, typename Container>
Type *ObtainGeneratedType(Container &generated, int32_t number, void (*decode)(Type *, int32_t))
{
    // Searching first keeps one object per number, so lines sharing a number share a type and
    // pointers to it can be compared.
    Type *type = generated.FindByNumber(number);
    if (type != nullptr)
        return type;
    type = new Type;
    type->number_ = number;
    decode(type, number);
    generated.Append(type);
    return type;
}
}  // namespace

bool DDFIsBoomLineType(int32_t number)
{
    return number >= kFirstBoomLine && number <= kLastBoomLine;
}

bool DDFIsBoomSectorType(int32_t number)
{
    return number >= kFirstBoomSector && number <= kLastBoomSector;
}

void DDFDecodeBoomLine(LineType *line, int32_t number)
{
    // Bit 0 decides the use count: -1 puts no limit on uses, 1 allows a single one.
    line->count_ = (number & kBoomRepeatable) ? -1 : 1;
    line->trigger_type_ = kBoomTriggers[Field(number, kBoomTriggerShift, 3)];

    if (number >= kBoomFloorsStart)
        DecodePlane(line, number, &line->floor_, kFloorTargets);
    else if (number >= kBoomCeilingsStart)
        DecodePlane(line, number, &line->ceiling_, kCeilingTargets);
    else if (number >= kBoomDoorsStart)
        DecodeDoor(line, number);
    else if (number >= kBoomLockedDoorsStart)
        DecodeLockedDoor(line, number);
    else if (number >= kBoomLiftsStart)
        DecodeLift(line, number);
    else if (number >= kBoomStairsStart)
        DecodeStairs(line, number);
    else if (number >= kBoomCrushersStart)
        DecodeCrusher(line, number);
}

void DDFDecodeBoomSector(SectorType *sector, int32_t number)
{
    DecodeSectorLight(sector, number & 0x1F);

    DamageDefinition &damage = sector->damage_;
    // The same two bits serve twice: as an index for plain damage, and as the severity passed to
    // DecodeSectorKill when bit 12 is set.
    const int32_t damage_code = Field(number, 5, 3);
    if (damage_code != 0)
    {
        damage.value_ = kBoomSectorDamage[damage_code];
        damage.delay_ = kBoomSectorDamageDelay;
    }
    if (Bit(number, 7))
        sector->secret_ = true;
    // Must follow the damage step, which would otherwise put the delay back to 31. Number 0x1040
    // has damage code 2: it first gets value 10 and delay 31, then the kill step sets the delay to
    // 0 and the normal exit.
    if (Bit(number, 12))
        DecodeSectorKill(damage, &sector->exit_, damage_code);
    if (Bit(number, 13))
    {
        // Added with OR, so a number with bits 12 and 13 both set carries the player and the
        // monster bit together.
        damage.only_affects_ |= kOnlyAffectsMonsters;
        damage.delay_ = 0;
        damage.instakill_ = true;
    }
}

LineType *DDFObtainBoomLineType(int32_t number)
{
    KRI_ASSERT(DDFIsBoomLineType(number));
    return ObtainGeneratedType(generated_line_types, number, DDFDecodeBoomLine);
}

SectorType *DDFObtainBoomSectorType(int32_t number)
{
    KRI_ASSERT(DDFIsBoomSectorType(number));
    return ObtainGeneratedType(generated_sector_types, number, DDFDecodeBoomSector);
}

// Both containers are emptied together. A later request for a number then misses the lookup and
// decodes a fresh object at a new address.
void DDFDiscardBoomTypes()
{
    generated_line_types.Reset();
    generated_sector_types.Reset();
}
