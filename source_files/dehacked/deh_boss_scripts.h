// The RTS scripts lump of a conversion (DDF kind 19): the level endings of the boss maps.
//
// On six maps the death of every boss monster opens a door, lowers floors or ends the level.
// A patch may move those duties to other things with the boss flags of the MBF21 Bits. For
// each boss map whose boss list (the things carrying the map's flag) differs from the served
// game's, the writer emits a START_MAP block with a whole-map radius trigger that waits until
// every listed thing is dead and then performs the map's action; a map whose flag no thing
// carries gets an empty block. Each block replaces the map's earlier boss waits: the lump
// names those maps (DehackedOutputLump::disarmed_wait_maps) so that the program disarms the
// waits read before it.
//
// A map an earlier patch of the start-up wrote a block for gets one from every later patch,
// also when its boss list is the served game's again (its shipped waits are disarmed).
//
// The things whose written states die with A_KeenDie are kept in keen_things by the things
// writer and never count as bosses. keen_things lives from DehackedInit to DehackedShutdown,
// the maps given blocks until ForgetBossScriptMaps (main thread only, like the whole
// converter).

#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The things (mt_num, ascending by insertion, no duplicates) whose written states use an
// action with the Keen flag.
extern std::vector<int32_t> keen_things;

// The scripts writer DehackedConvert calls after the languages; it always writes the lump.
void WriteBossScripts();
void AddKeenThing(int32_t mt_num);  // unless already there
void ClearKeenThings();
void ForgetBossScriptMaps();  // the next patch starts a start-up's boss maps afresh

// Every mt_num from 1 to 32767 in increasing order that is not a Keen thing and whose MBF21
// flags hold the flag.
std::vector<int32_t> CollectBossThings(uint32_t flag);
// The block of one map; second_flag 0 for a map of one boss flag.
void WriteBossMapScript(const char *map, uint32_t flag, int32_t default_thing, uint32_t second_flag,
                        int32_t second_default_thing);
// One whole-map trigger waiting for the things of the list, then the map's action (for MAP07,
// the second list's action when second is set). The names go ten to a WAIT_UNTIL_DEAD line,
// the most the RTS reader takes: the lines wait one after the other.
void WriteBossTrigger(const char *map, const std::vector<int32_t> &list, bool second);
