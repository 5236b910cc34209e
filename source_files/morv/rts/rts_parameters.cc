// The parameter records of the RTS action commands: freeing what they own.

#include "morv/rts/rts_parameters.h"

#include <cstdlib>

#include "ddf/benefit.h"

// Releases the heap memory that action records own when a record is destroyed. Each destructor
// names its own members and passes them to a helper that frees each text and sets the pointer to
// null. Texts that were not given are null, which free accepts, so partly filled records need no
// special case.
void RtsOwnedTexts::FreeTexts(std::initializer_list<char **> texts)
{
    for (char **text : texts)
    {
        free(*text);
        *text = nullptr;
    }
}

namespace
{
// The array size is deduced from the reference, so nine menu options and ten monster names both go
// through here without a count that could drift from the declaration.
template <size_t kCount>
void FreeTextArray(char *(&texts)[kCount])
{
    for (char *&text : texts)
    {
        free(text);
        text = nullptr;
    }
}
}  // namespace

TipParameters::~TipParameters()
{
    FreeTexts({&tip_text, &tip_ldf, &tip_graphic});
}
SpawnThingParameters::~SpawnThingParameters()
{
    FreeTexts({&thing_name});
}
BenefitParameters::~BenefitParameters()
{
    // The benefits are a list, not a text, so they need the release routine of the benefit code
    // instead of a plain free.
    FreeBenefitList(benefits);
}
DamageMonstersParameters::~DamageMonstersParameters()
{
    FreeTexts({&thing_name});
}
ThingEventParameters::~ThingEventParameters()
{
    FreeTexts({&thing_name, &label});
}
GotoMapParameters::~GotoMapParameters()
{
    FreeTexts({&map_name});
}
FogSectorParameters::~FogSectorParameters()
{
    FreeTexts({&colour});
}
EnableScriptParameters::~EnableScriptParameters()
{
    FreeTexts({&script_name});
}
JumpParameters::~JumpParameters()
{
    FreeTexts({&label});
}
ShowMenuParameters::~ShowMenuParameters()
{
    FreeTexts({&title});
    FreeTextArray(options);
}
MenuStyleParameters::~MenuStyleParameters()
{
    FreeTexts({&style_name});
}
JumpOnParameters::~JumpOnParameters()
{
    FreeTextArray(labels);
}
WaitUntilDeadParameters::~WaitUntilDeadParameters()
{
    FreeTextArray(monster_names);
}
SwitchWeaponParameters::~SwitchWeaponParameters()
{
    FreeTexts({&weapon_name});
}
ReplaceWeaponParameters::~ReplaceWeaponParameters()
{
    FreeTexts({&old_weapon, &new_weapon});
}
WeaponEventParameters::~WeaponEventParameters()
{
    FreeTexts({&weapon_name, &label});
}
ReplaceThingParameters::~ReplaceThingParameters()
{
    FreeTexts({&old_thing_name, &new_thing_name});
}
