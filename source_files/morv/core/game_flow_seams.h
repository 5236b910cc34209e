// The services that the foundation calls in the game flow: the game's share of the input
// events, whether the local player waits to be reborn, the screenshot request, and the
// emptying of the working save slot at start-up.
//
// The input queue, the console and the directories sit below the game flow, so they reach it
// only through these seams: each is a routine slot in game_flow_seams, bound once at start-up
// by the game flow (BindGameFlowSeams, before the directories are set up), and a call
// function of the same name that the callers use. A call through an unbound seam does
// nothing and gives the result that means nothing happened (named at each seam). Main thread
// only.

#pragma once

struct InputEvent;

// A routine slot for each seam; null while unbound.
struct GameFlowSeams
{
    bool (*game_responder)(const InputEvent &event);
    bool (*local_player_awaiting_rebirth)();
    void (*deferred_screen_shot)();
    void (*clear_working_save_slot)();
};

extern GameFlowSeams game_flow_seams;

// The game's responder, offered what the movie, the console and the menus did not take; true
// when the event was used. Unbound: false.
bool GameResponder(const InputEvent &event);
// Whether the player of slot 0 is waiting to be respawned: its commands then carry no use
// button. Unbound: false.
bool IsLocalPlayerAwaitingRebirth();
// One screenshot at the end of the next frame. Unbound: nothing.
void DeferredScreenShot();
// Makes the working save slot's folder when missing and empties it. Unbound: nothing.
void ClearWorkingSaveSlot();
