// The things lump of a conversion (DDF kind 17): one entry for every thing with a working
// copy, the eight player entries when the player changed, and the fixed entry of the brain's
// death rockets. An entry carries every numeric line of the thing, its cast place, drop,
// player settings, pickup benefits, sounds, states, blood colour, flags, attacks and damage.
// Attack things (names beginning with '*') are written by the attacks writer instead.

#pragma once

#include <cstdint>
#include <string>

struct DehackedThing;

// The things writer DehackedConvert calls after the weapons.
void WriteThings();
// One entry; player is 1..8 for a player entry, else 0; with own_name the header uses the
// record's name.
void WriteThingEntry(const DehackedThing &record, int32_t mt_num, int player, bool own_name);
// The RANGE_ATTACK, CLOSE_ATTACK and SPARE_ATTACK lines of the attacks the written states
// used.
void WriteAttackSlots(const DehackedThing &record, int32_t mt_num);
// A speed as a DDF value: as it is up to 1023, above that a 16.16 value of two decimals.
std::string FormatThingSpeed(int32_t speed);
// The EXPLODE_DAMAGE and PROJECTILE_DAMAGE lines the entry's damage and written actions give.
void WriteDamageLines(const DehackedThing &record);
