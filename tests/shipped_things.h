// Reading the definitions package's things the way the program does, for the suites that test
// the shipped things and those that spawn them: sounds and colourmaps first (things name
// them), then attacks, weapons and things, then the two link passes. The caller resets the
// definitions beforehand.
#pragma once

#include "ddf/attack.h"
#include "ddf/colourmap.h"
#include "ddf/sound.h"
#include "ddf/thing_container.h"
#include "ddf/thing_reader.h"
#include "ddf/weapon.h"
#include "test_file_text.h"

inline void ReadShippedThingDefinitions()
{
    DDFReadSounds(ShippedDefinitionText("sounds.ddf"));
    DDFReadColourmaps(ShippedDefinitionText("colmap.ddf"));
    DDFReadAttacks(ShippedDefinitionText("attacks.ddf"));
    DDFReadWeapons(ShippedDefinitionText("weapons.ddf"));
    DDFReadThings(ShippedDefinitionText("things.ddf"));
    DDFMobjCleanUp();
    DDFAtkCleanUp();
}
