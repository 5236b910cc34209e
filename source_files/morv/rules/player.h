// The operations on whole player records: creating and deleting them, the starting
// equipment, the available weapons and the armour total, and the jetpack sounds.
//
// The record itself and the slots of players are in morv/world/player_record.h. Main thread
// only.

#pragma once

#include "morv/world/player_record.h"

class MapObjectDefinition;
struct SoundEffect;

// The jetpack sound groups, looked up by the first CreatePlayer; null for a sound the
// definitions do not have.
enum JetpackSound
{
    kJetpackSoundIdle = 0,  // "JPIDLE"
    kJetpackSoundMove,      // "JPMOVE"
    kJetpackSoundRise,      // "JPRISE"
    kJetpackSoundDown,      // "JPDOWN"
    kJetpackSoundFlow,      // "JPFLOW"
    kTotalJetpackSounds
};
extern const SoundEffect *jetpack_sounds[kTotalJetpackSounds];

// Creates the record of slot pnum, named from the language entry "Player<n>Name" or
// "Player<n>" (n = pnum + 1); a bot slot also gets its bot record (CreateBot), which names it
// "Bot<n>". A slot outside 0..15 or an occupied one is fatal.
void CreatePlayer(int pnum, bool is_bot);
// Deletes every record, a bot's record with its player; both counts 0, console_player and
// display_player -1.
void DestroyAllPlayers();

// available_weapons_ from the owned slots' BINDKEY (an owned slot without a weapon is
// fatal).
void UpdateAvailableWeapons(Player *player);
// Clears the armour type of every class at 0 points or below; total_armour_ = the sum of
// the points (negative ones included), at most 999.
void UpdateTotalArmour(Player *player);

// Starting equipment from the player's thing: health, air, stores, armour and keys reset,
// the weapon selection cleared and every FREE weapon given. Weapon slots and powers are
// left as they are.
void GiveInitialBenefits(Player *player, const MapObjectDefinition *thing);

// ---- The players of the HUD scripts ---------------------------------------------------
//
// The players the HUD scripts ask about and draw. The script hooks set them, the script
// functions hud.set_render_who and player.set_who choose them, and DestroyAllPlayers clears
// them.

extern Player *hud_query_player;   // every player-module answer is about this player
extern Player *hud_render_player;  // hud.render_world and hud.render_automap draw its view

// Both to the player at display_player (the load_game, begin_level and draw_all hooks).
void SetHudPlayersToDisplayPlayer();
// Both to the player at console_player (the new_game hook, which runs before any level).
void SetHudPlayersToConsolePlayer();
// Both to none: the players they point at are being freed (DestroyAllPlayers).
void ForgetHudPlayers();
