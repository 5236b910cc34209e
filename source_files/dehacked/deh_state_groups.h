// State groups and state output of the converter: turns the part of the state graph an entry
// reaches into labelled DDF state lists (IDLE, CHASE, ...), decides which label owns each
// state, writes every state as a DDF state line with its action text (the attack it uses,
// or its MBF21 arguments), and collects what the entry writers need afterwards: the OR of
// the written actions' flags and the attacks the entry uses.
//
// An entry writer calls ResetLabelGroups, SeedLabelGroup for each label in its seeding
// order, and when a seed took, ExpandLabelGroups and WriteLabelGroup for each label in its
// writing order. Upper-case letters are thing labels, lower-case ones weapon labels.

#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dehacked/deh_frames.h"

struct DehackedThing;

// The collected facts of the entry being written.
extern uint32_t action_flags;
enum AttackSlot
{
    kRangeAttackSlot = 0,
    kCloseAttackSlot = 1,
    kSpareAttackSlot = 2,
};
extern std::string attack_slots[3];

// Set by the attacks writer while an attack with a non-zero Fullbright field is written.
extern bool force_bright;
// The weapon whose states are collected and written; inactive otherwise. Set by the
// weapons writer around its state writing.
struct CurrentWeapon
{
    bool active = false;
    int32_t flash_state = 0;
};
extern CurrentWeapon current_weap;

const char *GroupToName(char letter);

void ResetLabelGroups();
bool SeedLabelGroup(char letter, int32_t state);
void ExpandLabelGroups();
// "NAME" or "NAME:p" of the state's group; "IDLE" with a warning for a state without owner.
std::string GetStateRedirect(int32_t state);
void WriteLabelGroup(char letter);
void WriteStateLine(char letter, int32_t state, bool with_action);
void AddStateAttack(char letter, std::string &text, int32_t action);
void FormatSpecialAction(std::string &text, const DehackedState &state, int32_t number);
bool ChainHasWeaponFlash(int32_t state);

// One label and the state it is seeded from.
struct LabelSeed
{
    char letter;
    int32_t state;
};
// How an entry writer writes its states: ResetLabelGroups, the seeds in their order, and when
// one took, the expansion and the groups of the letters in writing order. False when no seed
// took (nothing is written then).
bool WriteEntryStates(const std::vector<LabelSeed> &seeds, const char *writing_order);
// The thing labels with the thing's states, in the things writer's seeding order (R, X, D,
// P, M, L, E, S); kThingWritingOrder is the order their groups are written in.
std::vector<LabelSeed> ThingLabelSeeds(const DehackedThing &thing);
constexpr const char *kThingWritingOrder = "SELMPDXR";
