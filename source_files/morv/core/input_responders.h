// The responders above the foundation that the input queue offers each event to: the movie
// player and the menus.
//
// The input queue sits below them, so it reaches them only through these seams: each is a
// routine slot in input_responders, bound once at start-up by the code that builds it (the
// movie player's BindMovieResponder, the menus' SetupMenus; tests bind the ones they drive),
// and a call function of the same name that the queue uses. An unbound responder eats
// nothing: its call gives false. ListUnboundInputResponders names the slots no code has bound
// yet. Main thread only.

#pragma once

#include <string>
#include <vector>

struct InputEvent;

// A routine slot for each responder; null while unbound.
struct InputResponders
{
    bool (*movie_responder)(const InputEvent &event);
    bool (*handle_menu_input)(const InputEvent &event);
};

extern InputResponders input_responders;

// Every responder back to unbound.
void UnbindAllInputResponders();
// The names of the responders still unbound, in the order of the record.
std::vector<std::string> ListUnboundInputResponders();

// True when the event was eaten. Unbound: false.
bool MovieResponder(const InputEvent &event);
bool HandleMenuInput(const InputEvent &event);
