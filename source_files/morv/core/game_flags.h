// The game flags: the rule switches of a game (monsters, respawning, gravity, jumping...).
//
// default_game_flags holds the built-in values; user_game_flags is the live copy, set back to
// the defaults at the very start of start-up, then changed by the configuration file and the
// command-line switches, and copied into each new game by the game flow; level_game_flags is
// the running game's copy, which the world and the game rules read. Main thread only.

#pragma once

struct GameFlags
{
    bool no_monsters_ = false;
    bool fast_monsters_ = false;
    bool respawn_ = false;
    bool resurrect_respawn_ = false;  // the respawn mode: false teleport, true resurrect
    bool item_respawn_ = false;
    bool true3d_ = false;
    int gravity_ = 8;  // gravity in eighths of the normal pull
    bool more_blood_ = false;
    bool jumping_ = true;
    bool crouching_ = true;
    bool mouselook_ = true;
    int autoaim_ = 0;  // 0 off, 1 vertical, 2 + snap, 3 + horizontal, 4 + snap
    bool cheats_ = true;
    bool extras_ = true;
    bool limit_zoom_ = false;
    bool weapon_kick_ = true;
    bool weapon_auto_switch_ = true;
    bool shoot_thru_scenery_ = true;
    bool team_damage_ = false;
};

extern const GameFlags default_game_flags;
extern GameFlags user_game_flags;
extern GameFlags level_game_flags;
