// The game-flow seams: their routine slots and the calls through them.

#include "morv/core/game_flow_seams.h"

// Empty braces null every slot, so a call made before the game flow binds them takes the unbound
// path in the functions below instead of jumping through a null pointer.
GameFlowSeams game_flow_seams = {};

bool GameResponder(const InputEvent &event)
{
    if (game_flow_seams.game_responder == nullptr)
        return false;
    return game_flow_seams.game_responder(event);
}

bool IsLocalPlayerAwaitingRebirth()
{
    if (game_flow_seams.local_player_awaiting_rebirth == nullptr)
        return false;
    return game_flow_seams.local_player_awaiting_rebirth();
}

void DeferredScreenShot()
{
    if (game_flow_seams.deferred_screen_shot != nullptr)
        game_flow_seams.deferred_screen_shot();
}

void ClearWorkingSaveSlot()
{
    if (game_flow_seams.clear_working_save_slot != nullptr)
        game_flow_seams.clear_working_save_slot();
}
