// The fixture of the weapon and attack tests: states, sounds, attacks, weapons (with the
// pickup-ammunition replacements) and things cleared before and after each test, so every
// test reads its definitions into empty lists.

#pragma once

#include "ddf/attack.h"
#include "ddf/sound.h"
#include "ddf/states.h"
#include "ddf/thing_container.h"
#include "ddf/thing_reader.h"
#include "ddf/weapon.h"
#include "ddf_test_support.h"

class WeaponAttackTest : public DDFTest
{
protected:
    void SetUp() override
    {
        DDFTest::SetUp();
        Reset();
    }
    void TearDown() override
    {
        Reset();
        DDFTest::TearDown();
    }
    static void Reset()
    {
        DDFStatesStartup();
        DDFSoundInit();
        DDFAtkInit();
        DDFWeaponInit();
        ddf_weapons.ClearReplacePickupAmmo();
        DDFMobjInit();
    }
};
