// Shared set-up of the weapon, pickup and sector-effect tests: the shipped things and
// weapons with a few fixture weapons read after them, a one-sector grid level, player 0 as
// the console and display player with a spawned OUR_HERO body and its starting equipment,
// and the weapon action routines bound for the suite.

#pragma once

#include <gtest/gtest.h>

#include "morv/world/world_test_support.h"

class WeaponDefinition;
struct Player;
struct MapObject;

class PlayerWeaponsFixture : public ShippedThingsTest
{
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    static WeaponDefinition *Weapon(const char *name);
    // The state number of a label of the weapon; fails the test when it has none.
    static int StateOf(const WeaponDefinition *weapon, const char *label);

    // The slot of an owned weapon (given when not owned yet); -1 when it cannot be had.
    int Slot(const char *name);
    // Makes the weapon the ready one, raised and in its READY state.
    void Hold(const char *name);
    // Sets the buttons of the command the next tics run with.
    void Press(int buttons, int extended_buttons = 0);
    // One tic of the weapon sprites.
    void Tic(int count = 1);
    int Ammo(const char *ammo_name) const;
    void SetAmmo(const char *ammo_name, int amount);
    int ReadyState() const;  // the weapon sprite's state number; 0 when off

    Player *player_ = nullptr;
    MapObject *body_ = nullptr;
};

// The ammunition kind of a name of the definitions' ammunition table.
int AmmoKind(const char *ammo_name);
