// HUD messages: the short texts of the play screen (a small queue of recent pickup and cheat
// messages that fade out) and one important message shown large in the middle; also the HUD
// start-up and level start with the three HUD styles and the level title.
//
// The queue holds at most maximum_pickup_messages + 1 messages, newest first; each lives 140
// tics and fades during its last 34. The queue and the important message persist across
// levels; a level start clears only the important message. Main thread only.

#pragma once

#include <string>

#include "morv/core/console_variable.h"
#include "morv/core/hud_message_queue.h"
#include "morv/core/screen_seams.h"

class HudStyle;

extern std::string level_title;  // the current level's description, for hud.map_title
extern HudStyle *automap_style;
extern HudStyle *messages_style;
extern HudStyle *important_messages_style;
extern ConsoleVariable maximum_pickup_messages;  // 0 to 3

void StartupHud();
// Binds AddHudMessage, SetImportantMessage, BeginLevelHud (a current level is required) and
// TickHudMessages (once per game tic in a level) of screen_seams.h.
void BindHudMessageSeams();
void DrawHudMessages();  // once per frame on the play screen, after the HUD script
