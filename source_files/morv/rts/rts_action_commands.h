// The handlers of the RTS action commands: each reads the words of its line into the
// command's parameter record (rts_parameters.h) and appends one state to the current script
// that carries the record and the command's action routine. What is read is checked here;
// what is named (things, sounds, weapons, labels, maps, styles) is looked up by the actions
// when they run.
//
// rts_wait_until_dead_next_tag gives every WAIT_UNTIL_DEAD line read its own tag; it only
// grows, for the whole run, and is not saved.
//
// Main thread only, inside RtsParseText.

#pragma once

#include <cstdint>

#include "morv/rts/rts_reader.h"

extern int32_t rts_wait_until_dead_next_tag;  // starts at 70000

// Tips, things and players.
void RtsReadTip(const RtsWords &words);  // TIP, TIP_LDF, TIP_GRAPHIC
void RtsReadTipSlot(const RtsWords &words);
void RtsReadTipPosition(const RtsWords &words);
void RtsReadTipColour(const RtsWords &words);
void RtsReadTipTranslucency(const RtsWords &words);
void RtsReadTipAlignment(const RtsWords &words);
void RtsReadSpawnThing(const RtsWords &words);  // and its _AMBUSH and _FLASH forms
void RtsReadDamageMonsters(const RtsWords &words);
void RtsReadThingEvent(const RtsWords &words);
void RtsReadReplaceThing(const RtsWords &words);
void RtsReadWaitUntilDead(const RtsWords &words);
void RtsReadHealPlayer(const RtsWords &words);
void RtsReadGiveArmour(const RtsWords &words);
void RtsReadDamagePlayer(const RtsWords &words);
void RtsReadBenefit(const RtsWords &words);  // GIVE_BENEFIT, LOSE_BENEFIT
void RtsReadTeleportToStart(const RtsWords &words);
void RtsReadSwitchWeapon(const RtsWords &words);
void RtsReadReplaceWeapon(const RtsWords &words);
void RtsReadWeaponEvent(const RtsWords &words);

// Sounds, level flow, sectors, scripts and menus.
void RtsReadPlaySound(const RtsWords &words);  // and PLAYSOUND_BOSSMAN
void RtsReadKillSound(const RtsWords &words);
void RtsReadChangeMusic(const RtsWords &words);
void RtsReadPlayMovie(const RtsWords &words);
void RtsReadExitLevel(const RtsWords &words);  // and SECRETEXIT
void RtsReadGotoMap(const RtsWords &words);
void RtsReadHubExit(const RtsWords &words);
void RtsReadExitGame(const RtsWords &words);
void RtsReadSkill(const RtsWords &words);
void RtsReadMoveSector(const RtsWords &words);  // MOVE_SECTOR, SECTORV
void RtsReadLightSector(const RtsWords &words);  // LIGHT_SECTOR, SECTORL
void RtsReadFogSector(const RtsWords &words);
void RtsReadChangeTexture(const RtsWords &words);
void RtsReadActivateLineType(const RtsWords &words);
void RtsReadUnblockLines(const RtsWords &words);
void RtsReadBlockLines(const RtsWords &words);
void RtsReadEnableScript(const RtsWords &words);  // ENABLE_/DISABLE_ SCRIPT and TAGGED
void RtsReadJump(const RtsWords &words);
void RtsReadJumpOn(const RtsWords &words);
void RtsReadSleep(const RtsWords &words);
void RtsReadRetrigger(const RtsWords &words);
void RtsReadShowMenu(const RtsWords &words);  // and SHOW_MENU_LDF
void RtsReadMenuStyle(const RtsWords &words);
