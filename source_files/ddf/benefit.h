// The benefit record: one thing to give or take (ammunition, a weapon, a key, health ...).
//
// Things carry four benefit lists and damage sub-records two. A list is a chain of nodes
// owned by the record that holds its head; copying a record copies its lists node by node
// (CopyBenefitList) so that freeing either copy leaves the other intact.

#pragma once

#include <cstdint>

class WeaponDefinition;

enum BenefitType : int32_t
{
    kBenefitTypeNone = 0,
    kBenefitTypeAmmo = 1,
    kBenefitTypeAmmoLimit = 2,
    kBenefitTypeWeapon = 3,
    kBenefitTypeKey = 4,
    kBenefitTypeHealth = 5,
    kBenefitTypeArmour = 6,
    kBenefitTypePowerup = 7,
    kBenefitTypeInventory = 8,
    kBenefitTypeInventoryLimit = 9,
    kBenefitTypeCounter = 10,
    kBenefitTypeCounterLimit = 11,
};

struct Benefit
{
    Benefit *next = nullptr;
    BenefitType type = kBenefitTypeNone;
    union
    {
        int32_t type;              // ammunition, key bits, armour, power, inventory, counter
        WeaponDefinition *weapon;  // for kBenefitTypeWeapon
    } sub = {0};
    float amount = 0;
    float limit = 0;
};

// A new list holding copies of every node, in the same order; null for null.
Benefit *CopyBenefitList(const Benefit *list);
// Frees every node of a list (null is fine).
void FreeBenefitList(Benefit *list);
