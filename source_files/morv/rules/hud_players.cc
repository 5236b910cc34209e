// The players of the HUD scripts and their setters.

#include "morv/rules/hud_players.h"

#include "morv/rules/player.h"

Player *hud_query_player = nullptr;
Player *hud_render_player = nullptr;

namespace
{
void SetHudPlayersToSlot(int slot)
{
    // A slot below 0, or at kMaximumPlayers or above, gives null instead of reading outside
    // players, so both pointers then name no player. They change together here and so stay the
    // same.
    Player *const shown = slot >= 0 && slot < kMaximumPlayers ? players[slot] : nullptr;
    hud_query_player = shown;
    hud_render_player = shown;
}
}  // namespace

void SetHudPlayersToDisplayPlayer()
{
    SetHudPlayersToSlot(display_player);
}

void SetHudPlayersToConsolePlayer()
{
    SetHudPlayersToSlot(console_player);
}

void ForgetHudPlayers()
{
    hud_query_player = nullptr;
    hud_render_player = nullptr;
}
