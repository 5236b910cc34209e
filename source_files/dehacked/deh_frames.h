// Frames of the converter: the served game's state table, the working copies of the states
// a patch changes or adds, their MBF21 argument slots, the [Frame], [Pointer] and [CODEPTR]
// handlers, the action table that turns every code pointer into a DDF action, and the pass
// that marks the weapons and things whose states changed so that they are written again.
//
// Working copies are kept by state number in an ordered map, so a state number far above
// the table costs one record. The tables are constant. A patch's working copies live from
// DehackedInit to DehackedShutdown (ClearStates) and start from the states as the earlier
// patches of the start-up left them (KeepStateChanges, ResetStateTable); the argument slots
// live as long as those.

#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

constexpr int32_t kTotalStates = 1076;  // 0..1075
constexpr int32_t kS_NULL = 0;
constexpr int32_t kStateArguments = 8;
constexpr int32_t kBrightFrame = 0x8000;
constexpr int32_t kArchvileHealState = 266;
constexpr int32_t kBrainDeathMissileState = 799;

// One state: seven signed 32-bit fields.
struct DehackedState
{
    int32_t sprite;
    int32_t frame;          // letter index 0..31, plus kBrightFrame
    int32_t tics;           // -1: for ever
    int32_t action;         // row of the action table
    int32_t next;           // 0 removes the thing
    int32_t argument_slot;  // 0 none, else 1-based in state_arguments
    int32_t mbf21_flags;    // bit 0 SKILL5FAST
};

// The rows of the action table by code pointer.
// clang-format off
enum ActionNumber : int32_t
{
    kA_NULL, kA_Light0, kA_WeaponReady, kA_Lower, kA_Raise, kA_Punch, kA_ReFire, kA_FirePistol,
    kA_Light1, kA_FireShotgun, kA_Light2, kA_FireShotgun2, kA_CheckReload, kA_OpenShotgun2,
    kA_LoadShotgun2, kA_CloseShotgun2, kA_FireCGun, kA_GunFlash, kA_FireMissile, kA_Saw,
    kA_FirePlasma, kA_BFGsound, kA_FireBFG, kA_BFGSpray, kA_Explode, kA_Pain, kA_PlayerScream,
    kA_Fall, kA_XScream, kA_Look, kA_Chase, kA_FaceTarget, kA_PosAttack, kA_Scream, kA_SPosAttack,
    kA_VileChase, kA_VileStart, kA_VileTarget, kA_VileAttack, kA_StartFire, kA_Fire, kA_FireCrackle,
    kA_Tracer, kA_SkelWhoosh, kA_SkelFist, kA_SkelMissile, kA_FatRaise, kA_FatAttack1,
    kA_FatAttack2, kA_FatAttack3, kA_BossDeath, kA_CPosAttack, kA_CPosRefire, kA_TroopAttack,
    kA_SargAttack, kA_HeadAttack, kA_BruisAttack, kA_SkullAttack, kA_Metal, kA_SpidRefire,
    kA_BabyMetal, kA_BspiAttack, kA_Hoof, kA_CyberAttack, kA_PainAttack, kA_PainDie, kA_KeenDie,
    kA_BrainPain, kA_BrainScream, kA_BrainDie, kA_BrainAwake, kA_BrainSpit, kA_SpawnSound,
    kA_SpawnFly, kA_BrainExplode, kA_CubeSpawn, kA_Die, kA_Stop, kA_Detonate, kA_Mushroom, kA_Spawn,
    kA_Turn, kA_Face, kA_Scratch, kA_PlaySound, kA_RandomJump, kA_LineEffect, kA_FireOldBFG,
    kA_BetaSkullAttack, kA_RefireTo, kA_WeaponMeleeAttack, kA_WeaponSound, kA_WeaponBulletAttack,
    kA_WeaponProjectile, kA_ConsumeAmmo, kA_CheckAmmo, kA_WeaponJump, kA_GunFlashTo, kA_WeaponAlert,
    kA_RadiusDamage, kA_NoiseAlert, kA_HealChase, kA_SpawnObject, kA_MonsterProjectile,
    kA_MonsterBulletAttack, kA_MonsterMeleeAttack, kA_ClearTracer, kA_JumpIfHealthBelow,
    kA_SeekTracer, kA_FindTracer, kA_JumpIfTargetInSight, kA_JumpIfTargetCloser,
    kA_JumpIfTracerInSight, kA_JumpIfTracerCloser, kA_JumpIfFlagsSet, kA_AddFlags, kA_RemoveFlags,
};
// clang-format on
constexpr int32_t kTotalMBF21Actions = kA_RemoveFlags + 1;  // 117

// The action flags the writers look at.
enum ActionFlag : uint32_t
{
    kActionFlagExplode128 = 0x1,
    kActionFlagKeen = 0x4,
    kActionFlagLook = 0x8,
    kActionFlagDetonate = 0x10,
    kActionFlagSpread = 0x40,
    kActionFlagChase = 0x80,
    kActionFlagFall = 0x100,
    kActionFlagResurrect = 0x200,
    kActionFlagWeaponFlash = 0x4000,
    kActionFlagMakeDead = 0x8000,
    kActionFlagFaceTarget = 0x10000,
    kActionFlagSpecial = 0x20000,
};

// One row of the action table: the DDF text ("W:" marks a weapon action; empty: formatted
// from the arguments) and up to two attacks ("R:", "C:" or "S:" and the attack's name).
struct ActionInfo
{
    const char *code_pointer;
    uint32_t flags;
    const char *ddf_text;
    const char *first_attack;   // null: none
    const char *second_attack;  // null: none
};

extern const ActionInfo action_table[kTotalMBF21Actions];
const DehackedState &GetStateTableRow(int32_t number);  // 0..1075

extern std::map<int32_t, std::unique_ptr<DehackedState>> state_working_copies;
extern std::vector<std::vector<int32_t>> state_arguments;  // slot n at index n - 1

DehackedState *GetStateWorkingCopy(int32_t number);  // number > 0
const DehackedState *LookupState(int32_t number);    // null for a negative number
DehackedState *GetStateForEdit(int32_t number);      // 0: a scratch record never written
int32_t GetStateSprite(int32_t number);              // -1 for a negative number
bool IsStateLive(int32_t number);
int32_t GetStateArgument(const DehackedState &state, int index);  // 0-based; 0 without slot
void SetStateArgument(DehackedState &state, int index, int32_t value);
bool AnyStateChanged(int32_t low, int32_t high);
// The states that show one of the sprites (numbers in ascending order) get working copies.
void MarkStatesUsingSprites(const std::vector<int32_t> &sprites);

// The weapons and things whose states changed are marked to be written.
void MarkOwnersOfChangedStates();
// The weapon numbers the pass found, in its order: the weapons conversion marks them.
extern std::vector<int32_t> weapons_owning_changed_states;

void SetFrameField(int32_t state, const char *field_name, int value);
void SetPointerField(int32_t state, const char *field_name, int value);
void SetCodePointer(const char *field_name, const char *value_text);

void ClearStates();
// The working copies of a converted patch become the states the next patch starts from.
void KeepStateChanges();
// The next patch starts from the served table again; the argument slots are emptied.
void ResetStateTable();
