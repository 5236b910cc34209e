// The argument parsers of the state action keywords and the records they store.
//
// Each parser reads the text between an action keyword's brackets into the state's
// action_argument (and, for the jump family, the state's jump). An empty text leaves the
// state unchanged. The record a parser stores is the one its routine reads:
//   DDFStateGetInteger, SET_SKIN ...        int32_t
//   DDFStateGetIntPair                      StateIntegerPair
//   DDFStateGetIntList                      StateIntegerList
//   DDFStateGetFloat, DDFStateGetPercent,
//   DDFStateGetSlope                        float
//   DDFStateGetAngle                        BAMAngle
//   DDFStateGetRGB                          uint32_t packed colour
//   DDFStateGetMobj                         MapObjectReference
//   DDFStateGetMorph / Become / BecomeWeapon StateBecomeInfo
//   DDFStateGetJump / JumpInt / JumpIntPair StateJumpInfo (DDFStateGetLabel stores none)
//   DDFStateGetRtsTag                       int64_t, with the state's rts_tag_type
//   DDFStateGetLuaName                      std::string
//   DDFMobjGetSpawnObjectArgs               StateSpawnObjectInfo
//   DDFStateGetSound                        const SoundEffect (not owned)
//   DDFStateGetAttack and the six DEH attack parsers keep the text for now (std::string):
//   the attacks kind puts its lookups and builders there.
//
// Fatal errors go through DDFError, problems through DDFReportProblem (ddf/reader.h).

#pragma once

#include <cstdint>
#include <string>

#include "ddf/states.h"
#include "ddf/sub_records.h"
#include "kri/bam_angle.h"

struct StateIntegerPair
{
    int32_t first = 0;
    int32_t second = 0;
};

constexpr int kStateIntegerListSize = 8;
struct StateIntegerList
{
    int32_t values[kStateIntegerListSize] = {};  // those not given are 0
};

// JUMP and its kin. chance always lies within 0..1.
struct StateJumpInfo
{
    float chance = 1.0f;
    int32_t value = 0;
    int32_t second_value = 0;
};

// BECOME, MORPH and the weapon BECOME: the type to turn into and the state to enter.
struct StateBecomeInfo
{
    const void *definition = nullptr;  // the thing or weapon, found when first used
    std::string type_name;
    StateTarget target;
};

// DEH_SPAWN_OBJECT: what to spawn, where and how fast.
struct StateSpawnObjectInfo
{
    std::string thing_name;
    BAMAngle angle = 0;
    float x_offset = 0;
    float y_offset = 0;
    float z_offset = 0;
    float x_velocity = 0;
    float y_velocity = 0;
    float z_velocity = 0;
};

// A DeHackEd-style 16.16 number of degrees as a BAMAngle (negative degrees turn once more).
BAMAngle FixedDegreesToAngle(int value);

void DDFStateGetAttack(const char *argument, State *state);
void DDFStateGetMobj(const char *argument, State *state);
void DDFStateGetSound(const char *argument, State *state);
void DDFStateGetInteger(const char *argument, State *state);
void DDFStateGetIntPair(const char *argument, State *state);
void DDFStateGetIntList(const char *argument, State *state);
void DDFStateGetFloat(const char *argument, State *state);
void DDFStateGetPercent(const char *argument, State *state);
void DDFStateGetAngle(const char *argument, State *state);
void DDFStateGetSlope(const char *argument, State *state);
void DDFStateGetRGB(const char *argument, State *state);
void DDFStateGetMorph(const char *argument, State *state);
void DDFStateGetBecome(const char *argument, State *state);
void DDFStateGetBecomeWeapon(const char *argument, State *state);
void DDFStateGetJump(const char *argument, State *state);
void DDFStateGetJumpInt(const char *argument, State *state);
void DDFStateGetJumpIntPair(const char *argument, State *state);
void DDFStateGetLabel(const char *argument, State *state);
void DDFStateGetRtsTag(const char *argument, State *state);
void DDFStateGetLuaName(const char *argument, State *state);
void DDFMobjGetSpawnObjectArgs(const char *argument, State *state);

// The DeHackEd-style attacks built from state arguments (the attacks kind builds them).
void DDFAtkGetDehMonsterProjectile(const char *argument, State *state);
void DDFAtkGetDehMonsterBullet(const char *argument, State *state);
void DDFAtkGetDehMonsterMelee(const char *argument, State *state);
void DDFAtkGetDehWeaponProjectile(const char *argument, State *state);
void DDFAtkGetDehWeaponBullet(const char *argument, State *state);
void DDFAtkGetDehWeaponMelee(const char *argument, State *state);
