// A conversion held open beside the definitions package's sounds, colourmaps, attacks,
// weapons and things, read as the program reads them, so that written states and action
// texts can be read back with the definitions reader.

#pragma once

#include "conversion_fixture.h"
#include "ddf/attack.h"
#include "ddf/colourmap.h"
#include "ddf/sound.h"
#include "ddf/states.h"
#include "ddf/thing_container.h"
#include "ddf/thing_reader.h"
#include "ddf/weapon.h"
#include "shipped_things.h"

class ShippedDefinitionsTest : public ConversionTest
{
protected:
    void SetUp() override
    {
        ConversionTest::SetUp();
        ResetDefinitions();
        ReadShippedThingDefinitions();
    }
    void TearDown() override
    {
        ResetDefinitions();
        ConversionTest::TearDown();
    }
    static void ResetDefinitions()
    {
        DDFStatesStartup();
        DDFSoundInit();
        DDFColmapInit();
        DDFAtkInit();
        DDFWeaponInit();
        ddf_weapons.ClearReplacePickupAmmo();
        DDFMobjInit();
    }
};
