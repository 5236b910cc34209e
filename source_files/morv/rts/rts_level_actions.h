// The RTS actions on the level, sounds and the flow of a script: level and game exits, the
// skill, sounds, music and movies, sector heights, lights, fog and textures, line types and
// line blocking, enabling and disabling triggers, jumps, sleeping and retriggering.
//
// Every routine takes the live trigger and its state's parameter record; sectors of a tag
// are reached through the tag chain. Main thread, inside the game tic.

#pragma once

struct RtsParameters;
struct rad_trigger_t;

void RtsActionExitLevel(rad_trigger_t *trigger, RtsParameters *parameters);
void RtsActionGotoMap(rad_trigger_t *trigger, RtsParameters *parameters);
void RtsActionExitGame(rad_trigger_t *trigger, RtsParameters *parameters);
void RtsActionSkill(rad_trigger_t *trigger, RtsParameters *parameters);
void RtsActionPlaySound(rad_trigger_t *trigger, RtsParameters *parameters);
void RtsActionKillSound(rad_trigger_t *trigger, RtsParameters *parameters);
void RtsActionChangeMusic(rad_trigger_t *trigger, RtsParameters *parameters);
void RtsActionPlayMovie(rad_trigger_t *trigger, RtsParameters *parameters);
void RtsActionChangeTexture(rad_trigger_t *trigger, RtsParameters *parameters);
void RtsActionMoveSector(rad_trigger_t *trigger, RtsParameters *parameters);
void RtsActionLightSector(rad_trigger_t *trigger, RtsParameters *parameters);
void RtsActionFogSector(rad_trigger_t *trigger, RtsParameters *parameters);
void RtsActionEnableScript(rad_trigger_t *trigger, RtsParameters *parameters);
void RtsActionActivateLinetype(rad_trigger_t *trigger, RtsParameters *parameters);
void RtsActionUnblockLines(rad_trigger_t *trigger, RtsParameters *parameters);
void RtsActionBlockLines(rad_trigger_t *trigger, RtsParameters *parameters);
void RtsActionJump(rad_trigger_t *trigger, RtsParameters *parameters);
void RtsActionSleep(rad_trigger_t *trigger, RtsParameters *parameters);
void RtsActionRetrigger(rad_trigger_t *trigger, RtsParameters *parameters);

