// Benefit lists applied to players: what a player gains or loses from a pickup, a kill, the
// starting equipment or a trigger script, and the benefit tests of damage conditions.
//
// GiveBenefitList works on a BenefitContext that the caller fills; ApplyBenefitList builds
// one for the callers without an item (the starting equipment and the scripts). A benefit
// whose sub-value lies outside its store stops the program with the store's
// "Give...: bad type %i" text; nothing is indexed outside the stores. Main thread only.

#pragma once

#include "ddf/benefit.h"

struct MapObject;
struct Player;

constexpr int kTicsPerPowerSecond = 35;
// An item's extendedflags bit: its armour fills its own class only, upgrading nothing.
constexpr uint32_t kExtendedFlagSimpleArmour = 0x00000080;

// The working record of one application, filled by the caller.
struct BenefitContext
{
    const Benefit *list_ = nullptr;
    bool lose_ = false;  // take the benefits away instead
    Player *player_ = nullptr;
    MapObject *item_ = nullptr;  // the item being picked up, or null
    bool dropped_ = false;       // the item carries DROPPED
    int new_weapon_ = -1;        // the slot a weapon benefit filled
    int new_ammo_ = -1;          // the ammunition kind whose count went up from 0
    bool got_benefit_ = false;   // something was given or taken
    bool keep_item_ = false;     // the item stays for the other players
    bool weapon_owned_ = false;  // a staying weapon the player already had: no ammunition
};

void GiveBenefitList(BenefitContext *context);
// Builds a context without an item and runs GiveBenefitList; whether anything changed.
bool ApplyBenefitList(Player *player, MapObject *item, const Benefit *list, bool lose);
// True as soon as one entry of the list holds for the player.
bool HasAnyBenefit(const Player *player, const Benefit *list);
