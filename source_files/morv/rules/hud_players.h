// The players the HUD scripts ask about and draw. The script hooks set them, the script
// functions hud.set_render_who and player.set_who choose them, and the freeing of the players
// clears them. Main thread only.

#pragma once

struct Player;

extern Player *hud_query_player;   // every player-module answer is about this player
extern Player *hud_render_player;  // hud.render_world and hud.render_automap draw its view

// Both to the player at display_player (the load_game, begin_level and draw_all hooks).
void SetHudPlayersToDisplayPlayer();
// Both to the player at console_player (the new_game hook, which runs before any level).
void SetHudPlayersToConsolePlayer();
// Both to none: the players they point at are being freed (DestroyAllPlayers).
void ForgetHudPlayers();
