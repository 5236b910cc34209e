// Frames of the converter: the served game's state table, the working copies of the states
// a patch changes or adds, their MBF21 argument slots, the [Frame], [Pointer] and [CODEPTR]
// handlers, the action table that turns every code pointer into a DDF action, and the pass
// that marks the weapons and things whose states changed so that they are written again.
//
// Working copies are kept by state number in an ordered map, so a state number far above
// the table costs one record. The tables are constant; the working copies and argument
// slots live from DehackedInit to DehackedShutdown (ClearStates).

#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

constexpr int32_t kTotalStates = 1076;  // 0..1075
constexpr int32_t kS_NULL = 0;
constexpr int32_t kTotalMBF21Actions = 117;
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

// The action numbers the writers name (rows of the action table).
enum ActionNumber : int32_t
{
    kActionNull = 0,
    kActionFireCGun = 16,
    kActionPainDie = 65,
    kActionRandomJump = 85,
    kActionRefireTo = 89,
    kActionWeaponProjectile = 93,
    kActionCheckAmmo = 95,
    kActionWeaponJump = 96,
    kActionGunFlashTo = 97,
    kActionWeaponAlert = 98,
    kActionHealChase = 101,
    kActionJumpIfHealthBelow = 107,
    kActionJumpIfFlagsSet = 114,
};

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
void MarkStatesUsingSprite(int32_t sprite);

// The weapons and things whose states changed are marked to be written.
void MarkOwnersOfChangedStates();
// The weapon numbers the pass found, in its order: the weapons conversion marks them.
extern std::vector<int32_t> weapons_owning_changed_states;

void SetFrameField(int32_t state, const char *field_name, int value);
void SetPointerField(int32_t state, const char *field_name, int value);
void SetCodePointer(const char *field_name, const char *value_text);

void ClearStates();
