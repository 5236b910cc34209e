// The game flags: the rule switches of a game (monsters, respawning, gravity, jumping...).
//
// default_game_flags holds the built-in values; global_flags is the live copy, set back to
// the defaults at the very start of start-up, then changed by the configuration file and the
// command-line switches, and copied into each new game by the game flow; level_game_flags is
// the running game's copy, which the world and the game rules read. Main thread only.

#pragma once

struct GameFlags
{
    bool no_monsters_ = false;
    bool fast_monsters_ = false;
    bool respawn_ = false;
    bool respawn_setting_ = false;  // true: the new respawn method
    bool items_respawn_ = false;
    bool true_3d_gameplay_ = false;
    int menu_gravity_ = 8;  // gravity in eighths of the normal pull
    bool blood_ = false;
    bool jumping_ = true;
    bool crouching_ = true;
    bool mouse_look_ = true;
    int autoaim_ = 0;
    bool cheats_ = true;
    bool extras_ = true;
    bool weapon_kick_ = true;
    bool weapon_switch_ = true;
    bool shoot_through_scenery_ = true;
    bool limit_zoom_ = false;
    bool team_damage_ = false;
};

extern const GameFlags default_game_flags;
extern GameFlags global_flags;
extern GameFlags level_game_flags;
